#pragma once

namespace quavero::media {

// Where a channel of a wave file is meant to sound: the speaker positions of the
// WAVE_FORMAT_EXTENSIBLE channel mask, in the order of its bits, and `unknown` for a channel
// that names no position.
enum class SpeakerPosition {
    unknown,
    frontLeft,
    frontRight,
    frontCenter,
    lowFrequency,
    backLeft,
    backRight,
    frontLeftOfCenter,
    frontRightOfCenter,
    backCenter,
    sideLeft,
    sideRight,
    topCenter,
    topFrontLeft,
    topFrontCenter,
    topFrontRight,
    topBackLeft,
    topBackCenter,
    topBackRight,
};

} // namespace quavero::media
