/*
 * Prints time-stamped start-up steps, gated by one cached environment check.
 */
#include "app/StartTrace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace quavero::app {

bool startTracing() {
    // Looked up once; even an empty value turns tracing on.
    static const bool on = std::getenv("QUAVERO_START_TRACE") != nullptr;
    return on;
}

void traceStartStep(const char* step) {
    if (!startTracing())
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Cut to microseconds, zero-padded: 5 s and 1234567 ns print 5.001234.
    std::fprintf(stderr, "quavero start: %lld.%06ld %s\n", static_cast<long long>(now.tv_sec),
                 now.tv_nsec / 1000, step);
}

} // namespace quavero::app
