#include "ui/TTrack.h"

#include "ui/TApplication.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <qdrawutil.h>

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

void TTrack::keyPressEvent(QKeyEvent* event) {
    // Qt's slider moves up and page up towards the maximum; this track bar moves them towards
    // the start, as the thumb's place reads from left to right.
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        action = SliderSingleStepSub;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        action = SliderSingleStepAdd;
        break;
    case Qt::Key_PageUp:
        action = SliderPageStepSub;
        break;
    case Qt::Key_PageDown:
        action = SliderPageStepAdd;
        break;
    case Qt::Key_Home:
        action = SliderToMinimum;
        break;
    case Qt::Key_End:
        action = SliderToMaximum;
        break;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    triggerAction(action);
    event->accept();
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

QRect TTrack::handleRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void TTrack::sliderChange(SliderChange change) {
    // The position moves ten times a second during playback, mostly by less than a pixel of the
    // thumb: only a move of the thumb is worth a repaint (the value itself still changes, and
    // assistive technology hears of it), and only of the strip it moved in; a thumb's width of
    // room on either side covers whatever a style draws around it.
    if (change != SliderValueChange || paintedHandle_.isNull()) {
        QSlider::sliderChange(change);
        return;
    }
    const QRect handle = handleRect();
    if (handle == paintedHandle_)
        return;
    const QRect moved = handle.united(paintedHandle_);
    update(QRect(moved.left() - handle.width(), 0, moved.width() + 2 * handle.width(), height()));
}

void TTrack::paintEvent(QPaintEvent*) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    paintedHandle_ = handle;
    // The palette's colours for the control's state: the disabled group greys it as a whole.
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    QPalette colours = palette();
    colours.setCurrentColorGroup(group);
    QPainter painter(this);

    // A plain sunken channel the length of the groove: no part of it is filled in, since the
    // bar has no selection range and shows no progress.
    constexpr int channelHeight = 4;
    const QRect channel(groove.left(), groove.center().y() - channelHeight / 2 + 1, groove.width(),
                        channelHeight);
    const QBrush inside = colours.brush(isEnabled() ? QPalette::Base : QPalette::Window);
    qDrawShadePanel(&painter, channel, colours, true, 1, &inside);

    option.subControls = QStyle::SC_SliderHandle;
    option.palette = colours;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    // The style draws a disabled thumb as an enabled one; half veiled in the window's colour,
    // channel and thumb read as greyed.
    if (!isEnabled()) {
        QColor veil = colours.color(QPalette::Window);
        veil.setAlpha(150);
        painter.fillRect(rect(), veil);
    }

    // Tick marks only at both ends, below the slider.
    const int half = handle.width() / 2;
    const int tickTop = handle.bottom() + 2;
    painter.setPen(colours.color(isEnabled() ? QPalette::WindowText : QPalette::Mid));
    for (int x : {groove.left() + half, groove.right() - half})
        painter.drawLine(x, tickTop, x, tickTop + 3);
}
