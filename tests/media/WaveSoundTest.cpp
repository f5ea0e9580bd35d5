// What a listener hears of a wave file: clean conversion between rates, every channel folded into
// stereo at its level, and nothing beyond full scale. Played through the device on the manual
// clock, analysed sample by sample.
#include "MediaTestSupport.h"
#include "media/device/TMediaPlayer.h"
#include "media/engine/ManualClockOutput.h"
#include "media/engine/RealTimeGuard.h"

#include <cmath>
#include <limits>
#include <sndfile.h>
#include <sstream>

using namespace mediatest;
using quavero::media::ManualClockOutput;

namespace {

class WaveSoundTest : public ::testing::Test {
public:
    // Opens the file on a device of its own at outputRate, plays `milliseconds` and returns what
    // was played.
    std::vector<float> play(const QString& file, int outputRate, std::int64_t milliseconds) {
        auto output =
            std::make_shared<ManualClockOutput>(outputRate, ManualClockOutput::Capture::on);
        TMediaPlayer device(nullptr, output);
        device.SetFileName(file);
        device.Open();
        lastLength = device.Length();
        device.Play();
        output->advanceMilliseconds(milliseconds);
        return output->takeCapturedSamples();
    }
    QString path(const std::string& name) const {
        return folder.filePath(QString::fromStdString(name));
    }

