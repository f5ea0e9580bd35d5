/*
 * Shared support for the media tests: it writes sound and MIDI files, drives a player on a
 * hand-advanced clock and measures captured sound. The fixture joins the player to its output and
 * gathers notices while Qt events are processed, so time and notices move only when a test asks.
 * The measuring functions take interleaved stereo and step through it two samples at a time. The
 * program's entry point is here as well, because event processing needs an application object.
 */
#include "MediaTestSupport.h"

#include "fixtures/EncodedSound.h"
#include "fixtures/Sine.h"
#include "fixtures/WaveFile.h"
#include "media/device/EMCIDeviceError.h"
#include "media/engine/RenderMix.h"
#include "media/synth/SoundFontLocator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sndfile.h>

namespace mediatest {

namespace {

std::filesystem::path pathOf(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

// Only the sample type bits of the libsndfile format count; the container bits are masked off. A
// type not listed, 16-bit PCM included, becomes signed16.
quavero::fixtures::SampleEncoding encodingOf(int sndfileFormat) {
    switch (sndfileFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
        return quavero::fixtures::SampleEncoding::unsigned8;
    case SF_FORMAT_PCM_24:
        return quavero::fixtures::SampleEncoding::signed24;
    case SF_FORMAT_PCM_32:
        return quavero::fixtures::SampleEncoding::signed32;
    case SF_FORMAT_FLOAT:
        return quavero::fixtures::SampleEncoding::float32;
    case SF_FORMAT_DOUBLE:
        return quavero::fixtures::SampleEncoding::float64;
    default:
        return quavero::fixtures::SampleEncoding::signed16;
    }
}

} // namespace

// A nonzero rawChannelMask takes the path that builds the WAV bytes directly with that mask, and
// channelMap is then not used. Otherwise the encoder writes the file with wave.format and
// channelMap.
void writeSineWave(const QString& path, const SineWave& wave) {
    const quavero::fixtures::Sine sine{wave.sampleRate, wave.channels, wave.frequency,
                                       wave.amplitude,  wave.frames,   wave.channelFrequencies};
    if (wave.rawChannelMask) {
        const quavero::fixtures::WaveFormat format{wave.sampleRate, wave.channels,
                                                   encodingOf(wave.format), wave.rawChannelMask};
        writeBytes(path, quavero::fixtures::waveFile(format, quavero::fixtures::samplesOf(sine)));
        return;
    }
    quavero::fixtures::writeEncodedSound(
        pathOf(path), {wave.sampleRate, wave.channels, wave.format, wave.channelMap},
        quavero::fixtures::samplesOf(sine));
}

void writeWaveSamples(const QString& path, int sampleRate, int channels, int format,
                      const std::vector<float>& samples) {
    quavero::fixtures::writeEncodedSound(pathOf(path), {sampleRate, channels, format, {}},
                                         std::vector<double>(samples.begin(), samples.end()));
}

void writeBytes(const QString& path, const Bytes& bytes) {
    quavero::fixtures::writeFile(pathOf(path), bytes);
}

// Builds a format 0 file, the single-track kind.
Bytes midiBytes(const MidiTrack& track, std::uint16_t division) {
    return quavero::fixtures::smfFile(0, division, {track});
}

void ManualPlayerFixture::SetUp() {
    ASSERT_TRUE(folder.isValid());
    output = std::make_shared<quavero::media::ManualClockOutput>(44100);
    player = std::make_unique<TMediaPlayer>(nullptr, output);
    // The notice value is read inside the callback, so notices keeps one entry for each call, in
    // order.
    player->OnNotify = [this] { notices.push_back(player->NotifyValue()); };
}

void ManualPlayerFixture::TearDown() {
    // The player goes first, so the events processed afterwards run without it.
    player.reset();
    deliverNotices();
}

// Returns an empty string on success and the device error's text on failure, so a test can compare
// either with one EXPECT_EQ. Exceptions of other types pass through to the test.
std::string ManualPlayerFixture::openFile(const QString& file) {
    player->SetFileName(file);
    try {
        player->Open();
    } catch (const EMCIDeviceError& error) {
        return error.what();
    }
    return {};
}

void ManualPlayerFixture::deliverNotices() {
    // Several passes give events posted while others are being handled a further chance to run
    // before the test looks at the result.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

// Events are processed after the clock has moved, so notices posted during the advance can reach
// the test before this returns.
void ManualPlayerFixture::advance(std::int64_t milliseconds) {
    output->advanceMilliseconds(milliseconds);
    deliverNotices();
}

int fadeFrames(int sampleRate) {
    return quavero::media::RenderMix::fadeFramesAt(sampleRate);
}

// Skips stereo frames, not samples: frames = 4 drops 8 values. Asking for more than there is gives
// an empty vector.
std::vector<float> afterFrames(const std::vector<float>& samples, int frames) {
    const std::size_t skipped = std::min(samples.size(), static_cast<std::size_t>(frames) * 2);
    return std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(skipped),
                              samples.end());
}

// Starts at the channel's own sample and steps over the other one. Empty input gives 0.
double peakOf(const std::vector<float>& samples, int channel) {
    double peak = 0;
    for (std::size_t i = static_cast<std::size_t>(channel); i < samples.size(); i += 2) {
        peak = std::max(peak, static_cast<double>(std::fabs(samples[i])));
    }
    return peak;
}

double rmsOf(const std::vector<float>& samples, int channel) {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = static_cast<std::size_t>(channel); i < samples.size(); i += 2) {
        sum += static_cast<double>(samples[i]) * samples[i];
        ++count;
    }
    // With no samples the result is 0 instead of a division by zero.
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

// Level relative to the expected amplitude: 0 dB is a match, and half the amplitude is about -6
// dB.
double ToneFit::levelDecibels(double expectedAmplitude) const {
    return 20 * std::log10(amplitude / expectedAmplitude);
}

// Compares like with like by turning the tone's amplitude into its RMS, amplitude / √2. A residual
// a thousandth of that RMS gives -60 dB.
double ToneFit::residualDecibels() const {
    return 20 * std::log10(residualRms / (amplitude / std::sqrt(2.0)));
}

// Correlates the chosen channel with a cosine and a sine of the given frequency, so the tone's
// phase does not matter, then measures what is left after subtracting the fitted tone. The fit is
// exact over whole periods, for example 441 frames of 1000 Hz at 44100, which is 10 periods.
// frames must be above zero, and a range past the end throws from at().
ToneFit fitTone(const std::vector<float>& samples, int channel, double frequency, int sampleRate,
                std::int64_t firstFrame, std::int64_t frames) {
    auto sampleAt = [&](std::int64_t frame) {
        return static_cast<double>(
            samples.at(static_cast<std::size_t>(frame) * 2 + static_cast<std::size_t>(channel)));
    };
    const double step = 2 * M_PI * frequency / sampleRate;
    double cosine = 0;
    double sine = 0;
    for (std::int64_t i = firstFrame; i < firstFrame + frames; ++i) {
        cosine += sampleAt(i) * std::cos(step * static_cast<double>(i));
        sine += sampleAt(i) * std::sin(step * static_cast<double>(i));
    }
    // A squared sine or cosine averages one half over whole periods, so the factor 2 / frames
    // turns the sums into amplitudes.
    cosine *= 2.0 / static_cast<double>(frames);
    sine *= 2.0 / static_cast<double>(frames);
    double residual = 0;
    for (std::int64_t i = firstFrame; i < firstFrame + frames; ++i) {
        const double tone = cosine * std::cos(step * static_cast<double>(i)) +
                            sine * std::sin(step * static_cast<double>(i));
        residual += (sampleAt(i) - tone) * (sampleAt(i) - tone);
    }
    ToneFit fit;
    fit.amplitude = std::hypot(cosine, sine);
    fit.residualRms = std::sqrt(residual / static_cast<double>(frames));
    return fit;
}

// Looks at both channels and returns a frame number: sample 7 belongs to frame 3. A value equal to
// the threshold does not count, and -1 means none exceeded it.
std::int64_t firstFrameAbove(const std::vector<float>& samples, float threshold) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > threshold) {
            return static_cast<std::int64_t>(i / 2);
        }
    }
    return -1;
}

