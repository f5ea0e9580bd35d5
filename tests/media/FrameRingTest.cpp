#include "media/engine/FrameRing.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using quavero::media::FrameRing;

// A producer thread writes a counting sequence in uneven pieces while the consumer reads in
// other uneven pieces: every frame must arrive once, in order, with both channels intact.
TEST(FrameRingTest, ProducerThreadAndConsumerKeepTheSequence) {
    FrameRing ring(1024);
    constexpr std::int64_t total = 2'000'000;
    std::thread producer([&] {
        std::vector<float> block(2 * 320);
        std::int64_t next = 0;
        int size = 1;
        while (next < total) {
            const int count = static_cast<int>(std::min<std::int64_t>(size, total - next));
            for (int i = 0; i < count; ++i) {
                block[2 * i] = static_cast<float>((next + i) % 65536);
                block[2 * i + 1] = -static_cast<float>((next + i) % 65536);
            }
            int written = 0;
            while (written < count) {
                written += ring.write(block.data() + 2 * written, count - written);
                if (written < count) {
                    std::this_thread::yield();
                }
            }
            next += count;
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
        size = size % 511 + 5;
        if (got == 0) {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_EQ(expected, total);
    EXPECT_EQ(ring.readIndex(), total);
}

TEST(FrameRingTest, DiscardSkipsWhatWasQueuedButKeepsWhatComesAfter) {
    FrameRing ring(64);
    std::vector<float> frames = {1, 1, 2, 2, 3, 3};
    ASSERT_EQ(ring.write(frames.data(), 3), 3);
    ring.discardQueued();
    std::vector<float> later = {9, 9};
    ASSERT_EQ(ring.write(later.data(), 1), 1);
    std::vector<float> out(8, 0);
    EXPECT_EQ(ring.read(out.data(), 4), 1);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(ring.readIndex(), 4);
}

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
