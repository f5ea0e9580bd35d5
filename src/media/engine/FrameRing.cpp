#include "media/engine/FrameRing.h"

#include <algorithm>
#include <cstring>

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
    : samples_(static_cast<std::size_t>(roundUpToPowerOfTwo(std::max(capacityFrames, 2))) * 2),
      mask_(roundUpToPowerOfTwo(std::max(capacityFrames, 2)) - 1) {}

int FrameRing::freeFrames() const {
    const std::int64_t queued =
        writeIndex_.load(std::memory_order_relaxed) - readIndex_.load(std::memory_order_acquire);
    return static_cast<int>(mask_ + 1 - queued);
}

int FrameRing::write(const float* frames, int count) {
    const int writable = std::min(count, freeFrames());
    const std::int64_t start = writeIndex_.load(std::memory_order_relaxed);
    for (int done = 0; done < writable;) {
        const std::int64_t slot = (start + done) & mask_;
        const int run = static_cast<int>(std::min<std::int64_t>(writable - done, mask_ + 1 - slot));
        std::memcpy(&samples_[static_cast<std::size_t>(slot) * 2], frames + done * 2,
                    sizeof(float) * 2 * static_cast<std::size_t>(run));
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
    for (int done = 0; done < readable;) {
        const std::int64_t slot = (start + done) & mask_;
        const int run = static_cast<int>(std::min<std::int64_t>(readable - done, mask_ + 1 - slot));
        std::memcpy(out + done * 2, &samples_[static_cast<std::size_t>(slot) * 2],
                    sizeof(float) * 2 * static_cast<std::size_t>(run));
        done += run;
    }
    readIndex_.store(start + readable, std::memory_order_release);
    return readable;
}

} // namespace quavero::media
