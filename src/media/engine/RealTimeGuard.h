#pragma once

#include <cassert>

namespace quavero::media {

// Marks the audio callback's thread while it runs, so that a debug build catches a path that
// allocates, locks or does I/O being reached from the callback.
class RealTimeGuard {
public:
    RealTimeGuard() { active() = true; }
    ~RealTimeGuard() { active() = false; }
    RealTimeGuard(const RealTimeGuard&) = delete;
    RealTimeGuard& operator=(const RealTimeGuard&) = delete;

    static bool isActive() { return active(); }

private:
    static bool& active() {
        thread_local bool flag = false;
        return flag;
    }
};

// Placed at the top of functions that allocate or block.
inline void assertNotRealTime() {
    assert(!RealTimeGuard::isActive() && "blocking call on the audio callback");
}

} // namespace quavero::media