    QTemporaryDir folder;
    std::int64_t lastLength = -1;
};

// --- Conversion between rates -----------------------------------------------------------------

struct ToneCase {
    int fileRate;
    double tone; // Hz, a whole number so that one second of output holds whole periods
    int outputRate = 44100;
};

std::string describe(const ToneCase& testCase) {
    std::ostringstream text;
    text << testCase.tone << " Hz in a " << testCase.fileRate << " Hz file to "
         << testCase.outputRate << " Hz";
    return text.str();
}

// Tones near the Nyquist limit of the file, or of the output where it is the lower, come out at
// their level with every image and alias (and all else) at least 90 dB below them. The fixtures
// are float, so that their own quantisation noise does not count.
TEST_F(WaveSoundTest, TonesNearTheBandEdgeKeepTheirLevelAndLeaveNoImageOrAlias) {
    const std::vector<ToneCase> cases = {
        {8000, 3600},   {11025, 4960},  {22050, 10000}, {22050, 9000},         {48000, 18000},
        {48000, 20000}, {96000, 20000}, {96000, 1000},  {44100, 19800, 48000},
    };
    constexpr double amplitude = 0.5;
    for (const ToneCase& testCase : cases) {
        SineWave wave;
        wave.sampleRate = testCase.fileRate;
        wave.channels = 1;
        wave.frequency = testCase.tone;
        wave.amplitude = amplitude;
        wave.frames = testCase.fileRate * 3 / 2;
        wave.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        const QString file = path("tone-" + std::to_string(testCase.fileRate) + "-" +
                                  std::to_string(static_cast<int>(testCase.tone)) + ".wav");
        writeSineWave(file, wave);
        const std::vector<float> played = play(file, testCase.outputRate, 1500);
        EXPECT_EQ(lastLength, 1500) << describe(testCase) << ": the length is the file's";
        for (int channel = 0; channel < 2; ++channel) {
            // One second from a quarter of a second in, away from the edges.
            const ToneFit fit = fitTone(played, channel, testCase.tone, testCase.outputRate,
                                        testCase.outputRate / 4, testCase.outputRate);
            EXPECT_NEAR(fit.levelDecibels(amplitude), 0.0, 0.1)
                << describe(testCase) << ", channel " << channel;
            EXPECT_LT(fit.residualDecibels(), -90.0)
                << describe(testCase) << ", channel " << channel;
        }
    }
}

// Above the output's Nyquist limit a tone cannot be played: it must vanish, not fold back.
TEST_F(WaveSoundTest, TonesAboveTheOutputsBandAreRemovedInsteadOfFoldingBack) {
    for (const ToneCase& testCase :
         std::vector<ToneCase>{{96000, 24000}, {96000, 30000}, {96000, 45000}, {48000, 23000}}) {
        SineWave wave;
        wave.sampleRate = testCase.fileRate;
        wave.channels = 1;
        wave.frequency = testCase.tone;
        wave.frames = testCase.fileRate;
        wave.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        const QString file = path("above-" + std::to_string(static_cast<int>(testCase.tone)) + "-" +
                                  std::to_string(testCase.fileRate) + ".wav");
        writeSineWave(file, wave);
        const std::vector<float> played = play(file, testCase.outputRate, 1000);
        const std::vector<float> middle(played.begin() + testCase.outputRate / 4 * 2,
                                        played.begin() + testCase.outputRate * 3 / 4 * 2);
        const double toneRms = wave.amplitude / std::sqrt(2.0);
        EXPECT_LT(20 * std::log10(rmsOf(middle, 0) / toneRms), -90.0) << describe(testCase);
    }
}

// Lengths and positions are the file's own milliseconds, also where the converted frames would
// round into the next one.
TEST_F(WaveSoundTest, AConvertedFileKeepsItsOwnLengthInMilliseconds) {
    struct Case {
        int fileRate;
        std::int64_t frames;
        int outputRate;
        std::int64_t milliseconds;
    };
    for (const Case& testCase : std::vector<Case>{{44100, 22072, 48000, 500},
                                                  {11025, 5518, 48000, 500},
                                                  {96000, 48527, 44100, 505},
                                                  {48000, 24455, 44100, 509},
                                                  {22050, 22051, 44100, 1000}}) {
        SineWave wave;
        wave.sampleRate = testCase.fileRate;
        wave.frames = testCase.frames;
        const QString file = path("length-" + std::to_string(testCase.fileRate) + ".wav");
        writeSineWave(file, wave);
        auto output = std::make_shared<ManualClockOutput>(testCase.outputRate);
        TMediaPlayer device(nullptr, output);
        device.SetFileName(file);
        device.Open();
        EXPECT_EQ(device.Length(), testCase.milliseconds) << testCase.fileRate << " Hz";
        device.Play();
        output->advanceMilliseconds(testCase.milliseconds + 50);
        EXPECT_EQ(device.Position(), testCase.milliseconds) << testCase.fileRate << " Hz";
        EXPECT_EQ(device.Mode(), mpStopped) << testCase.fileRate << " Hz: played to the end";
    }
}

// A seek restarts the conversion where the grids of both rates meet, early enough for the filter
// to be full: the frames after it are those that playing through gives.
TEST_F(WaveSoundTest, AfterASeekTheConvertedFramesAreThoseOfPlayingThrough) {
    for (int fileRate : {8000, 11025, 22050, 32000, 48000, 96000, 44101}) {
        SineWave wave;
        wave.sampleRate = fileRate;
        wave.channels = 2;
        wave.channelFrequencies = {330, 1234};
        wave.frames = fileRate * 2;
        wave.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        const QString file = path("seek-" + std::to_string(fileRate) + ".wav");
        writeSineWave(file, wave);
        auto output = std::make_shared<ManualClockOutput>(44100, ManualClockOutput::Capture::on);
        TMediaPlayer device(nullptr, output);
        device.SetFileName(file);
        device.Open();
        device.Play();
        output->advanceMilliseconds(2100);
        const std::vector<float> through = output->takeCapturedSamples();
        // Near the start (inside the filter's reach), on and off the grids, and near the end.
        for (std::int64_t target : {3, 500, 1001, 1234, 1990}) {
            device.SetPosition(target);
            device.Play();
            output->advanceFrames(400);
            const std::vector<float> seeked = output->takeCapturedSamples();
            const std::size_t start = static_cast<std::size_t>((target * 44100 + 500) / 1000) * 2;
            double worst = 0;
            // After the fades that end the sound before the seek and start the new one.
            for (std::size_t i = static_cast<std::size_t>(fadeFrames()) * 2; i < seeked.size();
                 ++i) {
                worst =
                    std::max(worst, static_cast<double>(std::fabs(seeked[i] - through[start + i])));
            }
            EXPECT_LT(worst, 1e-5) << fileRate << " Hz, seek to " << target << " ms";
            EXPECT_EQ(device.Position(), target + 9) << fileRate << " Hz"; // 400 frames: 9 ms
        }
    }
}

// --- Full scale ---------------------------------------------------------------------------------

// Float files can hold anything: samples far beyond full scale (a real file holds 2.0, 3.0 and
// -16411), infinities and NaNs. None of it reaches the output beyond [-1, 1], whether the file
// plays at the output's rate, is converted, or is folded down from six channels; and what lies
// within full scale at the output's rate passes untouched.
TEST_F(WaveSoundTest, NoSampleBeyondFullScaleReachesTheOutput) {
    const float infinity = std::numeric_limits<float>::infinity();
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> wild = {2.0f,     3.0f,      -16411.0f,  1.0001f,
                                     infinity, -infinity, notANumber, 1e30f};
    struct Case {
        const char* what;
        int fileRate;
        int channels;
    };
    for (const Case& testCase : std::vector<Case>{{"at the output's rate, stereo", 44100, 2},
                                                  {"converted from 22050 Hz", 22050, 2},
                                                  {"converted from 96000 Hz, mono", 96000, 1},
                                                  {"six channels folded", 44100, 6}}) {
        const int frames = testCase.fileRate / 2;
        std::vector<float> samples(static_cast<std::size_t>(frames * testCase.channels));
        for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < testCase.channels; ++c) {
                samples[static_cast<std::size_t>(i) * static_cast<std::size_t>(testCase.channels) +
                        static_cast<std::size_t>(c)] =
                    0.9f * static_cast<float>(std::sin(2 * M_PI * 440 * i / testCase.fileRate));
            }
        }
        // Bursts of wild values here and there, in every channel.
        for (std::size_t i = 0; i < samples.size(); i += 997) {
            for (std::size_t k = 0; k < wild.size() && i + k < samples.size(); ++k) {
                samples[i + k] = wild[k];
            }
        }
        const QString file = path(std::string(testCase.what).substr(0, 12) + ".wav");
        writeWaveSamples(file, testCase.fileRate, testCase.channels,
                         SF_FORMAT_WAV | SF_FORMAT_FLOAT, samples);
        const std::vector<float> played = play(file, 44100, 600);
        int beyond = 0;
        for (float sample : played) {
            beyond += !(std::fabs(sample) <= 1.0f); // a NaN counts as beyond
        }
        EXPECT_EQ(beyond, 0) << testCase.what;
        EXPECT_GT(peakOf(played), 0.8) << testCase.what << ": the sine is still there";
        if (testCase.fileRate == 44100 && testCase.channels == 2) {
            int changed = 0;
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const bool inRange = std::fabs(samples[i]) <= 1.0f;
                changed += inRange && played[i] != samples[i];
            }
            EXPECT_EQ(changed, 0) << "samples within full scale were altered";
        }
    }
}

