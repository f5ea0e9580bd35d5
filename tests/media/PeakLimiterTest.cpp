#include "media/synth/PeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using quavero::media::PeakLimiter;

namespace {

constexpr int rate = 44100;

// Interleaved stereo frames made by a function of the frame and the channel.
std::vector<float> frames(int count, const std::function<float(int frame, int channel)>& value) {
    std::vector<float> out(static_cast<std::size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        out[2 * static_cast<std::size_t>(i)] = value(i, 0);
        out[2 * static_cast<std::size_t>(i) + 1] = value(i, 1);
    }
    return out;
}

// Runs the frames through a fresh limiter in pieces of uneven sizes, then the look-ahead's
// worth of silence, and returns what came out without the look-ahead in front.
std::vector<float> limited(const std::vector<float>& in, PeakLimiter& limiter) {
    std::vector<float> padded = in;
    padded.resize(in.size() + static_cast<std::size_t>(limiter.lookAheadFrames()) * 2, 0.0f);
    std::vector<float> out(padded.size());
    const int total = static_cast<int>(padded.size() / 2);
    for (int done = 0, piece = 1; done < total; piece = piece * 3 % 997 + 1) {
        const int count = std::min(piece, total - done);
        limiter.process(
            quavero::media::ConstStereoFrames(padded.data(), total).from(done).first(count),
            quavero::media::StereoFrames(out.data(), total).from(done).first(count));
        done += count;
    }
    return {out.begin() + limiter.lookAheadFrames() * 2, out.end()};
}

double sine(int frame, double frequency, double amplitude) {
    return amplitude * std::sin(2 * M_PI * frequency * frame / rate);
}

TEST(PeakLimiter, LooksAheadAFewMilliseconds) {
    const PeakLimiter limiter(rate);
    EXPECT_EQ(limiter.lookAheadFrames() % 64, 0);
    EXPECT_GE(limiter.lookAheadFrames(), rate * 2 / 1000);
    EXPECT_LE(limiter.lookAheadFrames(), rate * 8 / 1000);
}

TEST(PeakLimiter, WhatStaysBelowTheCeilingComesOutBitForBit) {
    const std::vector<float> in = frames(rate, [](int i, int channel) {
        return static_cast<float>(sine(i, channel ? 440 : 1000, 0.89));
    });
    PeakLimiter limiter(rate);
    EXPECT_EQ(limited(in, limiter), in);
    EXPECT_EQ(limiter.framesReduced(), 0);
}

TEST(PeakLimiter, NothingGoesPastTheCeilingAndTheGainMovesSmoothly) {
    // The signal in the left channel; the right one carries a small constant that shows the
    // gain at every frame.
    constexpr float probe = 0.01f;
    struct Case {
        const char* what;
        std::function<float(int)> signal;
        int seconds = 1;
    };
    const std::vector<Case> cases = {
        {"a sine at +6 dB", [](int i) { return static_cast<float>(sine(i, 220, 2.0)); }},
        {"a spike in silence", [](int i) { return i == 10000 ? 5.0f : 0.0f; }},
        {"a square wave at 1.5", [](int i) { return (i / 50) % 2 ? 1.5f : -1.5f; }},
        {"a burst, then quiet",
         [](int i) { return static_cast<float>(sine(i, 440, i < rate / 4 ? 1.8 : 0.5)); }},
        // Each after the gain is long back at 1, at uneven places in the pieces.
        {"spikes in a quiet sine, seconds apart",
         [](int i) {
             return i % (rate + 777) == rate / 2 ? -4.0f : static_cast<float>(sine(i, 440, 0.5));
         },
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> in = frames(rate * c.seconds, [&](int i, int channel) {
            return channel == 0 ? c.signal(i) : probe;
        });
        PeakLimiter limiter(rate);
        const std::vector<float> out = limited(in, limiter);
        // (A signal loud from its first frame had its ramp over the silence before it.)
        double largestGainStep = 0;
        double previousGain = out[1] / probe;
        for (std::size_t i = 0; i < in.size(); i += 2) {
            ASSERT_LE(std::fabs(out[i]), PeakLimiter::ceiling) << "frame " << i / 2;
            const double gain = out[i + 1] / probe;
            ASSERT_LE(gain, 1.0 + 1e-6) << "frame " << i / 2;
            // The gain has come down by the time a loud frame comes out: the ceiling is no
            // clipping but for rounding.
            ASSERT_LE(std::fabs(in[i]) * gain, PeakLimiter::ceiling * (1 + 1e-5))
                << "frame " << i / 2;
            largestGainStep = std::max(largestGainStep, std::fabs(gain - previousGain));
            previousGain = gain;
        }
        EXPECT_GT(limiter.framesReduced(), 0);
        // The gain falls in a ramp over the look-ahead and rises slowly: no jump a click could
        // be heard in (the spike takes it down to 0.18 over 256 frames).
        EXPECT_LT(largestGainStep, 0.01);
    }
}

TEST(PeakLimiter, BothChannelsShareTheGain) {
    const std::vector<float> in = frames(rate / 2, [](int i, int channel) {
        return static_cast<float>(sine(i, 330, channel == 0 ? 3.0 : 0.3));
    });
    PeakLimiter limiter(rate);
    const std::vector<float> out = limited(in, limiter);
    for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
        if (std::fabs(in[i + 1]) > 0.05f) {
            ASSERT_NEAR(out[i] / in[i], out[i + 1] / in[i + 1], 1e-4) << "frame " << i / 2;
        }
    }
}

TEST(PeakLimiter, TheGainComesBackToExactlyOneAfterALoudPassage) {
    const std::vector<float> in = frames(2 * rate, [](int i, int) {
        return static_cast<float>(sine(i, 440, i < rate / 10 ? 2.0 : 0.5));
    });
    PeakLimiter limiter(rate);
    const std::vector<float> out = limited(in, limiter);
    // A second after the burst the sound is the input again, to the bit.
    const std::size_t from = static_cast<std::size_t>(rate + rate / 10) * 2;
    EXPECT_TRUE(std::equal(in.begin() + static_cast<std::ptrdiff_t>(from), in.end(),
                           out.begin() + static_cast<std::ptrdiff_t>(from)));
    // And halfway through the release it is on its way back, neither at once nor stuck.
    const std::size_t soon = static_cast<std::size_t>(rate / 10 + rate / 50) * 2;
    EXPECT_LT(out[soon + 2] / in[soon + 2], 0.99);
}

TEST(PeakLimiter, AResetForgetsTheDelayAndTheGain) {
    PeakLimiter limiter(rate);
    const std::vector<float> loud = frames(4096, [](int, int) { return 1.5f; });
    std::vector<float> out(loud.size());
    limiter.process(quavero::media::ConstStereoFrames(loud.data(), 4096),
                    quavero::media::StereoFrames(out.data(), 4096));
    EXPECT_FALSE(limiter.delayIsSilent());
    limiter.reset();
    EXPECT_TRUE(limiter.delayIsSilent());
    const std::vector<float> quiet =
        frames(4096, [](int i, int) { return static_cast<float>(sine(i, 440, 0.5)); });
    EXPECT_EQ(limited(quiet, limiter), quiet);
}

// A MIDI tail ends once the limiter's delay holds only silence: that is, once the last frame
// above -100 dB has come out, quiet or turned down alike.
TEST(PeakLimiter, TheDelayIsSilentOnceTheLastSoundHasComeOut) {
    PeakLimiter limiter(rate);
    const int lookAhead = limiter.lookAheadFrames();
    struct Case {
        float level;
        int silentFrames;
        bool silent;
    };
    const std::vector<Case> cases = {
        {0.5f, 0, false},         {0.5f, lookAhead, false},    {0.5f, lookAhead + 1, true},
        {1.5f, lookAhead, false}, {1.5f, lookAhead + 1, true}, {1e-6f, 0, true}, // below -100 dB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "level " << c.level << ", then " << c.silentFrames << " frames of silence");
        limiter.reset();
        std::vector<float> in = frames(1000, [&](int, int) { return c.level; });
        in.resize(in.size() + static_cast<std::size_t>(c.silentFrames) * 2, 0.0f);
        std::vector<float> out(in.size());
        const int count = static_cast<int>(in.size() / 2);
        limiter.process(quavero::media::ConstStereoFrames(in.data(), count),
                        quavero::media::StereoFrames(out.data(), count));
        EXPECT_EQ(limiter.delayIsSilent(), c.silent);
    }
}

} // namespace
