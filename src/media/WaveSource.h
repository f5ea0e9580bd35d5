#pragma once

#include "media/PlaybackSource.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace quavero::media {

class WaveFileReader;
class StereoResampler;

// Plays a wave file: streamed from disk on the render side, converted to the output's rate
// when the file's differs.
class WaveSource : public PlaybackSource {
public:
    // Raises EMCIDeviceError when the file cannot be played.
    static std::shared_ptr<WaveSource> open(AudioOutput& output, const QString& path);
    ~WaveSource() override;

    int fileSampleRate() const;
    // True when the last seek could not be carried out (the file could not be reopened).
    bool seekFailed() const { return seekFailed_; }

protected:
    void renderContent(float* out, int frames) override;
    void moveContentTo(std::int64_t frame) override;
    void cutSound() override {}

private:
    WaveSource(AudioOutput& output, std::unique_ptr<WaveFileReader> reader,
               std::int64_t lengthFrames);

    std::unique_ptr<WaveFileReader> reader_;
    std::unique_ptr<StereoResampler> resampler_; // null when the rates agree
    bool seekFailed_ = false;
};

} // namespace quavero::media
