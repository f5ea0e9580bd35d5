#pragma once

#include "media/engine/StereoFrames.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace quavero::media {

// A single-producer single-consumer ring of interleaved stereo float frames between the render
// thread (producer) and the audio callback (consumer). Both sides only copy and update atomics:
// the consumer side never allocates, locks or waits. Indices run on for ever (64 bits), so the
// read index doubles as the output's clock.
//
// A cut is carried out by the consumer, which alone knows which frame plays next: asked to, it
// fades out the frames it reads next and then skips to the frames written after the request.
class FrameRing {
public:
    explicit FrameRing(int capacityFrames); // rounded up to a power of two

    int capacityFrames() const { return static_cast<int>(mask_ + 1); }

    // Producer side.
    int freeFrames() const;
    int write(const float* frames, int count); // writes at most freeFrames(); returns how many
    std::int64_t writeIndex() const { return writeIndex_.load(std::memory_order_relaxed); }
    // The consumer fades out over the next fadeFrames frames it reads and then goes on with
    // what is written from now on. The fade is made of frames already written: the producer
    // keeps at least fadeFrames of them beyond what the consumer may read before it looks.
    void fadeOutQueued(int fadeFrames);

    // Consumer side: copies up to count frames and returns how many it copied.
    int read(float* out, int count);

    // Any thread: frames below this index have been read (or skipped).
    std::int64_t readIndex() const { return readIndex_.load(std::memory_order_acquire); }
    std::int64_t queuedFrames() const { return writeIndex() - readIndex(); }

private:
    // Consumer side: fills out with the frames from index start on, faded where a fade is on.
    void copyOut(std::int64_t start, StereoFrames out);

    std::vector<float> samples_;
    std::int64_t mask_;
    alignas(64) std::atomic<std::int64_t> writeIndex_{0};
    alignas(64) std::atomic<std::int64_t> readIndex_{0};
    // The latest cut: where the frames after it start and how long its fade is; the sequence
    // number is published last, so the consumer that sees it sees the rest.
    alignas(64) std::atomic<std::int64_t> cutResumeIndex_{0};
    std::atomic<int> cutFadeFrames_{1};
    std::atomic<std::uint64_t> cutSequence_{0};
    // The consumer's own.
    std::uint64_t seenCutSequence_ = 0;
    bool fading_ = false;
    float fadeGain_ = 1.0f;
    float fadeStep_ = 0.0f;
    std::int64_t resumeIndex_ = 0;
};

} // namespace quavero::media
