#pragma once

#include <chrono>
#include <functional>

namespace quavero::testing {

// Lets the event loop run until the condition holds; false when it still does not after the
// limit. The limit only keeps a broken build from hanging the run; it is no measure of speed.
bool processEventsUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace quavero::testing
