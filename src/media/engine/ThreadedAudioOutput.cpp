#include "media/engine/ThreadedAudioOutput.h"

#include "media/engine/RealTimeGuard.h"
#include "media/engine/RenderFailureBoundary.h"
#include "media/engine/RenderSource.h"
#include "media/engine/StereoFrames.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace quavero::media {

ThreadedAudioOutput::ThreadedAudioOutput(int sampleRate)
    : sampleRate_(sampleRate), ring_(ringFrames),
      block_(StereoFrames(nullptr, blockFrames).sampleCount()) {}

ThreadedAudioOutput::~ThreadedAudioOutput() {
    stopRendering();
}

void ThreadedAudioOutput::startRendering() {
    renderThread_ = std::thread([this] { renderLoop(); });
}

void ThreadedAudioOutput::stopRendering() {
    {
        MutexLock lock(mutex_);
        quit_ = true;
    }
    wakeRenderer_.notify_all();
    if (renderThread_.joinable()) {
        renderThread_.join();
    }
}

void ThreadedAudioOutput::attach(std::shared_ptr<RenderSource> source) {
    runOnRenderSide(
        [this, source = std::move(source)]() mutable {
            assertOnRenderSide();
            std::shared_ptr<RenderSource> previous = std::exchange(source_, std::move(source));
            if (previous && previous != source_) {
                // What the old source does about it is its own affair, not the new one's.
                runWithinRenderBoundary(previous, [&]() QUAVERO_REQUIRES(renderSide) {
                    previous->detachedFromOutput();
                });
            }
        },
        Wait::untilApplied);
}

void ThreadedAudioOutput::detach(const RenderSource& source) {
    runOnRenderSide(
        [this, &source] {
            assertOnRenderSide();
            if (source_.get() == &source) {
                discardQueuedFrames();
                source_.reset();
            }
        },
        Wait::untilApplied);
}

void ThreadedAudioOutput::discardQueuedFrames() {
    // First, so that the callback does not count the emptied ring as an underrun.
    streaming_.store(false, std::memory_order_release);
    ring_.discardQueued();
}

void ThreadedAudioOutput::runOnRenderSide(std::function<void()> change, Wait wait) {
    assertNotRealTime();
    MutexLock lock(mutex_);
    if (quit_) {
        return;
    }
    const std::uint64_t ticket = nextTicket_++;
    changes_.push_back({std::move(change), ticket});
    wakeRenderer_.notify_all();
    // Only the change having run ends the wait: it may refer to the caller's locals. A closing
    // output still applies every change queued before it closed.
    while (wait == Wait::untilApplied && appliedTicket_ < ticket) {
        changeApplied_.wait(lock);
    }
}

void ThreadedAudioOutput::applyPendingChanges() {
    while (!changes_.empty()) {
        Change change = std::move(changes_.front());
        changes_.pop_front();
        mutex_.unlock();
        runWithinRenderBoundary(source_, change.apply);
        change.apply = nullptr; // what it captured goes here, not under the lock
        mutex_.lock();
        appliedTicket_ = change.ticket;
        changeApplied_.notify_all();
    }
}

void ThreadedAudioOutput::renderLoop() {
    assertOnRenderSide();
    MutexLock lock(mutex_);
    while (!quit_) {
        applyPendingChanges();
        lock.unlock();

        bool busy = false;
        if (source_) {
            runWithinRenderBoundary(source_,
                                    [this]() QUAVERO_REQUIRES(renderSide) { renderAhead(); });
            busy = ring_.readIndex() < ring_.writeIndex();
        }

        lock.lock();
        if (changes_.empty() && !quit_) {
            // While frames are queued, the consumer frees a block in about 6 ms: waking more
            // often than that keeps the ring topped up and notices the end of playback promptly.
            // Idle (stopped, nothing queued), only a change has anything to do, and it wakes us.
            wakeRenderer_.wait_for(lock, std::chrono::milliseconds(busy ? 2 : 50));
        }
    }
    // Whatever is still queued is applied so that no caller waits for ever.
    applyPendingChanges();
    lock.unlock();
    source_.reset();
}

void ThreadedAudioOutput::renderAhead() {
    while (ring_.freeFrames() >= blockFrames) {
        const int produced =
            source_->render(StereoFrames(block_.data(), blockFrames), ring_.writeIndex());
        ring_.write(block_.data(), produced);
        if (produced < blockFrames) {
            // The source has ended or stopped: the ring runs dry as it should.
            streaming_.store(false, std::memory_order_release);
            break;
        }
        // Let waiting changes in between blocks: a Stop must not wait for a full ring.
        MutexLock peek(mutex_);
        if (!changes_.empty() || quit_) {
            break;
        }
    }
    // A ring the source has filled is a stream; from now on a short ring is an underrun.
    if (ring_.freeFrames() < blockFrames) {
        streaming_.store(true, std::memory_order_release);
    }
    source_->playedUpTo(ring_.readIndex());
}

void ThreadedAudioOutput::consume(float* out, int frames) {
    RealTimeGuard guard;
    const int copied = ring_.read(out, frames);
    if (copied < frames) {
        if (streaming_.load(std::memory_order_acquire)) {
            underruns_.fetch_add(1, std::memory_order_relaxed);
        }
        StereoFrames(out, frames).from(copied).silence();
    }
}

} // namespace quavero::media
