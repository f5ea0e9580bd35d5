/*
 * Runs the Qt event loop in short turns, testing the condition before the deadline, so one that
 * already holds succeeds even with a zero limit.
 */
#include "EventLoopWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace quavero::testing {

bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace quavero::testing
