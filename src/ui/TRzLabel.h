#pragma once

#include <QLabel>

enum TTextStyle { tsNone, tsRaised, tsRecessed };

// A label whose text can stand out raised from the window or sink into it.
class TRzLabel : public QLabel {
    Q_OBJECT
public:
    explicit TRzLabel(QWidget* parent);

    TTextStyle TextStyle() const { return textStyle_; }
    void SetTextStyle(TTextStyle style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TTextStyle textStyle_ = tsRecessed;
};
