#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace quavero::media {

// Converts a stream of stereo frames from one rate to another by cubic (Catmull-Rom)
// interpolation. The position is kept as an exact fraction, output frame k lying at input
// frame k * inputRate / outputRate, so a long file never drifts and a seek lands on the same
// samples as playing up to that point.
class StereoResampler {
public:
    // Reads up to frames stereo frames of the input into out and returns how many it read.
    using InputReader = std::function<int(float* out, int frames)>;

    StereoResampler(int inputRate, int outputRate, std::int64_t inputFrameCount);

    // The next output frame is `outputFrame`; the input must then stand at inputStartFor().
    void restartAt(std::int64_t outputFrame);
    std::int64_t inputStartFor(std::int64_t outputFrame) const;

    // Produces frames output frames, reading the input as needed (silence past its end).
    void produce(float* out, int frames, const InputReader& read);

    // Output frames that cover the input.
    std::int64_t outputLengthFor(std::int64_t inputFrames) const;

private:
    float sampleAt(std::int64_t inputFrame, int channel) const;
    void ensureWindowCovers(std::int64_t first, std::int64_t last, const InputReader& read);

    std::int64_t inputRate_;
    std::int64_t outputRate_;
    std::int64_t inputFrameCount_;
    std::int64_t nextOutputFrame_ = 0;

    // A sliding window of the input: frames windowStart_ .. windowStart_ + windowFrames_ - 1.
    std::vector<float> window_;
    std::int64_t windowStart_ = 0;
    std::int64_t windowFrames_ = 0;
    std::int64_t inputRead_ = 0; // the input's position
};

} // namespace quavero::media
