#pragma once

#include "media/engine/StereoFrames.h"

#include <cstdint>
#include <vector>

namespace quavero::media {

// A look-ahead peak limiter for interleaved stereo frames, so that a file piling up loud voices
// never goes past its ceiling, without the distortion of bending each sample.
//
// Each frame's output is the input of lookAheadFrames() earlier, times a gain that has already
// come down, in a straight ramp over the look-ahead, to what the loudest frame in reach needs,
// and that rises back slowly afterwards. Where no frame needs a lower gain the gain is exactly
// 1: the output is then the input, delayed, to the bit. Both channels share the gain, so the
// stereo image stays.
//
// Threads. The render side's own, like the synthesizer it follows.
class PeakLimiter {
public:
    // -1 dBFS: room for the output's own conversions and for peaks between samples.
    static constexpr float ceiling = 0.891250938f;

    explicit PeakLimiter(int sampleRate);

    int lookAheadFrames() const { return lookAhead_; }

    // Takes the input frames and gives as many output frames, each the input of
    // lookAheadFrames() frames before. in and out are the same size and do not overlap.
    void process(ConstStereoFrames in, StereoFrames out);
    // A bypassed limiter still delays, and still counts the frames it would turn down, but
    // hands every frame out as it came in.
    void setBypassed(bool bypassed) { bypassed_ = bypassed; }

    // Forgets everything: the frames in the delay are silence again and the gain is 1.
    void reset();
    // Whether the frames still in the delay are all silence (below about -100 dB).
    bool delayIsSilent() const { return framesSinceSound_ > lookAhead_; }

    // Output frames so far, and how many of them the limiter turned down; kept across reset().
    std::int64_t framesOut() const { return framesOut_; }
    std::int64_t framesReduced() const { return framesReduced_; }

private:
    struct Candidate {
        std::int64_t frame;
        float gain;
    };

    float neededGain(float left, float right) const;
    // From frame `first` on, the frames that need no lower gain while none in reach does and
    // the gain is 1; returns the first frame not taken.
    int passQuietFrames(ConstStereoFrames in, StereoFrames out, int first);

    int lookAhead_;
    float release_;                  // the share of the way back to 1 the gain goes each frame
    std::vector<float> delay_;       // lookAhead_ frames, a ring
    std::vector<float> neededGains_; // the last lookAhead_ + 1 window minima, a ring
    std::vector<Candidate> minimum_; // a ring used as a deque of rising gains
    std::size_t minimumHead_ = 0;
    std::size_t minimumSize_ = 0;
    std::int64_t frame_ = 0;     // input frames taken since reset()
    std::size_t windowSlot_ = 0; // frame_ % (lookAhead_ + 1): its place in neededGains_
    std::size_t delaySlot_ = 0;  // frame_ % lookAhead_: its place in delay_
    double windowSum_ = 0;       // of neededGains_
    int windowBelowOne_ = 0;     // how many entries of neededGains_ are below 1
    double gain_ = 1; // double: the last steps of the release are below a float's resolution
    bool bypassed_ = false;
    int framesSinceSound_ = 0;
    std::int64_t framesOut_ = 0;
    std::int64_t framesReduced_ = 0;
};

} // namespace quavero::media
