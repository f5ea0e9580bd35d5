#pragma once

#include <cassert>

namespace quavero::media {

// Marks a real-time section (the audio callback) on its thread while it runs. Nothing in such a
// section may allocate, free, lock or do I/O: the test build (assertions on) catches a blocking
// call through assertNotRealTime, and the device tests link an allocation hook that fails every
// allocation made while a guard is active.
class RealTimeGuard {
public:
    RealTimeGuard() { active() = true; }
    ~RealTimeGuard() { active() = false; }
    RealTimeGuard(const RealTimeGuard&) = delete;
    RealTimeGuard& operator=(const RealTimeGuard&) = delete;

    static bool isActive() { return active(); }

    // An assertion (so only in builds that keep them, the test build among them) that the
    // calling thread is in no real-time section. The section is left before the assertion
    // fails, since reporting the failure allocates and the tests' allocation hook would
    // otherwise report that instead.
    static void assertInactive() {
#ifndef NDEBUG
        if (active()) {
            active() = false;
            assert(false && "blocking call on the audio callback");
        }
#endif
    }

private:
    // Out of line: the engine is a shared library, and the flag must be one per thread for all
    // the code in the process, not one per library that includes this header.
    static bool& active();
};

// Placed at the top of functions that allocate or block.
inline void assertNotRealTime() {
    RealTimeGuard::assertInactive();
}

} // namespace quavero::media
