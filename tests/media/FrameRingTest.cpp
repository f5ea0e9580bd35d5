/*
 * Checks the ring that carries interleaved stereo frames from a writer to a reader. One test runs
 * the two on separate threads and compares a long counted sequence, so a lost, repeated or swapped
 * frame shows up as a wrong value. The table-driven test runs on one thread: it queues old frames,
 * cuts them with a fade, writes new ones and compares each frame read with worked gains. The last
 * test checks the rounded capacity and how writes and reads change the free space.
 */
#include "media/engine/FrameRing.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using quavero::media::FrameRing;

// A producer thread writes a counting sequence in uneven pieces while the consumer reads in
// other uneven pieces: every frame must arrive once, in order, with both channels intact.
TEST(FrameRingTest, ProducerThreadAndConsumerKeepTheSequence) {
    // Far smaller than the sequence, so the ring fills and wraps many times and both threads meet
    // the full and the empty case.
    FrameRing ring(1024);
    constexpr std::int64_t total = 2'000'000;
    std::thread producer([&] {
        std::vector<float> block(2 * 320);
        std::int64_t next = 0;
        int size = 1;
        while (next < total) {
            const int count = static_cast<int>(std::min<std::int64_t>(size, total - next));
            for (int i = 0; i < count; ++i) {
                // The remainder keeps each value a whole number that a float holds exactly, so the
                // reader can compare with equality. The right channel is the negative, which
                // exposes swapped channels.
                block[2 * i] = static_cast<float>((next + i) % 65536);
                block[2 * i + 1] = -static_cast<float>((next + i) % 65536);
            }
            int written = 0;
            while (written < count) {
                // A full ring takes only part of a piece, so the rest is offered again from the
                // first frame not yet taken.
                written += ring.write(block.data() + 2 * written, count - written);
                if (written < count) {
                    std::this_thread::yield();
                }
            }
            next += count;
            // Sizes run from 7 to at most 305 frames after the first, within the 320 the block
            // holds.
            size = size % 299 + 7;
        }
    });
    std::vector<float> out(2 * 520);
    std::int64_t expected = 0;
    int size = 3;
    bool inOrder = true;
    while (expected < total && inOrder) {
        const int got = ring.read(out.data(), size);
        for (int i = 0; i < got; ++i) {
            const float value = static_cast<float>((expected + i) % 65536);
            if (out[2 * i] != value || out[2 * i + 1] != -value) {
                inOrder = false;
                ADD_FAILURE() << "frame " << expected + i << " arrived as " << out[2 * i];
                break;
            }
        }
        expected += got;
        // At most 510 + 5 = 515 frames, within the 520 that out holds.
        size = size % 511 + 5;
        if (got == 0) {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_EQ(expected, total);
    EXPECT_EQ(ring.readIndex(), total);
}

struct FadeCase {
    const char* what;
    int queued;               // frames of 1.0 written before the cut
    int fade;                 // the cut's fade
    std::vector<int> reads;   // the consumer's reads, in frames
    // The index is into reads, so 0 means right after the first read.
    int secondCutAfterRead;   // -1: none; else a second cut (fade 4) after that read
    std::vector<float> heard; // the left channel of everything read
};

// The consumer fades what it reads next, then goes on with what was written after the cut (2.0).
TEST(FrameRingTest, ACutFadesWhatIsQueuedAndGoesOnWithWhatComesAfter) {
    // A fade of 4 gives gains 1, 0.75, 0.5 and 0.25, and old frames beyond it are dropped. In the
    // last case two frames are read, leaving the gain at 0.5; the second cut falls from there over
    // 4 frames in steps of 0.125, and the first cut's unread 2.0 frames are dropped too.
    const std::vector<FadeCase> cases = {
        {"the fade, then the new frames", 8, 4, {8}, -1, {1, 0.75f, 0.5f, 0.25f, 2, 2, 2, 2}},
        {"a fade split over two reads", 8, 4, {2, 6}, -1, {1, 0.75f, 0.5f, 0.25f, 2, 2, 2, 2}},
        {"fewer queued than the fade", 2, 4, {6}, -1, {1, 0.75f, 2, 2, 2, 2}},
        {"nothing queued", 0, 4, {3}, -1, {2, 2, 2}},
        {"a second cut goes on from the gain reached",
         8,
         4,
         {2, 6},
         0,
         {1, 0.75f, 0.5f * 1.0f, 0.375f, 0.25f, 0.125f, 2, 2}},
    };
    for (const FadeCase& testCase : cases) {
        FrameRing ring(64);
        const std::vector<float> old(static_cast<std::size_t>(testCase.queued) * 2, 1.0f);
        ring.write(old.data(), testCase.queued);
        ring.fadeOutQueued(testCase.fade);
        const std::vector<float> later(2 * 16, 2.0f);
        ring.write(later.data(), 16);
        std::vector<float> heard;
        for (std::size_t i = 0; i < testCase.reads.size(); ++i) {
            // No expected value is negative, so a frame counted as read but never filled in stands
            // out as -1.
            std::vector<float> out(static_cast<std::size_t>(testCase.reads[i]) * 2, -1.0f);
            const int got = ring.read(out.data(), testCase.reads[i]);
            for (int frame = 0; frame < got; ++frame) {
                heard.push_back(out[static_cast<std::size_t>(frame) * 2]);
                EXPECT_EQ(out[static_cast<std::size_t>(frame) * 2],
                          out[static_cast<std::size_t>(frame) * 2 + 1])
                    << testCase.what;
            }
            if (static_cast<int>(i) == testCase.secondCutAfterRead) {
                ring.fadeOutQueued(4);
                ring.write(later.data(), 4);
            }
        }
        // Stops the test on a length mismatch, since the loop below indexes both vectors by the
        // same i.
        ASSERT_EQ(heard.size(), testCase.heard.size()) << testCase.what;
        for (std::size_t i = 0; i < heard.size(); ++i) {
            EXPECT_FLOAT_EQ(heard[i], testCase.heard[i]) << testCase.what << ", frame " << i;
        }
    }
}

// Of 200 frames offered to an empty ring 128 are taken, and reading 50 makes exactly 50 free
// again.
TEST(FrameRingTest, NeverWritesMoreThanItHolds) {
    FrameRing ring(100); // rounded up to 128
    EXPECT_EQ(ring.capacityFrames(), 128);
    std::vector<float> frames(2 * 200, 0.5f);
    EXPECT_EQ(ring.write(frames.data(), 200), 128);
    EXPECT_EQ(ring.freeFrames(), 0);
    std::vector<float> out(2 * 50);
    EXPECT_EQ(ring.read(out.data(), 50), 50);
    EXPECT_EQ(ring.freeFrames(), 50);
}
