#include "media/wave/WaveSource.h"

#include "media/engine/AudioOutput.h"
#include "media/wave/StereoResampler.h"
#include "media/wave/WaveFileReader.h"

#include <cstring>

namespace quavero::media {

std::shared_ptr<WaveSource> WaveSource::open(AudioOutput& output,
                                             const std::filesystem::path& path) {
    std::unique_ptr<WaveFileReader> reader = WaveFileReader::open(path);
    std::int64_t length = reader->frameCount();
    if (reader->sampleRate() != output.sampleRate()) {
        length = StereoResampler(reader->sampleRate(), output.sampleRate(), reader->frameCount())
                     .outputLengthFor(reader->frameCount());
    }
    return std::shared_ptr<WaveSource>(new WaveSource(output, std::move(reader), length));
}

WaveSource::WaveSource(AudioOutput& output, std::unique_ptr<WaveFileReader> reader,
                       std::int64_t lengthFrames)
    : PlaybackSource(output, lengthFrames), reader_(std::move(reader)) {
    if (reader_->sampleRate() != output.sampleRate()) {
        resampler_ = std::make_unique<StereoResampler>(reader_->sampleRate(), output.sampleRate(),
                                                       reader_->frameCount());
        resampler_->restartAt(0);
    }
}

WaveSource::~WaveSource() = default;

void WaveSource::renderContent(float* out, int frames) {
    if (resampler_) {
        resampler_->produce(out, frames, [this](float* target, int count) {
            return reader_->readStereo(target, count);
        });
        return;
    }
    const int got = reader_->readStereo(out, frames);
    // Data that ends before the length the header gave plays on as silence.
    if (got < frames) {
        std::memset(out + got * 2, 0, sizeof(float) * 2 * static_cast<std::size_t>(frames - got));
    }
}

SeekResult WaveSource::moveContentTo(std::int64_t frame) {
    const std::int64_t inputFrame = resampler_ ? resampler_->inputStartFor(frame) : frame;
    const bool moved = reader_->seek(inputFrame);
    if (resampler_) {
        resampler_->restartAt(frame);
    }
    return moved ? SeekResult::reached : SeekResult::failed;
}

} // namespace quavero::media
