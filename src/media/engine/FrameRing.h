#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace quavero::media {

// A single-producer single-consumer ring of interleaved stereo float frames between the render
// thread (producer) and the audio callback (consumer). Both sides only copy and update atomics:
// the consumer side never allocates, locks or waits. Indices run on for ever (64 bits), so the
// played index doubles as the output's clock.
class FrameRing {
public:
    explicit FrameRing(int capacityFrames); // rounded up to a power of two

    int capacityFrames() const { return static_cast<int>(mask_ + 1); }

    // Producer side.
    int freeFrames() const;
    int write(const float* frames, int count); // writes at most freeFrames(); returns how many
    std::int64_t writeIndex() const { return writeIndex_.load(std::memory_order_relaxed); }
    // Everything written so far is skipped by the consumer instead of played.
    void discardQueued();

    // Consumer side: copies up to count frames and returns how many it copied.
    int read(float* out, int count);

    // Any thread: frames below this index have been read (or skipped).
    std::int64_t readIndex() const { return readIndex_.load(std::memory_order_acquire); }

private:
    std::vector<float> samples_;
    std::int64_t mask_;
    alignas(64) std::atomic<std::int64_t> writeIndex_{0};
    alignas(64) std::atomic<std::int64_t> readIndex_{0};
    alignas(64) std::atomic<std::int64_t> discardUntil_{0};
};

} // namespace quavero::media
