/*
 * Writes timed start-up steps to stderr, and nothing unless tracing is on. The paint watch reports
 * through the same function as direct callers, so its line is timed by the same clock.
 */
#include "app/StartTrace.h"

#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace quavero::app {

namespace {

bool tracing() {
    // Read once, at the first call; setting the variable later changes nothing.
    static const bool on = std::getenv("QUAVERO_START_TRACE") != nullptr;
    return on;
}

// Traces the first paint of the window it watches, then leaves.
class FirstPaintWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            traceStartStep("first paint of the main window");
            watched->removeEventFilter(this);
            deleteLater();
        }
        // The window must still get its paint event.
        return false;
    }
};

} // namespace

void traceStartStep(const char* step) {
    if (!tracing())
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole microseconds, zero-padded: 5 s and 1234567 ns print as 5.001234.
    std::fprintf(stderr, "quavero start: %lld.%06ld %s\n", static_cast<long long>(now.tv_sec),
                 now.tv_nsec / 1000, step);
}

void traceFirstPaintOf(QWidget& window) {
    if (tracing())
        window.installEventFilter(new FirstPaintWatch(&window));
}

} // namespace quavero::app
