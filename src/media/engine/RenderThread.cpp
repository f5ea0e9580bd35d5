#include "media/engine/RenderThread.h"

#include "media/engine/RealTimeGuard.h"
#include "media/engine/RealTimeScheduling.h"

namespace quavero::media {

RenderThread::~RenderThread() {
    stop();
}

void RenderThread::start(Step step, ChangeRunner runChange) {
    step_ = std::move(step);
    runChange_ = std::move(runChange);
    thread_ = std::thread([this] { run(); });
}

void RenderThread::stop() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.signal();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void RenderThread::send(std::function<void()> change, bool waitUntilApplied) {
    assertNotRealTime();
    std::unique_lock lock(mutex_);
    if (quit_) {
        return;
    }
    const std::uint64_t ticket = nextTicket_++;
    changes_.push_back({std::move(change), ticket});
    waitingChanges_.fetch_add(1, std::memory_order_release);
    // Woken once the lock is free: a real-time thread woken while this one holds it would wait
    // for it, and this thread, of normal priority, may then wait milliseconds for a core on a
    // busy machine. A signal given after the thread looked for changes is kept for its wait.
    lock.unlock();
    wake_.signal();
    if (waitUntilApplied) {
        // Only the change having run ends the wait: it may refer to the caller's locals. A
        // stopping thread still applies every change queued before it stopped.
        lock.lock();
        changeApplied_.wait(lock, [&] { return appliedTicket_ >= ticket; });
    }
}

void RenderThread::setQuiet(bool quiet) {
    {
        std::lock_guard lock(mutex_);
        if (quiet_ == quiet) {
            return;
        }
        quiet_ = quiet;
    }
    quietChanged_.notify_all();
}

void RenderThread::waitUntilQuiet(std::chrono::milliseconds bound) {
    assertNotRealTime();
    std::unique_lock lock(mutex_);
    // A change still queued may make the output sound (or fall quiet): only after it counts.
    quietChanged_.wait_for(lock, bound, [&] { return quit_ || (quiet_ && changes_.empty()); });
}

void RenderThread::applyPendingChanges(std::unique_lock<std::mutex>& lock) {
    while (!changes_.empty()) {
        Change change = std::move(changes_.front());
        changes_.pop_front();
        lock.unlock();
        runChange_(change.apply);
        change.apply = nullptr; // what it captured goes here, not under the lock
        waitingChanges_.fetch_sub(1, std::memory_order_release);
        lock.lock();
        appliedTicket_ = change.ticket;
        changeApplied_.notify_all();
    }
}

void RenderThread::run() {
    // Measured with quavero_media_bench deviceseek on a loaded machine: the render side's own
    // part of a seek (from the request to the change done) then stays below half a millisecond.
    askForRealTimeScheduling();
    std::unique_lock lock(mutex_);
    while (!quit_) {
        applyPendingChanges(lock);
        lock.unlock();
        const std::optional<std::chrono::nanoseconds> sleep = step_();
        lock.lock();
        if (changes_.empty() && !quit_) {
            lock.unlock();
            wake_.wait(sleep);
            lock.lock();
        }
    }
    applyPendingChanges(lock);
}

} // namespace quavero::media
