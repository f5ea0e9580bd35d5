/*
 * Checks what is forbidden while a RealTimeGuard is alive, and that an injected allocation failure
 * stays on its own thread. The forbidden calls run inside EXPECT_DEATH, where only a child process
 * dies, so the parent can go on to the next case. Each case passes its result or argument through
 * the shared sink, which the parent frees and clears between cases.
 */
#include "RealTimeAllocationHook.h"
#include "media/engine/NullAudioOutput.h"
#include "media/engine/RealTimeGuard.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

using quavero::media::RealTimeGuard;

namespace {

// Where the allocations go, so that the optimiser cannot drop a new paired with its delete.
void* volatile sink = nullptr;

struct ForbiddenCall {
    const char* call;
    std::function<void()> make;
};

TEST(RealTimeRulesTest, EveryAllocationInsideARealTimeSectionEndsTheTest) {
    // In this style the child starts the test program afresh and runs this test again up to the
    // death statement in question, rather than going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<ForbiddenCall> cases = {
        {"operator new", [] { sink = new int(1); }},
        {"operator new", [] { sink = new (std::nothrow) char[16]; }},
        {"malloc", [] { sink = std::malloc(32); }},
        {"calloc", [] { sink = std::calloc(4, 8); }},
        {"realloc", [] { sink = std::realloc(sink, 64); }},
        {"aligned_alloc", [] { sink = ::operator new (64, std::align_val_t{64}); }},
        {"free",
         [] {
             void* block = sink;
             std::free(block);
         }},
    };
    for (const ForbiddenCall& testCase : cases) {
        // The realloc case works on this block as well, growing it from 8 to 64 bytes.
        sink = std::malloc(8); // what the free case frees
        EXPECT_DEATH(
            {
                RealTimeGuard guard;
                testCase.make();
            },
            std::string("real-time rule broken: ") + testCase.call)
            << testCase.call;
        // Whatever the case did to the block happened in the child; the parent's own block is
        // still allocated.
        std::free(sink);
        sink = nullptr;
    }
    // Outside a section everything is allowed, on any thread.
    std::thread([] { sink = new int(2); }).join();
    delete static_cast<int*>(sink);
    sink = nullptr;
}

TEST(RealTimeRulesTest, ABlockingCallInsideARealTimeSectionFailsItsAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Made before the guard exists, because make_shared allocates.
    auto output = std::make_shared<quavero::media::NullAudioOutput>(44100);
    EXPECT_DEATH(
        {
            RealTimeGuard guard;
            output->runOnRenderSide([] {}, quavero::media::AudioOutput::Wait::untilApplied);
        },
        "blocking call on the audio callback");
}

TEST(RealTimeRulesTest, AnInjectedFailureThrowsFromTheNextNewOnItsThreadOnly) {
    std::atomic<bool> armed{false};
    bool otherThreadFailed = false;
    std::thread other([&] {
        while (!armed.load()) {
            std::this_thread::yield();
        }
        try {
            delete new int(3);
        } catch (const std::bad_alloc&) {
            otherThreadFailed = true;
        }
    });
    // Set before the other thread is let go, so that its new runs while the failure is pending
    // here. Nothing on this thread may call new before the EXPECT_THROW below, or it would use up
    // the failure.
    quavero::testing::failNextAllocationOnThisThread();
    armed = true;
    other.join();
    EXPECT_FALSE(otherThreadFailed);
    EXPECT_THROW(sink = new int(4), std::bad_alloc);
    EXPECT_NO_THROW(delete new int(5));
}

} // namespace
