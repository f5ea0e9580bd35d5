#include "ui/TRzLabel.h"

#include <QPainter>

TRzLabel::TRzLabel(QWidget* parent) : QLabel(parent) {}

void TRzLabel::SetTextStyle(TTextStyle style) {
    textStyle_ = style;
    update();
}

QSize TRzLabel::sizeHint() const {
    // One pixel of room on each side for the light and the shadow copies.
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    return text + QSize(2, 2);
}

void TRzLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    const QRect area = rect().adjusted(1, 1, -1, -1);
    const int flags = static_cast<int>(alignment()) | Qt::TextSingleLine;
    // Raised: light falls from the top left, so the highlight lies up-left and the shadow
    // down-right; recessed is the other way round.
    if (textStyle_ != tsNone) {
        const bool raised = textStyle_ == tsRaised;
        const QColor highlight = palette().color(QPalette::Light);
        const QColor shadow = palette().color(QPalette::Dark);
        painter.setPen(raised ? highlight : shadow);
        painter.drawText(area.translated(-1, -1), flags, text());
        painter.setPen(raised ? shadow : highlight);
        painter.drawText(area.translated(1, 1), flags, text());
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, flags, text());
}
