#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace quavero::media {

// A run of interleaved stereo float frames (left, right, left, ...), addressed in frames, so
// that no caller turns frames into samples by hand: `frames.from(done)` is where frame `done`
// begins. It owns nothing.
template <typename Sample> class BasicStereoFrames {
    static_assert(std::is_same_v<std::remove_const_t<Sample>, float>);

public:
    static constexpr std::size_t channels = 2;

    BasicStereoFrames(Sample* samples, int frames) : samples_(samples), frames_(frames) {
        assert(frames >= 0);
    }
    // A view of writable frames reads as a view of constant ones.
    template <typename Other>
    requires std::is_same_v<Sample, const Other> BasicStereoFrames(BasicStereoFrames<Other> frames)
        : samples_(frames.data()), frames_(frames.size()) {}

    Sample* data() const { return samples_; }
    int size() const { return frames_; }
    std::size_t sampleCount() const { return static_cast<std::size_t>(frames_) * channels; }
    Sample* begin() const { return samples_; }
    Sample* end() const { return samples_ + sampleCount(); }

    // The frames from `first` on, and the first `count` frames.
    BasicStereoFrames from(int first) const {
        assert(first >= 0 && first <= frames_);
        return {samples_ + static_cast<std::size_t>(first) * channels, frames_ - first};
    }
    BasicStereoFrames first(int count) const {
        assert(count >= 0 && count <= frames_);
        return {samples_, count};
    }

    Sample& left(int frame) const { return samples_[static_cast<std::size_t>(frame) * channels]; }
    Sample& right(int frame) const {
        return samples_[static_cast<std::size_t>(frame) * channels + 1];
    }

    void silence() const requires(!std::is_const_v<Sample>) { std::fill(begin(), end(), 0.0f); }

private:
    Sample* samples_;
    int frames_;
};

using StereoFrames = BasicStereoFrames<float>;
using ConstStereoFrames = BasicStereoFrames<const float>;

// Copies the frames of `from` to the start of `to`, which must hold at least as many.
inline void copyFrames(ConstStereoFrames from, StereoFrames to) {
    assert(from.size() <= to.size());
    std::memcpy(to.data(), from.data(), from.sampleCount() * sizeof(float));
}

} // namespace quavero::media
