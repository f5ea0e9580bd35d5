/*
 * Drives a RenderMix by hand: an advance renders blocks of at most 512 frames, captures them if
 * asked and reports them to the mix as played, all before it returns. The produced and the played
 * position are therefore the same index, the mix's next frame, which is also where cuts take
 * effect.
 */
#include "media/engine/ManualClockOutput.h"

#include "media/engine/RenderFailureBoundary.h"
#include "media/engine/RenderSource.h"
#include "media/engine/StereoFrames.h"

#include <algorithm>
#include <utility>

namespace quavero::media {

namespace {
constexpr int manualBlockFrames = 512;
}

ManualClockOutput::ManualClockOutput(int sampleRate, Capture capture)
    : sampleRate_(sampleRate), capture_(capture),
      mix_({.sampleRate = sampleRate, .historyFrames = 0}),
      block_(StereoFrames(nullptr, manualBlockFrames).sampleCount()) {}

void ManualClockOutput::attach(std::shared_ptr<RenderSource> source) {
    assertOnRenderSide(); // the caller's thread is this output's render side
    mix_.attach(std::move(source), [this]() QUAVERO_REQUIRES(renderSide) { fadeOutQueuedSound(); });
}

void ManualClockOutput::detach(const RenderSource& source) {
    assertOnRenderSide();
    mix_.detach(source, [this]() QUAVERO_REQUIRES(renderSide) { fadeOutQueuedSound(); });
}

// The wait mode is ignored, since the change runs on the calling thread in either case.
void ManualClockOutput::runOnRenderSide(std::function<void()> change, Wait) {
    assertOnRenderSide();
    runWithinRenderBoundary(mix_.attached(), change);
}

void ManualClockOutput::fadeOutQueuedSound() {
    mix_.fadeOutFrom(mix_.nextFrameIndex());
}

void ManualClockOutput::playNextFramesAtOnce() {
    // What a cut left to fade goes on under the new sound instead of before it.
    mix_.mixAgainFrom(mix_.nextFrameIndex());
}

std::int64_t ManualClockOutput::playedFrameIndex() const {
    assertOnRenderSide();
    return mix_.nextFrameIndex();
}

bool ManualClockOutput::ringing() const {
    assertOnRenderSide();
    return mix_.hasTails();
}

void ManualClockOutput::advanceFrames(std::int64_t frames) {
    assertOnRenderSide();
    // Reports the position already reached before rendering, so even an advance of 0 frames does
    // this once.
    runWithinRenderBoundary(mix_.attached(), [&]() QUAVERO_REQUIRES(renderSide) {
        mix_.playedUpTo(mix_.nextFrameIndex());
    });
    while (frames > 0) {
        const int count = static_cast<int>(std::min<std::int64_t>(frames, manualBlockFrames));
        const StereoFrames block(block_.data(), count);
        // Starts at 0 so that a render that ends without giving a count leaves the whole block to
        // be silenced, not old samples to be captured.
        int produced = 0;
        runWithinRenderBoundary(
            mix_.attached(), [&]() QUAVERO_REQUIRES(renderSide) { produced = mix_.render(block); });
        block.from(produced).silence();
        if (capture_ == Capture::on) {
            captured_.insert(captured_.end(), block.begin(), block.end());
        }
        frames -= count;
        runWithinRenderBoundary(mix_.attached(), [&]() QUAVERO_REQUIRES(renderSide) {
            mix_.playedUpTo(mix_.nextFrameIndex());
        });
    }
}

void ManualClockOutput::advanceMilliseconds(std::int64_t milliseconds) {
    // Counted in thousandths of a frame: at 44100 Hz, 1 ms is 44100, which plays 44 frames and
    // carries 100. The tenth such call reaches 45000 and plays 45, making 441 in all.
    const std::int64_t thousandths = milliseconds * sampleRate_ + millisecondRemainder_;
    millisecondRemainder_ = thousandths % 1000;
    advanceFrames(thousandths / 1000);
}

std::vector<float> ManualClockOutput::takeCapturedSamples() {
    // The swap hands the samples over and leaves captured_ empty for the next stretch.
    std::vector<float> samples;
    samples.swap(captured_);
    return samples;
}

} // namespace quavero::media
