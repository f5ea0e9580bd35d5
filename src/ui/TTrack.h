#pragma once

#include <QRect>
#include <QSlider>
#include <QString>
#include <cstdint>
#include <functional>

// The position track bar. A left click beside the thumb moves it by a page, the other buttons do
// not move it; the keys move the thumb towards the start (Left, Up, PageUp, Home) or the end
// (Right, Down, PageDown, End); OnChange reports only the user's changes, never a position set by
// the program; the mouse events are exposed to the window. It draws a plain channel (no range is
// filled in) and is greyed as a whole when disabled.
class TTrack : public QSlider {
    Q_OBJECT
public:
    using MouseHandler =
        std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;

    explicit TTrack(QWidget* parent);

    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Position() const { return value(); }
    int PageSize() const { return pageStep(); }
    int LineSize() const { return singleStep(); }
    void SetMin(int minimum);
    void SetMax(int maximum);
    // Kept within the range; raises no OnChange.
    void SetPosition(int position);
    void SetPageSize(int pageSize) { setPageStep(pageSize); }

    // The text of a time as the window shows it, for reading the position aloud; the plain
    // number of milliseconds where none is set.
    std::function<QString(std::int64_t milliseconds)> timeText;
    // The position as assistive technology reads it: "0:01:05 из 0:03:00".
    QString readablePosition() const;

    // All run under the application's error handler.
    std::function<void()> OnChange;
    MouseHandler OnMouseDown;
    MouseHandler OnMouseMove;
    MouseHandler OnMouseUp;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    QRect handleRect() const;
    void programmatic(const std::function<void()>& change);
    void callMouseHandler(const MouseHandler& handler, QMouseEvent* event);

    bool changingFromProgram_ = false;
    // Where the last paint drew the thumb: a new value that leaves it there repaints nothing.
    QRect paintedHandle_;
};
