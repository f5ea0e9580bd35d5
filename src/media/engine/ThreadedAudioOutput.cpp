#include "media/engine/ThreadedAudioOutput.h"

#include "media/engine/RealTimeGuard.h"
#include "media/engine/RenderFailureBoundary.h"
#include "media/engine/RenderSource.h"

#include <algorithm>
#include <cstring>

namespace quavero::media {

namespace {
// A device that would not start is tried again after this long.
constexpr std::chrono::milliseconds deviceRetry(500);
} // namespace

ThreadedAudioOutput::ThreadedAudioOutput(Device device)
    : RenderThreadOutput({.sampleRate = device.sampleRate, .historyFrames = 0}),
      consumerFrames_(device.framesPerConsume), ring_(ringFrames),
      block_(static_cast<std::size_t>(renderStepFrames) * 2) {}

void ThreadedAudioOutput::fadeOutQueuedSound() {
    // First, so that the callback does not count the faded ring as an underrun.
    streaming_.store(false);
    // The device may take a period's frames before it sees the cut; the fade follows them.
    // Where nothing is queued, nothing was to be heard yet, and nothing is made up to fade.
    const std::int64_t needed = mix_.fadeFrames() + consumerFrames_;
    while (ring_.queuedFrames() > 0 && ring_.queuedFrames() < needed) {
        const int count = static_cast<int>(std::min<std::int64_t>(
            {needed - ring_.queuedFrames(), renderStepFrames, ring_.freeFrames()}));
        const int produced = mix_.render(StereoFrames(block_.data(), count));
        ring_.write(block_.data(), produced);
        if (produced < count) {
            break;
        }
    }
    mix_.dropTails();
    if (ring_.queuedFrames() > 0) {
        ring_.fadeOutQueued(mix_.fadeFrames());
    }
}

void ThreadedAudioOutput::fill() {
    // Waiting changes are let in within a step, and between steps: a Stop must not wait for a
    // step, let alone a full ring.
    const auto interrupted = [this] { return changesWaiting(); };
    while (ring_.freeFrames() >= renderStepFrames) {
        const RenderMix::Rendered rendered =
            mix_.render(StereoFrames(block_.data(), renderStepFrames), interrupted);
        ring_.write(block_.data(), rendered.frames);
        if (rendered.interrupted) {
            sounding_ = true;
            return;
        }
        sounding_ = rendered.frames == renderStepFrames;
        if (!sounding_) {
            // The source has ended or stopped: the ring runs dry as it should.
            streaming_.store(false);
            return;
        }
        if (changesWaiting()) {
            return;
        }
    }
    // A ring the source has filled is a stream; from now on a short ring is an underrun.
    streaming_.store(true);
}

std::optional<std::chrono::nanoseconds> ThreadedAudioOutput::step() {
    runWithinRenderBoundary(mix_.attached(), [this]() QUAVERO_REQUIRES(renderSide) {
        fill();
        mix_.playedUpTo(ring_.readIndex());
    });
    const std::int64_t queued = ring_.queuedFrames();
    if (!sounding_ && queued == 0) {
        if (!devicePaused_) {
            pauseDevice();
            devicePaused_ = true;
        }
        setQuiet(true);
        return std::nullopt; // only a change has anything to do now
    }
    setQuiet(false);
    if (devicePaused_) {
        if (!resumeDevice()) {
            return deviceRetry;
        }
        devicePaused_ = false;
    }
    // Woken when half the ring has played, when the listener reaches the frame the source
    // waits for, or, once nothing more comes, when everything queued has played.
    std::int64_t wakeAt = sounding_ ? ring_.writeIndex() - ringFrames / 2 : ring_.writeIndex();
    wakeAt = std::min(wakeAt, mix_.awaitedFrameIndex());
    wakeAt_.store(wakeAt);
    if (ring_.readIndex() >= wakeAt) {
        wakeAt_.store(RenderSource::noFrameAwaited);
        return std::chrono::nanoseconds(0);
    }
    return std::nullopt;
}

void ThreadedAudioOutput::consume(float* out, int frames) {
    RealTimeGuard guard;
    const int copied = ring_.read(out, frames);
    if (copied < frames) {
        if (streaming_.load()) {
            underruns_.fetch_add(1);
        }
        StereoFrames(out, frames).from(copied).silence();
    }
    std::int64_t mark = wakeAt_.load();
    if (ring_.readIndex() >= mark &&
        wakeAt_.compare_exchange_strong(mark, RenderSource::noFrameAwaited)) {
        wakeRenderThread();
    }
}

} // namespace quavero::media
