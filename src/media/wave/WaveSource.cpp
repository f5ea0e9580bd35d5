#include "media/wave/WaveSource.h"

#include "media/engine/AudioOutput.h"
#include "media/wave/FullScale.h"
#include "media/wave/StereoResampler.h"
#include "media/wave/WaveFileReader.h"
#include "media/wave/WaveStereoStream.h"

#include <cstring>

namespace quavero::media {

std::shared_ptr<WaveSource> WaveSource::open(AudioOutput& output,
                                             const std::filesystem::path& path) {
    auto stream = std::make_unique<WaveStereoStream>(WaveFileReader::open(path));
    std::int64_t length = stream->frameCount();
    std::unique_ptr<StereoResampler> resampler;
    if (stream->sampleRate() != output.sampleRate()) {
        resampler = std::make_unique<StereoResampler>(
            StereoResampler::Rates{.input = stream->sampleRate(), .output = output.sampleRate()},
            stream->frameCount(), *stream);
        length = resampler->outputLength();
    }
    return std::shared_ptr<WaveSource>(
        new WaveSource(output, std::move(stream), std::move(resampler), length));
}

WaveSource::WaveSource(AudioOutput& output, std::unique_ptr<WaveStereoStream> stream,
                       std::unique_ptr<StereoResampler> resampler, std::int64_t lengthFrames)
    : PlaybackSource(output, lengthFrames), stream_(std::move(stream)),
      resampler_(std::move(resampler)) {}

WaveSource::~WaveSource() = default;

void WaveSource::renderContent(float* out, int frames) {
    if (resampler_) {
        resampler_->produce(out, frames);
    } else {
        const int got = stream_->readStereo(out, frames);
        // Data that ends before the length the header gave plays on as silence.
        std::memset(out + static_cast<std::size_t>(got) * 2, 0,
                    sizeof(float) * 2 * static_cast<std::size_t>(frames - got));
    }
    // The stream is within full scale already, but the filter rings past it on the edges of
    // loud sounds, and a downmix's sums may round just past it.
    clampToFullScale(out, static_cast<std::size_t>(frames) * 2);
}

SeekResult WaveSource::moveContentTo(std::int64_t frame) {
    const std::int64_t inputFrame = resampler_ ? resampler_->inputStartFor(frame) : frame;
    const bool moved = stream_->seek(inputFrame);
    if (resampler_) {
        resampler_->restartAt(frame);
    }
    return moved ? SeekResult::reached : SeekResult::failed;
}

} // namespace quavero::media
