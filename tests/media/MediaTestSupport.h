#pragma once

#include "fixtures/MidiFile.h"
#include "media/device/TMediaPlayer.h"
#include "media/engine/ManualClockOutput.h"

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mediatest {

using quavero::fixtures::Bytes;
using quavero::fixtures::MidiTrack;

// A sine wave: `format` is a libsndfile format (container | encoding) for what only a codec can
// write; 0 writes a 16-bit PCM wave.
struct SineWave {
    int sampleRate = 44100;
    int channels = 2;
    double frequency = 440.0;
    double amplitude = 0.5;
    std::int64_t frames = 44100;
    int format = 0; // 0: WAV, 16-bit PCM
    // A tone of its own in each channel where given (one per channel), else `frequency` in all.
    std::vector<double> channelFrequencies = {};
    // libsndfile's channel map (SF_CHANNEL_MAP_*), written as the WAVE_FORMAT_EXTENSIBLE channel
    // mask (format SF_FORMAT_WAVEX); empty: none written.
    std::vector<int> channelMap = {};
    // The WAVE_FORMAT_EXTENSIBLE channel mask as it is, for masks libsndfile would not write
    // itself: fewer positions than channels, or none (0). The format's encoding is kept.
    std::optional<std::uint32_t> rawChannelMask = {};
};
void writeSineWave(const QString& path, const SineWave& wave);
// A wave of exactly these interleaved samples; a float encoding keeps them as they are, even
// beyond full scale.
void writeWaveSamples(const QString& path, int sampleRate, int channels, int format,
                      const std::vector<float>& samples);
void writeBytes(const QString& path, const Bytes& bytes);

// A format-0 file of the one track.
Bytes midiBytes(const MidiTrack& track, std::uint16_t division = 480);

// At 480 ticks a quarter and the default tempo, one tick is 1/960 s; this many ticks are ms.
inline std::uint32_t ticksForMilliseconds(std::int64_t milliseconds) {
    return static_cast<std::uint32_t>(milliseconds * 960 / 1000);
}

// A player on a manual clock, with a folder for its fixtures and a record of its notices.
class ManualPlayerFixture : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return folder.filePath(name); }
    // Opens the file, asserting nothing: returns the error text or an empty string.
    std::string openFile(const QString& file);
    // Opens the file and fails the test, naming the file and the error, if it does not open.
    void openOrFail(const QString& file) {
        const std::string error = openFile(file);
        ASSERT_EQ(error, "") << "opening " << file.toStdString();
    }
    void deliverNotices();
    // Advances the clock and delivers what was posted.
    void advance(std::int64_t milliseconds);

    QTemporaryDir folder;
    std::shared_ptr<quavero::media::ManualClockOutput> output;
    std::unique_ptr<TMediaPlayer> player;
    std::vector<TMPNotifyValues> notices;
};

// The frames of the fade that ends every cut and starts sound picked up inside a file.
int fadeFrames(int sampleRate = 44100);
// The samples after the first `frames` frames (what a fade covers).
std::vector<float> afterFrames(const std::vector<float>& samples, int frames);

// Sound analysis on interleaved stereo samples.
double peakOf(const std::vector<float>& samples, int channel = 0);
double rmsOf(const std::vector<float>& samples, int channel = 0);
// First frame whose absolute sample exceeds threshold on any channel; -1 if none.
std::int64_t firstFrameAbove(const std::vector<float>& samples, float threshold);
// Frequency estimated from zero crossings of one channel.
double zeroCrossingFrequency(const std::vector<float>& samples, int sampleRate, int channel = 0);
// A tone found in one channel by a least-squares fit at its frequency over `frames` frames from
// `firstFrame`: its amplitude, and the RMS of everything else (images, aliases, noise). Exact
// when the span holds whole periods of every component, e.g. integer-Hz tones over one second.
struct ToneFit {
    double amplitude = 0;
    double residualRms = 0;
    double levelDecibels(double expectedAmplitude) const;
    // Everything else against the tone's RMS.
    double residualDecibels() const;
};
ToneFit fitTone(const std::vector<float>& samples, int channel, double frequency, int sampleRate,
                std::int64_t firstFrame, std::int64_t frames);

// The shared corpus folder, or an empty string when it is absent.
std::string corpusDirectory(const std::string& name);

// Lets the event loop run until a notice has arrived or 20 s have passed. The bound only keeps a
// broken build from hanging; it is no measure of speed.
void waitForNotice(const std::vector<TMPNotifyValues>& notices);
bool soundFontAvailable();

} // namespace mediatest
