#pragma once

#include <QToolButton>
#include <QVector>
#include <QWidget>

class TImageList;

// A toolbar button: flat, no caption, its picture from the toolbar's image lists.
class TToolButton : public QToolButton {
    Q_OBJECT
public:
    TToolButton(QWidget* parent, int imageIndex);
    int ImageIndex() const { return imageIndex_; }

private:
    int imageIndex_;
};

// A flat toolbar along the top of its window: etched edges above and below, items laid out
// left to right in the order they were added, each with its own width; a divider is a gap with
// an upright etched line in its middle; hidden items take no room.
class TToolBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int buttonWidth = 23;
    static constexpr int buttonHeight = 22;
    static constexpr int borderWidth = 3;
    static constexpr int edgeWidth = 2;

    TToolBar(QWidget* parent, const TImageList& images, const TImageList& disabledImages);

    TToolButton* addButton(int imageIndex);
    QWidget* addDivider(int width);
    // A control of the toolbar's row, e.g. a combo box; its width is its own.
    void addControl(QWidget* control);

    // Places the items again, after an item's width or visibility changed.
    void arrange();
    int itemLeft(const QWidget* item) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const TImageList& images_;
    const TImageList& disabledImages_;
    QVector<QWidget*> items_;
};
