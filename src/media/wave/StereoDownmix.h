#pragma once

#include "media/wave/SpeakerPosition.h"

#include <vector>

namespace quavero::media {

// Folds the channels of a file into stereo, so that a file with more than two channels keeps all
// its sound. Each channel goes to the left and the right at the usual downmix gains for its
// position (centre, low frequencies and back centre to both sides, the others to their own side);
// the gains are then scaled down so that even every channel at full scale at once cannot clip.
// Mono goes to both sides unchanged, and a left-right pair passes through untouched.
class StereoDownmix {
public:
    // One position per channel.
    explicit StereoDownmix(const std::vector<SpeakerPosition>& positions);

    // The positions of a file that names none: the layouts that are written for these counts
    // (3: front left, right and centre; 4: quadraphonic; 5: 5.0; 6: 5.1; 7: 6.1; 8: 7.1).
    // Channels beyond the eighth have no position.
    static std::vector<SpeakerPosition> standardLayout(int channelCount);

    // Folds frames frames of interleaved samples, each frame one sample for each of the positions,
    // into interleaved stereo. in and out may be the same buffer when the file has one or two
    // channels.
    void fold(const float* in, float* out, int frames) const;

private:
    enum class Kind { mono, leftRight, general };

    int channelCount_;
    Kind kind_;
    std::vector<float> leftGains_;
    std::vector<float> rightGains_;
};

} // namespace quavero::media
