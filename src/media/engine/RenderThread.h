#pragma once

#include "media/engine/WakeSignal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quavero::media {

// The render side of a real-time output: one thread that applies the changes other threads send
// it, in their order and between render steps, and otherwise sleeps until it is woken (by a
// change, or by the device through wake()) or until the time its step asked for has passed.
// It never wakes for nothing: an idle output's thread sleeps until something happens.
class RenderThread {
public:
    // What the thread does after the changes: render what the device needs, tell the source
    // what was heard. It returns how long the thread may sleep at most; nullopt: until woken.
    using Step = std::function<std::optional<std::chrono::nanoseconds>()>;
    // Runs every change, on the render thread (so that it can keep what the change throws).
    using ChangeRunner = std::function<void(const std::function<void()>&)>;

    RenderThread() = default;
    ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    void start(Step step, ChangeRunner runChange);
    // Applies every change still queued (nobody waits for ever), then ends the thread. Changes
    // sent after this began are dropped.
    void stop();

    // Any thread but the render thread itself; with untilApplied it returns once change has run.
    void send(std::function<void()> change, bool waitUntilApplied);

    // Any thread, real-time safe: the device wants the step to run.
    void wake() noexcept { wake_.signal(); }

    // Render thread: whether changes wait, so that a long step stops between two blocks for them.
    bool changesWaiting() const { return waitingChanges_.load(std::memory_order_acquire) > 0; }

    // Render thread: whether anything still sounds (queued, ringing or being faded).
    void setQuiet(bool quiet);
    // Any thread but the render thread: returns once the output is quiet, or after bound.
    void waitUntilQuiet(std::chrono::milliseconds bound);

private:
    struct Change {
        std::function<void()> apply;
        std::uint64_t ticket;
    };

    void run();
    void applyPendingChanges(std::unique_lock<std::mutex>& lock);

    Step step_;
    ChangeRunner runChange_;
    WakeSignal wake_;
    std::mutex mutex_;
    std::condition_variable changeApplied_;
    std::deque<Change> changes_;
    std::atomic<int> waitingChanges_{0};
    std::uint64_t nextTicket_ = 1;
    std::uint64_t appliedTicket_ = 0;
    bool quit_ = false;
    bool quiet_ = true;
    std::condition_variable quietChanged_;
    std::thread thread_;
};

} // namespace quavero::media
