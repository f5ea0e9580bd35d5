#include "media/engine/RenderThreadOutput.h"

#include "media/engine/RenderFailureBoundary.h"
#include "media/engine/RenderSource.h"

#include <utility>

namespace quavero::media {

RenderThreadOutput::RenderThreadOutput(RenderMix::Sizes mixSizes)
    : mix_(mixSizes), sampleRate_(mixSizes.sampleRate) {}

RenderThreadOutput::~RenderThreadOutput() {
    stopRendering();
}

void RenderThreadOutput::startRendering() {
    thread_.start(
        [this] {
            assertOnRenderSide();
            return step();
        },
        [this](const std::function<void()>& change) {
            assertOnRenderSide();
            runWithinRenderBoundary(mix_.attached(), change);
        });
}

void RenderThreadOutput::stopRendering() {
    thread_.stop();
    // The render thread has ended: this thread is the render side now.
    assertOnRenderSide();
    mix_.clear();
}

void RenderThreadOutput::attach(std::shared_ptr<RenderSource> source) {
    runOnRenderSide(
        [this, source = std::move(source)]() mutable {
            assertOnRenderSide();
            mix_.attach(std::move(source),
                        [this]() QUAVERO_REQUIRES(renderSide) { fadeOutQueuedSound(); });
        },
        Wait::untilApplied);
}

void RenderThreadOutput::detach(const RenderSource& source) {
    runOnRenderSide(
        [this, &source] {
            assertOnRenderSide();
            mix_.detach(source, [this]() QUAVERO_REQUIRES(renderSide) { fadeOutQueuedSound(); });
        },
        Wait::untilApplied);
}

void RenderThreadOutput::runOnRenderSide(std::function<void()> change, Wait wait) {
    thread_.send(std::move(change), wait == Wait::untilApplied);
}

void RenderThreadOutput::waitUntilQuiet(std::chrono::milliseconds bound) {
    thread_.waitUntilQuiet(bound);
}

} // namespace quavero::media
