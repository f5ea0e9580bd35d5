/*
 * Passes stereo frames from one writing thread to one reading thread through a buffer addressed by
 * ever-growing indices. write copies first and then publishes its index, and read does the same
 * with its own, so neither side touches a slot the other still uses. A cut travels beside the
 * frames in three atomics, which read looks at once per call and turns into a falling gain
 * followed by a jump.
 */
#include "media/engine/FrameRing.h"

#include "media/engine/StereoFrames.h"

#include <algorithm>
#include <cmath>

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

// A power of two lets mask_ turn an index into a slot with one AND: 1000 requested frames become
// 1024, and index 1030 lands in slot 6.
FrameRing::FrameRing(int capacityFrames)
    : samples_(static_cast<std::size_t>(roundUpToPowerOfTwo(std::max(capacityFrames, 2))) *
               StereoFrames::channels),
      mask_(roundUpToPowerOfTwo(std::max(capacityFrames, 2)) - 1) {}

int FrameRing::freeFrames() const {
    // The acquire pairs with the release store at the end of read: a slot counted as free here has
    // already been copied out.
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
        // A run stops at the buffer's end: with 1024 slots, 100 frames from slot 1000 go as 24,
        // then 76 from slot 0.
        const int run = std::min(writable - done, capacityFrames() - slot);
        copyFrames(input.from(done).first(run), slots.from(slot));
        done += run;
    }
    writeIndex_.store(start + writable, std::memory_order_release);
    return writable;
}

void FrameRing::fadeOutQueued(int fadeFrames) {
    cutResumeIndex_.store(writeIndex_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    // At least 1, because read divides by it.
    cutFadeFrames_.store(std::max(fadeFrames, 1), std::memory_order_relaxed);
    cutSequence_.fetch_add(1, std::memory_order_release);
}

void FrameRing::copyOut(std::int64_t start, StereoFrames output) {
    const ConstStereoFrames slots(samples_.data(), capacityFrames());
    for (int done = 0; done < output.size();) {
        const int slot = static_cast<int>((start + done) & mask_);
        const int piece = std::min(output.size() - done, capacityFrames() - slot);
        copyFrames(slots.from(slot).first(piece), output.from(done));
        if (fading_) {
            for (int frame = done; frame < done + piece; ++frame) {
                output.left(frame) *= fadeGain_;
                output.right(frame) *= fadeGain_;
                fadeGain_ = std::max(fadeGain_ - fadeStep_, 0.0f);
            }
        }
        done += piece;
    }
}

int FrameRing::read(float* out, int count) {
    const StereoFrames output(out, count);
    // The cut first: the frames it resumes with are then among those seen written.
    const std::uint64_t sequence = cutSequence_.load(std::memory_order_acquire);
    const std::int64_t written = writeIndex_.load(std::memory_order_acquire);
    std::int64_t start = readIndex_.load(std::memory_order_relaxed);
    if (sequence != seenCutSequence_) {
        seenCutSequence_ = sequence;
        resumeIndex_ = cutResumeIndex_.load(std::memory_order_relaxed);
        // A cut during a fade goes on from the gain reached, so the sound never jumps.
        if (!fading_) {
            fadeGain_ = 1.0f;
        }
        // Derived from the gain reached: a second cut at gain 0.5 over 100 frames falls by 0.005 a
        // frame.
        fadeStep_ = fadeGain_ / static_cast<float>(cutFadeFrames_.load(std::memory_order_relaxed));
        fading_ = true;
    }
    int copied = 0;
    while (copied < count) {
        if (fading_) {
            // Repeated subtraction may leave a tiny gain instead of zero; rounding then gives 0
            // frames, so run is 0 and the fade ends below.
            const std::int64_t silentIn = // frames until the gain reaches zero
                fadeStep_ > 0.0f ? std::lround(fadeGain_ / fadeStep_) : 0;
            const int run = static_cast<int>(std::min<std::int64_t>(
                {count - copied, resumeIndex_ - start, silentIn, written - start}));
            if (run > 0) {
                copyOut(start, output.from(copied).first(run));
                start += run;
                copied += run;
            }
            if (run <= 0 || fadeGain_ <= 0.0f || start >= resumeIndex_) {
                // Faded out (or nothing of the old sound left): on with what came after the cut.
                fading_ = false;
                // With start at 500, a fade of 400 and a resume index of 2000, frames 500 to 899
                // fade and 900 to 1999 are skipped.
                start = std::max(start, resumeIndex_);
            }
            continue;
        }
        const int run = static_cast<int>(std::min<std::int64_t>(count - copied, written - start));
        if (run <= 0) {
            break;
        }
        copyOut(start, output.from(copied).first(run));
        start += run;
        copied += run;
    }
    // One store hands back copied and skipped frames alike as room for the producer.
    readIndex_.store(start, std::memory_order_release);
    return copied;
}

} // namespace quavero::media
