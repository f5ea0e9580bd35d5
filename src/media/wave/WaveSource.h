#pragma once

#include "media/engine/PlaybackSource.h"

#include <filesystem>
#include <memory>

namespace quavero::media {

class StereoResampler;
class WaveStereoStream;

// Plays a wave file: streamed from disk on the render side, folded into stereo, converted to the
// output's rate when the file's differs, and never beyond full scale.
//
// Threads. open() checks the file on the UI thread; after that only the render side reads it.
class WaveSource : public PlaybackSource {
public:
    // Raises OpenFailure when the file cannot be played.
    static std::shared_ptr<WaveSource> open(AudioOutput& output, const std::filesystem::path& path);
    ~WaveSource() override;

protected:
    void renderContent(float* out, int frames) override QUAVERO_REQUIRES(renderSide);
    SeekResult moveContentTo(std::int64_t frame) override QUAVERO_REQUIRES(renderSide);
    void cutSound() override QUAVERO_REQUIRES(renderSide) {}

private:
    WaveSource(AudioOutput& output, std::unique_ptr<WaveStereoStream> stream,
               std::unique_ptr<StereoResampler> resampler, std::int64_t lengthFrames);

    std::unique_ptr<WaveStereoStream> stream_ QUAVERO_GUARDED_BY(renderSide);
    // Null when the rates agree.
    std::unique_ptr<StereoResampler> resampler_ QUAVERO_GUARDED_BY(renderSide);
};

} // namespace quavero::media