// A full-scale square wave rings past full scale when it is converted (by 9 % or so): clamped.
TEST_F(WaveSoundTest, TheConvertersOvershootIsClamped) {
    const int rate = 22050;
    std::vector<float> samples(static_cast<std::size_t>(rate / 2) * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = (i / 2 / 25) % 2 ? 1.0f : -1.0f;
    }
    writeWaveSamples(path("square.wav"), rate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples);
    const std::vector<float> played = play(path("square.wav"), 44100, 600);
    EXPECT_LE(peakOf(played, 0), 1.0);
    EXPECT_LE(peakOf(played, 1), 1.0);
    EXPECT_GT(peakOf(played, 0), 0.99);
}

// --- Channels -----------------------------------------------------------------------------------

// The usual downmix gains of each position, before they are scaled down together so that the
// louder side's gains add up to at most 1 (then no frame can clip).
struct PositionGains {
    int channelMapEntry;
    double left;
    double right;
};
constexpr double k = 0.70710678; // -3 dB
const std::vector<PositionGains> positionGains = {
    {SF_CHANNEL_MAP_MONO, 1, 1}, // mono stays on both sides as it is
    {SF_CHANNEL_MAP_LEFT, 1, 0},
    {SF_CHANNEL_MAP_RIGHT, 0, 1},
    {SF_CHANNEL_MAP_CENTER, k, k},
    {SF_CHANNEL_MAP_LFE, k, k},
    {SF_CHANNEL_MAP_REAR_LEFT, k, 0},
    {SF_CHANNEL_MAP_REAR_RIGHT, 0, k},
    {SF_CHANNEL_MAP_SIDE_LEFT, k, 0},
    {SF_CHANNEL_MAP_SIDE_RIGHT, 0, k},
    {SF_CHANNEL_MAP_REAR_CENTER, 0.5, 0.5},
    // Halfway between the front speaker and the centre: panned there at equal power.
    {SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER, 0.92387953, 0.38268343},
    {SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER, 0.38268343, 0.92387953},
    {SF_CHANNEL_MAP_INVALID, k, k}, // a channel the mask names no position for
};

