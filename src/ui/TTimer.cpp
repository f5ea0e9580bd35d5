/*
 * Wraps a precise QTimer whose timeouts reach OnTimer through the application's guard.
 */
#include "ui/TTimer.h"

#include "ui/TApplication.h"

TTimer::TTimer(QObject* parent, int intervalMilliseconds) : QObject(parent) {
    timer_.setInterval(intervalMilliseconds);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, quavero::ui::guarded([this] {
        if (OnTimer)
            OnTimer();
    }));
}

void TTimer::SetEnabled(bool enabled) {
    // Starting an active QTimer would begin its period anew, hence the check.
    if (enabled && !timer_.isActive())
        timer_.start();
    else if (!enabled)
        timer_.stop();
}
