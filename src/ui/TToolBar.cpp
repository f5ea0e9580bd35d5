/*
 * Lays out buttons, dividers and other controls in one row and paints the etched edges around it.
 * Each add method appends to the shared item list and calls arrange, which places the whole row
 * again from the left. The image lists are held by reference and read whenever a button is added,
 * so they must still exist then.
 */
#include "ui/TToolBar.h"

#include "ui/TImageList.h"

#include <QPainter>

namespace {

class TToolDivider : public QWidget {
public:
    TToolDivider(QWidget* parent, int width) : QWidget(parent) {
        resize(width, TToolBar::buttonHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The dark and light lines straddle the middle: a divider 8 wide has them at 3 and 4.
        const int x = width() / 2 - 1;
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(x, 0, x, height() - 1);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(x + 1, 0, x + 1, height() - 1);
    }
};

} // namespace

TToolButton::TToolButton(QWidget* parent, int imageIndex)
    : QToolButton(parent), imageIndex_(imageIndex) {
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(16, 16));
    resize(TToolBar::buttonWidth, TToolBar::buttonHeight);
}

// The enabled and the greyed pictures, in the order the window's own lists are declared; a swap
// shows on every button at once.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
TToolBar::TToolBar(QWidget* parent, const TImageList& images, const TImageList& disabledImages)
    : QWidget(parent), images_(images), disabledImages_(disabledImages) {
    // 22 for the buttons, 6 for the borders and 4 for the edges make 32.
    setFixedHeight(buttonHeight + 2 * borderWidth + 2 * edgeWidth);
}

TToolButton* TToolBar::addButton(int imageIndex) {
    auto* button = new TToolButton(this, imageIndex);
    QIcon icon;
    icon.addPixmap(images_.Image(imageIndex), QIcon::Normal);
    icon.addPixmap(images_.Image(imageIndex), QIcon::Active);
    icon.addPixmap(disabledImages_.Image(imageIndex), QIcon::Disabled);
    button->setIcon(icon);
    items_.push_back(button);
    arrange();
    return button;
}

QWidget* TToolBar::addDivider(int width) {
    auto* divider = new TToolDivider(this, width);
    items_.push_back(divider);
    arrange();
    return divider;
}

void TToolBar::addControl(QWidget* control) {
    // The toolbar becomes the Qt parent, so the control is placed in its coordinates and deleted
    // with it.
    control->setParent(this);
    items_.push_back(control);
    arrange();
}

void TToolBar::arrange() {
    const int rowTop = edgeWidth + borderWidth;
    int x = borderWidth;
    for (QWidget* item : items_) {
        // Qt also counts a child as hidden before its first showing; the attribute singles out
        // those hidden on purpose, so a row built before the window appears still gets its places.
        if (item->isHidden() && item->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        const int height = std::min(item->height(), buttonHeight);
        // Lower items are centred: one 16 high lands at 5 + 3 = 8. One taller than a button starts
        // at 5 and keeps its height.
        item->move(x, rowTop + (buttonHeight - height) / 2);
        x += item->width();
    }
}

int TToolBar::itemLeft(const QWidget* item) const {
    return item->x();
}

void TToolBar::resizeEvent(QResizeEvent*) {
    arrange();
}

void TToolBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const int right = width() - 1;
    const int bottom = height() - 1;
    painter.setPen(dark);
    painter.drawLine(0, 0, right, 0);
    // Each edge is a dark line over a light one, two pixels in all, matching edgeWidth.
    painter.drawLine(0, bottom - 1, right, bottom - 1);
    painter.setPen(light);
    painter.drawLine(0, 1, right, 1);
    painter.drawLine(0, bottom, right, bottom);
}
