#include "media/wave/StereoResampler.h"

#include <algorithm>
#include <cstring>

namespace quavero::media {

namespace {
constexpr std::int64_t windowCapacity = 2048;
constexpr std::int64_t readFrames = 1024;
} // namespace

StereoResampler::StereoResampler(int inputRate, int outputRate, std::int64_t inputFrameCount)
    : inputRate_(inputRate), outputRate_(outputRate), inputFrameCount_(inputFrameCount),
      window_(static_cast<std::size_t>(windowCapacity) * 2) {}

std::int64_t StereoResampler::outputLengthFor(std::int64_t inputFrames) const {
    return (inputFrames * outputRate_ + inputRate_ - 1) / inputRate_;
}

std::int64_t StereoResampler::inputStartFor(std::int64_t outputFrame) const {
    // One frame of history before the interpolation point.
    return std::max<std::int64_t>(outputFrame * inputRate_ / outputRate_ - 1, 0);
}

void StereoResampler::restartAt(std::int64_t outputFrame) {
    nextOutputFrame_ = outputFrame;
    windowStart_ = inputStartFor(outputFrame);
    windowFrames_ = 0;
    inputRead_ = windowStart_;
}

float StereoResampler::sampleAt(std::int64_t inputFrame, int channel) const {
    // The edges repeat the first and last frame; the window always covers what is asked.
    inputFrame =
        std::clamp<std::int64_t>(inputFrame, windowStart_, windowStart_ + windowFrames_ - 1);
    return window_[static_cast<std::size_t>((inputFrame - windowStart_) * 2 + channel)];
}

void StereoResampler::ensureWindowCovers(std::int64_t first, std::int64_t last,
                                         const InputReader& read) {
    first = std::clamp<std::int64_t>(first, 0, std::max<std::int64_t>(inputFrameCount_ - 1, 0));
    last = std::clamp<std::int64_t>(last, 0, std::max<std::int64_t>(inputFrameCount_ - 1, 0));
    while (windowStart_ + windowFrames_ <= last && inputRead_ < inputFrameCount_) {
        // Drop what lies before first, then append a read. With a high input rate the whole
        // window may go, and the next pass drops what was read short of first.
        const std::int64_t drop = std::clamp<std::int64_t>(first - windowStart_, 0, windowFrames_);
        if (drop > 0) {
            std::memmove(window_.data(), window_.data() + drop * 2,
                         sizeof(float) * 2 * static_cast<std::size_t>(windowFrames_ - drop));
            windowStart_ += drop;
            windowFrames_ -= drop;
        }
        const std::int64_t room = std::min(windowCapacity - windowFrames_, readFrames);
        float* target = window_.data() + windowFrames_ * 2;
        const std::int64_t wanted = std::min(room, inputFrameCount_ - inputRead_);
        int got = read(target, static_cast<int>(wanted));
        if (got < wanted) {
            // A damaged file ends early: the rest is silence, so playing goes on to the length.
            std::memset(target + got * 2, 0,
                        sizeof(float) * 2 * static_cast<std::size_t>(wanted - got));
            got = static_cast<int>(wanted);
        }
        windowFrames_ += got;
        inputRead_ += got;
    }
}

void StereoResampler::produce(float* out, int frames, const InputReader& read) {
    for (int i = 0; i < frames; ++i) {
        const std::int64_t numerator = nextOutputFrame_ * inputRate_;
        const std::int64_t base = numerator / outputRate_;
        const float t =
            static_cast<float>(numerator % outputRate_) / static_cast<float>(outputRate_);
        if (base >= inputFrameCount_ || inputFrameCount_ == 0) {
            out[2 * i] = out[2 * i + 1] = 0.0f;
        } else {
            ensureWindowCovers(base - 1, base + 2, read);
            for (int channel = 0; channel < 2; ++channel) {
                const float p0 = sampleAt(base - 1, channel);
                const float p1 = sampleAt(base, channel);
                const float p2 = sampleAt(base + 1, channel);
                const float p3 = sampleAt(base + 2, channel);
                // Catmull-Rom: passes through the samples, continuous slope.
                const float a = -0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3;
                const float b = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
                const float c = -0.5f * p0 + 0.5f * p2;
                out[2 * i + channel] = ((a * t + b) * t + c) * t + p1;
            }
        }
        ++nextOutputFrame_;
    }
}

} // namespace quavero::media
