/*
 * Decodes a wave file a block at a time and hands it out as stereo in whatever amounts the caller
 * asks for. readStereo() folds frames from the block and calls refill() only when the block is
 * used up, so the reader usually stands ahead of the frames handed out. seek() therefore empties
 * the block before it moves the reader.
 */
#include "media/wave/WaveStereoStream.h"

#include "media/wave/FullScale.h"
#include "media/wave/WaveFileReader.h"

#include <algorithm>

namespace quavero::media {

// reader_ is declared first, so it is set before the other members ask it for channels;
// blockFrames_ likewise comes before block_, which it sizes.
WaveStereoStream::WaveStereoStream(std::unique_ptr<WaveFileReader> reader)
    : reader_(std::move(reader)), downmix_(reader_->speakerPositions()),
      blockFrames_(std::max(blockSamples / reader_->channelCount(), 1)),
      block_(static_cast<std::size_t>(blockFrames_) *
             static_cast<std::size_t>(reader_->channelCount())) {}

WaveStereoStream::~WaveStereoStream() = default;

std::int64_t WaveStereoStream::frameCount() const {
    return reader_->frameCount();
}

int WaveStereoStream::sampleRate() const {
    return reader_->sampleRate();
}

bool WaveStereoStream::refill() {
    blockRead_ = 0;
    blockFill_ = reader_->readFrames(block_.data(), blockFrames_);
    if (reader_->holdsFloatSamples()) {
        clampToFullScale(block_.data(), static_cast<std::size_t>(blockFill_) *
                                            static_cast<std::size_t>(reader_->channelCount()));
    }
    return blockFill_ > 0;
}

int WaveStereoStream::readStereo(float* out, int frames) {
    const std::size_t channels = static_cast<std::size_t>(reader_->channelCount());
    int done = 0;
    while (done < frames) {
        // Both counters are 0 at the start and after seek(), so the first pass decodes.
        if (blockRead_ == blockFill_ && !refill()) {
            break;
        }
        const int count = std::min(frames - done, blockFill_ - blockRead_);
        downmix_.fold(block_.data() + static_cast<std::size_t>(blockRead_) * channels,
                      out + static_cast<std::size_t>(done) * 2, count);
        blockRead_ += count;
        done += count;
    }
    return done;
}

bool WaveStereoStream::seek(std::int64_t frame) {
    blockFill_ = 0;
    blockRead_ = 0;
    return reader_->seek(frame);
}

} // namespace quavero::media
