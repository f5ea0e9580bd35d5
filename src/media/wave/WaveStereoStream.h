#pragma once

#include "media/wave/StereoDownmix.h"
#include "media/wave/StereoFrameInput.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quavero::media {

class WaveFileReader;

// A wave file as stereo frames within full scale, at the file's rate: libsndfile decodes ahead in
// large blocks (its cost per call outweighs the samples of a small one), float samples beyond
// full scale are clamped, and the channels are folded into stereo.
//
// Threads. Made with its source on the UI thread; from then on only the render side uses it.
// Nothing is allocated after construction.
class WaveStereoStream : public StereoFrameInput {
public:
    explicit WaveStereoStream(std::unique_ptr<WaveFileReader> reader);
    ~WaveStereoStream() override;

    std::int64_t frameCount() const;
    int sampleRate() const;

    // Fewer frames than asked only at the end of the data (where a damaged file may end early).
    int readStereo(float* out, int frames) override;
    // Moves to frame; false when the file could not be reopened to decode forward to it.
    bool seek(std::int64_t frame);

    // Samples decoded at a time, of all channels together (4096 frames of 5.1, 8192 of stereo):
    // a fixed amount of memory whatever the channel count.
    static constexpr int blockSamples = 24576;

private:
    bool refill();

    std::unique_ptr<WaveFileReader> reader_;
    StereoDownmix downmix_;
    int blockFrames_;
    std::vector<float> block_; // blockFrames_ frames of the file's channels
    int blockFill_ = 0;        // frames in block_
    int blockRead_ = 0;        // frames of block_ already handed out
};

} // namespace quavero::media
