#pragma once

#include <QWidget>

enum TBevelShape { bsBox, bsBottomLine, bsTopLine };

// A sunken box or a sunken line along one edge, as dialogs use to group their contents.
class TBevel : public QWidget {
    Q_OBJECT
public:
    TBevel(QWidget* parent, TBevelShape shape);

    TBevelShape Shape() const { return shape_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBevelShape shape_;
};
