/*
 * Draws a shallow 3D edge in the palette's dark and light colours, so it follows the active theme.
 * The shape given at construction decides what each paint draws: a dark top and left with a light
 * bottom and right, or a two-row line.
 */
#include "ui/TBevel.h"

#include <QPainter>

TBevel::TBevel(QWidget* parent, TBevelShape shape) : QWidget(parent), shape_(shape) {
    // Clicks pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Light);
    const QRect r = rect();
    auto sunkenLine = [&](int y) {
        painter.setPen(shadow);
        painter.drawLine(r.left(), y, r.right(), y);
        painter.setPen(highlight);
        painter.drawLine(r.left(), y + 1, r.right(), y + 1);
    };
    switch (shape_) {
    case bsBox:
        painter.setPen(shadow);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(highlight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        break;
    case bsBottomLine:
        // The line fills rows y and y + 1: at height 10, bottom() is 9, so rows 8 and 9.
        sunkenLine(r.bottom() - 1);
        break;
    case bsTopLine:
        sunkenLine(r.top());
        break;
    }
}
