#include "media/wave/StereoDownmix.h"

#include "media/engine/StereoFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace quavero::media {

namespace {
// -3 dB: a channel that sounds between or around the two speakers is shared by both at equal
// power, and a surround channel comes to its own side at the same level.
constexpr float minus3dB = 0.70710678f;
constexpr float minus6dB = 0.5f;

// Left and right gains of one position, before scaling.
std::pair<float, float> gainsFor(SpeakerPosition position) {
    using P = SpeakerPosition;
    switch (position) {
    case P::frontLeft:
        return {1.0f, 0.0f};
    case P::frontRight:
        return {0.0f, 1.0f};
    case P::frontCenter:
    case P::lowFrequency:
    case P::unknown:
        return {minus3dB, minus3dB};
    case P::backLeft:
    case P::sideLeft:
        return {minus3dB, 0.0f};
    case P::backRight:
    case P::sideRight:
        return {0.0f, minus3dB};
    case P::frontLeftOfCenter:
        // Halfway between left and centre, panned at equal power.
        return {0.92387953f, 0.38268343f};
    case P::frontRightOfCenter:
        return {0.38268343f, 0.92387953f};
    case P::backCenter:
    case P::topCenter:
    case P::topFrontCenter:
        return {minus6dB, minus6dB};
    // The height layer comes in 3 dB below the speaker under it.
    case P::topFrontLeft:
        return {minus3dB, 0.0f};
    case P::topFrontRight:
        return {0.0f, minus3dB};
    case P::topBackLeft:
        return {minus6dB, 0.0f};
    case P::topBackRight:
        return {0.0f, minus6dB};
    case P::topBackCenter:
        return {minus3dB * minus6dB, minus3dB * minus6dB};
    }
    return {minus3dB, minus3dB};
}
} // namespace

StereoDownmix::StereoDownmix(const std::vector<SpeakerPosition>& positions)
    : channelCount_(static_cast<int>(positions.size())), kind_(Kind::general) {
    using P = SpeakerPosition;
    if (channelCount_ == 1) {
        kind_ = Kind::mono;
        return;
    }
    if (channelCount_ == 2 && positions[0] == P::frontLeft && positions[1] == P::frontRight) {
        kind_ = Kind::leftRight;
        return;
    }
    float leftSum = 0;
    float rightSum = 0;
    for (SpeakerPosition position : positions) {
        const auto [left, right] = gainsFor(position);
        leftGains_.push_back(left);
        rightGains_.push_back(right);
        leftSum += left;
        rightSum += right;
    }
    // Every channel at full scale with the same sign is the loudest any frame can be: scaled so
    // that it just reaches full scale on the louder side, no frame can clip. Nothing is made
    // louder than its gain.
    const float loudest = std::max(leftSum, rightSum);
    if (loudest > 1.0f) {
        for (int channel = 0; channel < channelCount_; ++channel) {
            leftGains_[static_cast<std::size_t>(channel)] /= loudest;
            rightGains_[static_cast<std::size_t>(channel)] /= loudest;
        }
    }
}

std::vector<SpeakerPosition> StereoDownmix::standardLayout(int channelCount) {
    using P = SpeakerPosition;
    std::vector<SpeakerPosition> layout;
    switch (channelCount) {
    case 1:
        layout = {P::frontCenter};
        break;
    case 2:
        layout = {P::frontLeft, P::frontRight};
        break;
    case 3:
        layout = {P::frontLeft, P::frontRight, P::frontCenter};
        break;
    case 4:
        layout = {P::frontLeft, P::frontRight, P::backLeft, P::backRight};
        break;
    case 5:
        layout = {P::frontLeft, P::frontRight, P::frontCenter, P::backLeft, P::backRight};
        break;
    case 6:
        layout = {P::frontLeft,    P::frontRight, P::frontCenter,
                  P::lowFrequency, P::backLeft,   P::backRight};
        break;
    case 7:
        layout = {P::frontLeft,  P::frontRight, P::frontCenter, P::lowFrequency,
                  P::backCenter, P::sideLeft,   P::sideRight};
        break;
    default:
        layout = {P::frontLeft, P::frontRight, P::frontCenter, P::lowFrequency,
                  P::backLeft,  P::backRight,  P::sideLeft,    P::sideRight};
        break;
    }
    layout.resize(static_cast<std::size_t>(std::max(channelCount, 0)), P::unknown);
    return layout;
}

void StereoDownmix::fold(const float* in, float* out, int frames) const {
    const StereoFrames output(out, frames);
    switch (kind_) {
    case Kind::mono:
        // Backwards, so that the buffer may be shared: frame i is read before it is overwritten.
        for (int i = frames - 1; i >= 0; --i) {
            const float sample = in[i];
            output.left(i) = sample;
            output.right(i) = sample;
        }
        return;
    case Kind::leftRight:
        if (in != out) {
            copyFrames(ConstStereoFrames(in, frames), output);
        }
        return;
    case Kind::general:
        break;
    }
    const std::size_t channels = static_cast<std::size_t>(channelCount_);
    for (int i = 0; i < frames; ++i) {
        const float* frame = in + static_cast<std::size_t>(i) * channels;
        float left = 0;
        float right = 0;
        for (std::size_t channel = 0; channel < channels; ++channel) {
            left += leftGains_[channel] * frame[channel];
            right += rightGains_[channel] * frame[channel];
        }
        output.left(i) = left;
        output.right(i) = right;
    }
}

} // namespace quavero::media