struct ChannelCase {
    const char* what;
    int channels;
    int format;
    std::vector<int> mask;                     // written into the file; empty: none
    std::vector<int> expected;                 // the positions the channels must be heard at
    std::optional<std::uint32_t> rawMask = {}; // written over the mask
};

TEST_F(WaveSoundTest, EveryChannelIsHeardInStereoAtItsDownmixLevel) {
    constexpr int wav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    constexpr int wavex = SF_FORMAT_WAVEX | SF_FORMAT_FLOAT;
    constexpr int L = SF_CHANNEL_MAP_LEFT, R = SF_CHANNEL_MAP_RIGHT, C = SF_CHANNEL_MAP_CENTER,
                  LFE = SF_CHANNEL_MAP_LFE, BL = SF_CHANNEL_MAP_REAR_LEFT,
                  BR = SF_CHANNEL_MAP_REAR_RIGHT, SL = SF_CHANNEL_MAP_SIDE_LEFT,
                  SR = SF_CHANNEL_MAP_SIDE_RIGHT, BC = SF_CHANNEL_MAP_REAR_CENTER,
                  FLC = SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
                  FRC = SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER, none = SF_CHANNEL_MAP_INVALID,
                  mono = SF_CHANNEL_MAP_MONO;
    // clang-format off
    const std::vector<ChannelCase> cases = {
        {"mono",                       1, wav,   {}, {mono}},
        {"mono, extensible",           1, wavex, {}, {mono}},
        {"stereo",                     2, wav,   {}, {L, R}},
        {"3 channels, no mask",        3, wav,   {}, {L, R, C}},
        {"4 channels, no mask",        4, wav,   {}, {L, R, BL, BR}},
        {"4 channels, mask L R C BC",  4, wavex, {L, R, C, BC}, {L, R, C, BC}},
        {"5.1, no mask",               6, wav,   {}, {L, R, C, LFE, BL, BR}},
        {"5.1 (side), mask",           6, wavex, {L, R, C, LFE, SL, SR}, {L, R, C, LFE, SL, SR}},
        {"5.1, a mask of 0",           6, wavex, {}, {L, R, C, LFE, BL, BR}, 0},
        {"6 channels, 3 in the mask",  6, wavex, {}, {L, R, C, none, none, none}, 0x7},
        {"7.1, no mask",               8, wav,   {}, {L, R, C, LFE, BL, BR, SL, SR}},
        {"7.1 (wide), mask",           8, wavex, {L, R, C, LFE, BL, BR, FLC, FRC},
                                                     {L, R, C, LFE, BL, BR, FLC, FRC}},
    };
    // clang-format on
    const std::vector<double> tones = {300, 500, 700, 1100, 1300, 1700, 1900, 2300};
    constexpr double amplitude = 0.5;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const ChannelCase& testCase = cases[index];
        SineWave wave;
        wave.channels = testCase.channels;
        wave.amplitude = amplitude;
        wave.frames = 44100 * 3 / 2;
        wave.format = testCase.format;
        wave.channelFrequencies.assign(tones.begin(), tones.begin() + testCase.channels);
        wave.channelMap = testCase.mask;
        wave.rawChannelMask = testCase.rawMask;
        const QString file = path("channels-" + std::to_string(index) + ".wav");
        writeSineWave(file, wave);
        const std::vector<float> played = play(file, 44100, 1500);

        std::vector<PositionGains> gains;
        double leftSum = 0;
        double rightSum = 0;
        for (int position : testCase.expected) {
            const auto found =
                std::find_if(positionGains.begin(), positionGains.end(),
                             [&](const auto& g) { return g.channelMapEntry == position; });
            ASSERT_NE(found, positionGains.end());
            gains.push_back(*found);
            leftSum += found->left;
            rightSum += found->right;
        }
        const double scale = 1 / std::max({leftSum, rightSum, 1.0});
        for (int c = 0; c < testCase.channels; ++c) {
            const double tone = tones[static_cast<std::size_t>(c)];
            const double expected[2] = {amplitude * gains[static_cast<std::size_t>(c)].left * scale,
                                        amplitude * gains[static_cast<std::size_t>(c)].right *
                                            scale};
            for (int side = 0; side < 2; ++side) {
                const ToneFit fit = fitTone(played, side, tone, 44100, 11025, 44100);
                EXPECT_NEAR(fit.amplitude, expected[side], 1e-4)
                    << testCase.what << ": the " << tone << " Hz tone of channel " << c + 1
                    << (side == 0 ? " on the left" : " on the right");
            }
        }
    }
}

