#pragma once

namespace quavero::media {

// Where a resampler takes its input from: interleaved stereo float frames, read in order.
class StereoFrameInput {
public:
    virtual ~StereoFrameInput() = default;

    // Reads up to frames frames into out; returns how many were read, fewer only at the end of
    // the data.
    virtual int readStereo(float* out, int frames) = 0;
};

} // namespace quavero::media
