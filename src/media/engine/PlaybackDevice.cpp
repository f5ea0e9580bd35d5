/*
 * Turns play, stop and seek into two steps: a mark on the source, which changes what isPlaying
 * answers at once, then a change sent to the render side, which does the work. Play does not wait
 * for its change; stop and seek do.
 */
#include "media/engine/PlaybackDevice.h"

#include "media/engine/AudioOutput.h"

namespace quavero::media {

PlaybackDevice::PlaybackDevice(std::shared_ptr<AudioOutput> output,
                               std::shared_ptr<PlaybackSource> source)
    : output_(std::move(output)), source_(std::move(source)) {
    output_->attach(source_);
    // Held weakly, so a preparation still pending does not keep the source alive; once the source
    // is gone, it does nothing.
    output_->runOnRenderSide(
        [weak = std::weak_ptr<PlaybackSource>(source_)] {
            assertOnRenderSide();
            if (auto source = weak.lock()) {
                source->prepareAhead();
            }
        },
        AudioOutput::Wait::no);
}

PlaybackDevice::~PlaybackDevice() {
    source_->markStopRequested();
    output_->detach(*source_);
}

int PlaybackDevice::sampleRate() const {
    return output_->sampleRate();
}

void PlaybackDevice::play(std::uint64_t playId, AutoRewindMode autoRewind) {
    source_->markPlayRequested(playId);
    // As nobody waits, the change holds its own share of the source and copies of the arguments,
    // which stay valid after this call returns.
    output_->runOnRenderSide(
        [source = source_, playId, autoRewind] {
            assertOnRenderSide();
            source->startPlaying(playId, autoRewind);
        },
        AudioOutput::Wait::no);
}

void PlaybackDevice::stop() {
    source_->markStopRequested();
    output_->runOnRenderSide(
        [source = source_] {
            assertOnRenderSide();
            source->stopPlaying();
        },
        AudioOutput::Wait::untilApplied);
}

SeekResult PlaybackDevice::seek(std::int64_t frame) {
    source_->markStopRequested();
    // Set by the change, which has run when the wait returns; a change the closing output
    // dropped moved nothing.
    SeekResult result = SeekResult::failed;
    // Capturing result by reference relies on untilApplied: the local must outlive the change that
    // writes it.
    output_->runOnRenderSide(
        [source = source_, frame, &result] {
            assertOnRenderSide();
            result = source->seekTo(frame);
        },
        AudioOutput::Wait::untilApplied);
    return result;
}

} // namespace quavero::media