// Every channel at full scale in the same phase is the worst a downmix meets: it must not clip.
TEST_F(WaveSoundTest, NoDownmixClips) {
    for (int channels : {3, 4, 5, 6, 7, 8, 10}) {
        SineWave wave;
        wave.channels = channels;
        wave.amplitude = 1.0;
        wave.frequency = 100;
        wave.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        const QString file = path("loud-" + std::to_string(channels) + ".wav");
        writeSineWave(file, wave);
        const std::vector<float> played = play(file, 44100, 1000);
        EXPECT_LE(std::max(peakOf(played, 0), peakOf(played, 1)), 1.0) << channels << " channels";
        EXPECT_GT(std::max(peakOf(played, 0), peakOf(played, 1)), 0.99)
            << channels << " channels: the louder side reaches full scale";
    }
}

// --- Cost ---------------------------------------------------------------------------------------

// Once playing, the wave path (decoding ahead, folding, converting, clamping) allocates nothing
// per block: two more seconds are rendered inside a real-time section, where the test's
// allocation hook aborts on any allocation or free. libsoxr sizes its buffers over its first
// second after a start or a seek (a couple of dozen reallocations, then none), hence the lead-in.
TEST_F(WaveSoundTest, PlayingAllocatesNothingPerBlock) {
    struct Case {
        const char* what;
        int fileRate;
        int channels;
        int format;
    };
    for (const Case& testCase : std::vector<Case>{
             {"16-bit stereo at the output's rate", 44100, 2, 0},
             {"float 5.1 at the output's rate", 44100, 6, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
             {"mono converted from 22050 Hz", 22050, 1, 0},
             {"5.1 converted from 96000 Hz", 96000, 6, 0}}) {
        SineWave wave;
        wave.sampleRate = testCase.fileRate;
        wave.channels = testCase.channels;
        wave.format = testCase.format;
        wave.frames = testCase.fileRate * 5;
        const QString file = path(std::string("cost-") + std::to_string(testCase.fileRate) + "-" +
                                  std::to_string(testCase.channels) + ".wav");
        writeSineWave(file, wave);
        auto output = std::make_shared<ManualClockOutput>(44100);
        TMediaPlayer device(nullptr, output);
        device.SetFileName(file);
        device.Open();
        device.Play();
        output->advanceMilliseconds(2000);
        {
            quavero::media::RealTimeGuard noAllocation;
            output->advanceMilliseconds(2000);
        }
        EXPECT_EQ(device.Position(), 4000) << testCase.what;
    }
}

} // namespace
