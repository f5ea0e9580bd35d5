#include "ui/TTrack.h"

#include "ui/TApplication.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

TTrack::TTrack(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, 10);
    setSingleStep(1);
    setPageStep(2);
    setTickPosition(QSlider::NoTicks); // the two end ticks are drawn by paintEvent
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QSlider::valueChanged, this, quavero::ui::guarded([this](int) {
                if (!changingFromProgram_ && OnChange)
                    OnChange();
            }));
}

void TTrack::programmatic(const std::function<void()>& change) {
    changingFromProgram_ = true;
    change();
    changingFromProgram_ = false;
}

void TTrack::SetMin(int minimum) {
    programmatic([&] { setMinimum(minimum); });
}

void TTrack::SetMax(int maximum) {
    programmatic([&] { setMaximum(maximum); });
    update();
}

void TTrack::SetPosition(int position) {
    programmatic([&] { setValue(position); });
}

QString TTrack::readablePosition() const {
    const auto text = [this](std::int64_t milliseconds) {
        return timeText ? timeText(milliseconds) : QString::number(milliseconds);
    };
    return QStringLiteral("%1 из %2").arg(text(Position()), text(Max()));
}

void TTrack::callMouseHandler(const MouseHandler& handler, QMouseEvent* event) {
    if (!handler)
        return;
    const QPoint point = event->position().toPoint();
    quavero::ui::guarded(handler)(event->button(), event->modifiers(), point.x(), point.y());
}

void TTrack::mousePressEvent(QMouseEvent* event) {
    callMouseHandler(OnMouseDown, event);
    if (event->button() == Qt::LeftButton)
        QSlider::mousePressEvent(event);
    else
        event->accept(); // only the left button moves the thumb
}

void TTrack::mouseMoveEvent(QMouseEvent* event) {
    callMouseHandler(OnMouseMove, event);
    QSlider::mouseMoveEvent(event);
}

void TTrack::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        QSlider::mouseReleaseEvent(event);
    else
        event->accept();
    callMouseHandler(OnMouseUp, event);
}

void TTrack::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    // Tick marks only at both ends, below the slider.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int half = handle.width() / 2;
    const int tickTop = handle.bottom() + 2;
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::WindowText : QPalette::Mid));
    for (int x : {groove.left() + half, groove.right() - half})
        painter.drawLine(x, tickTop, x, tickTop + 3);
}
