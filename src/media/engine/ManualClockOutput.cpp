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
      block_(StereoFrames(nullptr, manualBlockFrames).sampleCount()) {}

void ManualClockOutput::attach(std::shared_ptr<RenderSource> source) {
    assertOnRenderSide(); // the caller's thread is this output's render side
    std::shared_ptr<RenderSource> previous = std::exchange(source_, std::move(source));
    if (previous && previous != source_) {
        runWithinRenderBoundary(
            previous, [&]() QUAVERO_REQUIRES(renderSide) { previous->detachedFromOutput(); });
    }
}

void ManualClockOutput::detach(const RenderSource& source) {
    assertOnRenderSide();
    if (source_.get() == &source) {
        source_.reset();
    }
}

void ManualClockOutput::runOnRenderSide(std::function<void()> change, Wait) {
    assertOnRenderSide();
    runWithinRenderBoundary(source_, change);
}

void ManualClockOutput::advanceFrames(std::int64_t frames) {
    assertOnRenderSide();
    // Keep the source alive even if a change made from its own callbacks detaches it.
    std::shared_ptr<RenderSource> source = source_;
    if (source) {
        runWithinRenderBoundary(
            source, [&]() QUAVERO_REQUIRES(renderSide) { source->playedUpTo(playedFrames_); });
    }
    while (frames > 0) {
        const int count = static_cast<int>(std::min<std::int64_t>(frames, manualBlockFrames));
        const StereoFrames block(block_.data(), count);
        int produced = 0;
        if (source) {
            runWithinRenderBoundary(source, [&]() QUAVERO_REQUIRES(renderSide) {
                produced = source->render(block, playedFrames_);
            });
        }
        block.from(produced).silence();
        if (capture_ == Capture::on) {
            captured_.insert(captured_.end(), block.begin(), block.end());
        }
        playedFrames_ += count;
        frames -= count;
        if (source) {
            runWithinRenderBoundary(
                source, [&]() QUAVERO_REQUIRES(renderSide) { source->playedUpTo(playedFrames_); });
        }
        source = source_;
    }
}

void ManualClockOutput::advanceMilliseconds(std::int64_t milliseconds) {
    const std::int64_t thousandths = milliseconds * sampleRate_ + millisecondRemainder_;
    millisecondRemainder_ = thousandths % 1000;
    advanceFrames(thousandths / 1000);
}

std::vector<float> ManualClockOutput::takeCapturedSamples() {
    std::vector<float> samples;
    samples.swap(captured_);
    return samples;
}

} // namespace quavero::media
