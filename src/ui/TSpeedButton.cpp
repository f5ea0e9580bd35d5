/*
 * Draws a flat button entirely from its current state. The enter and leave handlers just record
 * the mouse and ask for a repaint; paintEvent then works out the frame, the glyph picture and the
 * shift of the content.
 */
#include "ui/TSpeedButton.h"

#include <QPainter>
#include <QStyleOptionButton>

TSpeedButton::TSpeedButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TSpeedButton::SetGlyph(const QPixmap& strip, int pictureCount) {
    glyph_ = strip;
    pictureCount_ = pictureCount;
    update();
}

QPixmap TSpeedButton::picture(int index) const {
    if (glyph_.isNull() || pictureCount_ <= 0)
        return {};
    // A short strip falls back to the normal picture: with two pictures, states 2 and 3 both show
    // picture 0.
    if (index >= pictureCount_)
        index = 0;
    // Whole pixels only: a strip 64 wide with four pictures gives 16 each, and picture 2 starts at
    // 32.
    const int width = glyph_.width() / pictureCount_;
    return glyph_.copy(index * width, 0, width, glyph_.height());
}

void TSpeedButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TSpeedButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TSpeedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    const bool down = isDown() || isChecked();
    // A latched or pressed button keeps its frame without the mouse; a disabled one has none.
    if (isEnabled() && (hovered_ || down)) {
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        // Light above and left looks raised; swapping the two colours makes the frame look sunken.
        painter.setPen(down ? dark : light);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(down ? light : dark);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
    // Glyph states: 0 normal, 1 disabled, 2 pressed, 3 latched down.
    const int state = !isEnabled() ? 1 : isChecked() ? 3 : isDown() ? 2 : 0;
    const QPixmap image = picture(state);
    const int shift = down ? 1 : 0;
    QRect content = r;
    if (!image.isNull() && !text().isEmpty()) {
        painter.drawPixmap(4 + shift, (r.height() - image.height()) / 2 + shift, image);
        // Four pixels on either side of the picture: one 16 wide leaves the text centred in the
        // area from 24 on.
        content.setLeft(image.width() + 8);
    } else if (!image.isNull()) {
        painter.drawPixmap((r.width() - image.width()) / 2 + shift,
                           (r.height() - image.height()) / 2 + shift, image);
    }
    if (!text().isEmpty()) {
        painter.setFont(font());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::ButtonText));
        painter.drawText(content.translated(shift, shift), Qt::AlignCenter | Qt::TextShowMnemonic,
                         text());
    }
}
