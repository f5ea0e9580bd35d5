#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A flat button: its frame shows only while the mouse is over it. Its glyph is a strip of
// one to four pictures for the normal, disabled, pressed and latched-down states.
class TSpeedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent);

    void SetGlyph(const QPixmap& strip, int pictureCount);
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap picture(int index) const;

    QPixmap glyph_;
    int pictureCount_ = 0;
    bool hovered_ = false;
};
