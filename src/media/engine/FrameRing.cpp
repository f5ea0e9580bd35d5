#include "media/engine/FrameRing.h"

#include "media/engine/StereoFrames.h"

#include <algorithm>

namespace quavero::media {

namespace {
std::int64_t roundUpToPowerOfTwo(int value) {
    std::int64_t result = 1;
    while (result < value) {
        result <<= 1;
    }
    return result;
}
} // namespace

FrameRing::FrameRing(int capacityFrames)
    : samples_(static_cast<std::size_t>(roundUpToPowerOfTwo(std::max(capacityFrames, 2))) *
               StereoFrames::channels),
      mask_(roundUpToPowerOfTwo(std::max(capacityFrames, 2)) - 1) {}

int FrameRing::freeFrames() const {
    const std::int64_t queued =
        writeIndex_.load(std::memory_order_relaxed) - readIndex_.load(std::memory_order_acquire);
    return static_cast<int>(mask_ + 1 - queued);
}

int FrameRing::write(const float* frames, int count) {
    const int writable = std::min(count, freeFrames());
    const ConstStereoFrames input(frames, writable);
    const StereoFrames slots(samples_.data(), capacityFrames());
    const std::int64_t start = writeIndex_.load(std::memory_order_relaxed);
    for (int done = 0; done < writable;) {
        const int slot = static_cast<int>((start + done) & mask_);
        const int run = std::min(writable - done, capacityFrames() - slot);
        copyFrames(input.from(done).first(run), slots.from(slot));
        done += run;
    }
    writeIndex_.store(start + writable, std::memory_order_release);
    return writable;
}

void FrameRing::discardQueued() {
    discardUntil_.store(writeIndex_.load(std::memory_order_relaxed), std::memory_order_release);
}

int FrameRing::read(float* out, int count) {
    const std::int64_t written = writeIndex_.load(std::memory_order_acquire);
    std::int64_t start = readIndex_.load(std::memory_order_relaxed);
    // A discard moves the read index over frames that were queued when it was asked for.
    start = std::max(start, std::min(discardUntil_.load(std::memory_order_acquire), written));
    const int readable = static_cast<int>(std::min<std::int64_t>(count, written - start));
    const StereoFrames output(out, readable);
    const ConstStereoFrames slots(samples_.data(), capacityFrames());
    for (int done = 0; done < readable;) {
        const int slot = static_cast<int>((start + done) & mask_);
        const int run = std::min(readable - done, capacityFrames() - slot);
        copyFrames(slots.from(slot).first(run), output.from(done));
        done += run;
    }
    readIndex_.store(start + readable, std::memory_order_release);
    return readable;
}

} // namespace quavero::media
