#pragma once

#include "media/engine/PlaybackSource.h"

#include <filesystem>
#include <memory>

namespace quavero::media {

class StereoResampler;
class WaveStereoStream;

// Plays a wave file: streamed from disk on the render side, folded into stereo, converted to the
// output's rate when the file's differs, and never beyond full scale.
class WaveSource : public PlaybackSource {
public:
    // Raises OpenFailure when the file cannot be played.
    static std::shared_ptr<WaveSource> open(AudioOutput& output, const std::filesystem::path& path);
    ~WaveSource() override;

protected:
    void renderContent(float* out, int frames) override;
    SeekResult moveContentTo(std::int64_t frame) override;
    void cutSound() override {}

private:
    WaveSource(AudioOutput& output, std::unique_ptr<WaveStereoStream> stream,
               std::unique_ptr<StereoResampler> resampler, std::int64_t lengthFrames);

    std::unique_ptr<WaveStereoStream> stream_;
    std::unique_ptr<StereoResampler> resampler_; // null when the rates agree
};

} // namespace quavero::media
