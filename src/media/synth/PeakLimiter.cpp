#include "media/synth/PeakLimiter.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace quavero::media {

namespace {
// About 5 ms of look-ahead: the ramp down is that long, short enough to follow a drum hit,
// long enough that it adds no audible distortion. A whole number of synthesizer blocks.
constexpr double lookAheadSeconds = 0.0058;
constexpr int synthBlockFrames = 64;
// The gain comes back with a time constant of 80 ms.
constexpr double releaseSeconds = 0.08;
// Below this a frame counts as silence (-100 dB).
constexpr float silence = 1e-5f;
} // namespace

PeakLimiter::PeakLimiter(int sampleRate)
    : lookAhead_(std::max(synthBlockFrames, static_cast<int>(std::lround(
                                                lookAheadSeconds * sampleRate / synthBlockFrames)) *
                                                synthBlockFrames)),
      release_(static_cast<float>(1.0 - std::exp(-1.0 / (releaseSeconds * sampleRate)))),
      delay_(static_cast<std::size_t>(lookAhead_) * 2),
      neededGains_(static_cast<std::size_t>(lookAhead_) + 1),
      minimum_(static_cast<std::size_t>(lookAhead_) + 1) {
    reset();
}

void PeakLimiter::reset() {
    std::fill(delay_.begin(), delay_.end(), 0.0f);
    std::fill(neededGains_.begin(), neededGains_.end(), 1.0f);
    minimumHead_ = 0;
    minimumSize_ = 0;
    frame_ = 0;
    windowSlot_ = 0;
    delaySlot_ = 0;
    windowSum_ = static_cast<double>(neededGains_.size());
    windowBelowOne_ = 0;
    gain_ = 1.0;
    framesSinceSound_ = lookAhead_ + 1;
}

float PeakLimiter::neededGain(float left, float right) const {
    const float peak = std::max(std::fabs(left), std::fabs(right));
    return peak > ceiling ? ceiling / peak : 1.0f;
}

void PeakLimiter::process(ConstStereoFrames in, StereoFrames out) {
    assert(in.size() == out.size());
    const std::size_t ring = static_cast<std::size_t>(lookAhead_);
    const std::size_t window = ring + 1;
    // The rings wrap by a comparison: a division for each of them would cost as much as
    // the rest of the frame.
    const auto wrapped = [window](std::size_t index) {
        return index >= window ? index - window : index;
    };
    for (int i = 0; i < in.size(); ++i) {
        if (windowBelowOne_ == 0 && gain_ == 1.0) {
            i = passQuietFrames(in, out, i);
            if (i == in.size()) {
                break;
            }
        }
        const float left = in.left(i);
        const float right = in.right(i);
        // The lowest gain any frame of the last lookAhead_ + 1 needs: a deque of candidates
        // whose gains rise from front to back.
        const float needed = neededGain(left, right);
        if (minimumSize_ > 0 &&
            minimum_[minimumHead_].frame <= frame_ - static_cast<std::int64_t>(window)) {
            minimumHead_ = wrapped(minimumHead_ + 1);
            --minimumSize_;
        }
        while (minimumSize_ > 0 &&
               minimum_[wrapped(minimumHead_ + minimumSize_ - 1)].gain >= needed) {
            --minimumSize_;
        }
        minimum_[wrapped(minimumHead_ + minimumSize_)] = {frame_, needed};
        ++minimumSize_;
        const float windowMinimum = minimum_[minimumHead_].gain;
        // The mean of the last lookAhead_ + 1 minima: a straight ramp down that reaches each
        // loud frame's gain by the time that frame leaves the delay, never later.
        const std::size_t slot = windowSlot_;
        windowSlot_ = wrapped(windowSlot_ + 1);
        windowBelowOne_ -= neededGains_[slot] < 1.0f ? 1 : 0;
        windowSum_ += static_cast<double>(windowMinimum) - neededGains_[slot];
        neededGains_[slot] = windowMinimum;
        windowBelowOne_ += windowMinimum < 1.0f ? 1 : 0;
        const float target = windowBelowOne_ == 0
                                 ? 1.0f
                                 : static_cast<float>(windowSum_ / static_cast<double>(window));
        // Down at once (the ramp is in the target), back up slowly.
        if (target <= gain_) {
            gain_ = target;
        } else {
            gain_ += (target - gain_) * release_;
            if (target - gain_ < 1e-5) {
                gain_ = target;
            }
        }
        const std::size_t delayed = delaySlot_ * 2;
        delaySlot_ = delaySlot_ + 1 == ring ? 0 : delaySlot_ + 1;
        float outLeft = delay_[delayed];
        float outRight = delay_[delayed + 1];
        delay_[delayed] = left;
        delay_[delayed + 1] = right;
        if (gain_ < 1.0) {
            ++framesReduced_;
        }
        if (gain_ < 1.0 && !bypassed_) {
            outLeft = static_cast<float>(outLeft * gain_);
            outRight = static_cast<float>(outRight * gain_);
            // Rounding in the running mean must not let a peak through.
            outLeft = std::clamp(outLeft, -ceiling, ceiling);
            outRight = std::clamp(outRight, -ceiling, ceiling);
        }
        out.left(i) = outLeft;
        out.right(i) = outRight;
        ++frame_;
        ++framesOut_;
        framesSinceSound_ = std::max(std::fabs(left), std::fabs(right)) > silence
                                ? 0
                                : std::min(framesSinceSound_ + 1, lookAhead_ + 1);
    }
}

int PeakLimiter::passQuietFrames(ConstStereoFrames in, StereoFrames out, int first) {
    // Most of the time nothing in reach needs a lower gain and the gain is back at 1: then a
    // frame that needs none either only passes through the delay, and the window stays what it
    // is (all its minima 1, the newest frame the only candidate, its sum unchanged).
    int i = first;
    for (; i < in.size(); ++i) {
        const float left = in.left(i);
        const float right = in.right(i);
        const float peak = std::max(std::fabs(left), std::fabs(right));
        if (peak > ceiling) {
            break;
        }
        const std::size_t delayed = delaySlot_ * 2;
        delaySlot_ = delaySlot_ + 1 == static_cast<std::size_t>(lookAhead_) ? 0 : delaySlot_ + 1;
        out.left(i) = delay_[delayed];
        out.right(i) = delay_[delayed + 1];
        delay_[delayed] = left;
        delay_[delayed + 1] = right;
        framesSinceSound_ = peak > silence ? 0 : std::min(framesSinceSound_ + 1, lookAhead_ + 1);
    }
    const int passed = i - first;
    if (passed > 0) {
        frame_ += passed;
        framesOut_ += passed;
        windowSlot_ = (windowSlot_ + static_cast<std::size_t>(passed)) % neededGains_.size();
        minimum_[minimumHead_] = {frame_ - 1, 1.0f};
        minimumSize_ = 1;
    }
    return i;
}

} // namespace quavero::media