// Counts rising crossings only, one per period for a plain tone. The first merely starts the
// measurement, so crossings is the number of periods between first and last: rises at frames 100,
// 541 and 982 at 44100 give 2 * 44100 / 882 = 100 Hz.
double zeroCrossingFrequency(const std::vector<float>& samples, int sampleRate, int channel) {
    std::int64_t first = -1;
    std::int64_t last = -1;
    int crossings = 0;
    const std::size_t frames = samples.size() / 2;
    for (std::size_t i = 1; i < frames; ++i) {
        const float before = samples[(i - 1) * 2 + static_cast<std::size_t>(channel)];
        const float now = samples[i * 2 + static_cast<std::size_t>(channel)];
        if (before < 0 && now >= 0) {
            if (first < 0) {
                first = static_cast<std::int64_t>(i);
            } else {
                ++crossings;
            }
            last = static_cast<std::int64_t>(i);
        }
    }
    // Fewer than two rises leave no period to measure, and last - first would be zero.
    if (crossings == 0) {
        return 0;
    }
    return static_cast<double>(crossings) * sampleRate / static_cast<double>(last - first);
}

std::string corpusDirectory(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(QUAVERO_CORPUS_DIR) / name;
    // With an error code the check returns false instead of throwing, so a folder that cannot be
    // examined also yields the empty string.
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder.string() : std::string();
}

bool soundFontAvailable() {
    return !quavero::media::locateSoundFont().empty();
}

// Processes events on the calling thread until the caller's vector gains an entry, and returns at
// once if it already has one. After about 20 seconds it gives up without failing the test, so the
// caller must check notices itself.
void waitForNotice(const std::vector<TMPNotifyValues>& notices) {
    QElapsedTimer timer;
    timer.start();
    while (notices.empty() && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

} // namespace mediatest

int main(int argc, char** argv) {
    // Created before the tests and alive until they have all run, since the fixture and
    // waitForNotice process events through it.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
