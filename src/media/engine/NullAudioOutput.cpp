/*
 * Consumes rendered frames at the pace of a steady clock and discards them. Pausing and resuming
 * only change flags under mutex_; clockLoop reads these, waits while paused, and otherwise works
 * out at each tick how many frames have fallen due.
 */
#include "media/engine/NullAudioOutput.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace quavero::media {

NullAudioOutput::NullAudioOutput(int sampleRate)
    : ThreadedAudioOutput({.sampleRate = sampleRate, .framesPerConsume = chunkFrames}) {
    clockThread_ = std::thread([this] { clockLoop(); });
    startRendering();
}

NullAudioOutput::~NullAudioOutput() {
    // Rendering stops first, while this class's overrides and the members they use still exist;
    // only then is the clock thread told to quit and joined.
    stopRendering();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    resumed_.notify_all();
    clockThread_.join();
}

void NullAudioOutput::pauseDevice() {
    std::lock_guard lock(mutex_);
    running_ = false;
}

bool NullAudioOutput::resumeDevice() {
    {
        std::lock_guard lock(mutex_);
        running_ = true;
        ++resumes_;
    }
    resumed_.notify_all();
    return true;
}

void NullAudioOutput::clockLoop() {
    using Clock = std::chrono::steady_clock;
    std::vector<float> scratch(static_cast<std::size_t>(chunkFrames) * 2);
    std::unique_lock lock(mutex_);
    while (!quit_) {
        resumed_.wait(lock, [&] { return running_ || quit_; });
        // The clock starts anew at each resume: the time it stood still is not played.
        const Clock::time_point start = Clock::now();
        const std::uint64_t resume = resumes_;
        std::int64_t consumedFrames = 0;
        Clock::time_point wake = start;
        while (running_ && !quit_ && resumes_ == resume) {
            // Released while consuming and sleeping, so a pause or resume need not wait for the
            // tick to end.
            lock.unlock();
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
            // Taken from the whole time since the resume, so fractions are not lost: at 44100 Hz,
            // 5 ms gives 220 frames and 10 ms gives 441.
            const std::int64_t dueFrames = elapsed * sampleRate() / 1000000;
            while (consumedFrames < dueFrames) {
                const int count = static_cast<int>(
                    std::min<std::int64_t>(dueFrames - consumedFrames, chunkFrames));
                consume(scratch.data(), count);
                consumedFrames += count;
            }
            // Sleeping to absolute times keeps the pace steady however long each pass took.
            wake += std::chrono::milliseconds(tickMilliseconds);
            std::this_thread::sleep_until(wake);
            lock.lock();
        }
    }
}

} // namespace quavero::media
