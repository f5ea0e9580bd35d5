#include "MediaTestSupport.h"

#include "media/device/EMCIDeviceError.h"
#include "media/synth/SoundFontLocator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cmath>
#include <filesystem>
#include <sndfile.h>
#include <stdexcept>

namespace mediatest {

namespace {
SNDFILE* createWave(const QString& path, int sampleRate, int channels, int format) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format != 0 ? format : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (file == nullptr) {
        throw std::runtime_error(std::string("cannot write the wave: ") + sf_strerror(nullptr));
    }
    return file;
}

// The mask lies 20 bytes into the body of the extensible format chunk.
void overwriteChannelMask(const QString& path, std::uint32_t mask) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        throw std::runtime_error("cannot reopen the wave");
    }
    const qsizetype format = file.read(256).indexOf("fmt ");
    if (format < 0) {
        throw std::runtime_error("the wave has no format chunk");
    }
    const char bytes[4] = {static_cast<char>(mask), static_cast<char>(mask >> 8),
                           static_cast<char>(mask >> 16), static_cast<char>(mask >> 24)};
    file.seek(format + 8 + 20);
    file.write(bytes, 4);
}
} // namespace

void writeSineWave(const QString& path, const SineWave& wave) {
    SNDFILE* file = createWave(path, wave.sampleRate, wave.channels, wave.format);
    if (!wave.channelMap.empty()) {
        std::vector<int> map = wave.channelMap;
        if (sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map.data(),
                       static_cast<int>(sizeof(int) * map.size())) != SF_TRUE) {
            sf_close(file);
            throw std::runtime_error("libsndfile took no channel map for the wave");
        }
    }
    std::vector<double> frequencies = wave.channelFrequencies;
    frequencies.resize(static_cast<std::size_t>(wave.channels),
                       wave.channelFrequencies.empty() ? wave.frequency : 0.0);
    constexpr std::int64_t chunk = 4096;
    std::vector<float> samples(static_cast<std::size_t>(chunk * wave.channels));
    for (std::int64_t start = 0; start < wave.frames; start += chunk) {
        const std::int64_t count = std::min(chunk, wave.frames - start);
        for (std::int64_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(start + i) / wave.sampleRate;
            for (int c = 0; c < wave.channels; ++c) {
                const double frequency = frequencies[static_cast<std::size_t>(c)];
                samples[static_cast<std::size_t>(i * wave.channels + c)] =
                    static_cast<float>(wave.amplitude * std::sin(2 * M_PI * frequency * t));
            }
        }
        sf_writef_float(file, samples.data(), count);
    }
    sf_close(file);
    if (wave.rawChannelMask) {
        overwriteChannelMask(path, *wave.rawChannelMask);
    }
}

void writeWaveSamples(const QString& path, int sampleRate, int channels, int format,
                      const std::vector<float>& samples) {
    SNDFILE* file = createWave(path, sampleRate, channels, format);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
    sf_close(file);
}

void writeBytes(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write the fixture");
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

void MidiFileBuilder::appendVariableLength(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (count > 0) {
        --count;
        out.push_back(static_cast<std::uint8_t>(groups[count] | (count > 0 ? 0x80 : 0)));
    }
}

MidiFileBuilder& MidiFileBuilder::track() {
    tracks_.emplace_back();
    return *this;
}

MidiFileBuilder& MidiFileBuilder::event(std::uint32_t delta, std::vector<std::uint8_t> bytes) {
    if (tracks_.empty()) {
        track();
    }
    appendVariableLength(tracks_.back(), delta);
    tracks_.back().insert(tracks_.back().end(), bytes.begin(), bytes.end());
    return *this;
}

MidiFileBuilder& MidiFileBuilder::noteOn(std::uint32_t delta, int channel, int key, int velocity) {
    return event(delta, {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key),
                         static_cast<std::uint8_t>(velocity)});
}

MidiFileBuilder& MidiFileBuilder::noteOff(std::uint32_t delta, int channel, int key) {
    return event(delta,
                 {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(key), 0});
}

MidiFileBuilder& MidiFileBuilder::endOfTrack(std::uint32_t delta) {
    return event(delta, {0xFF, 0x2F, 0x00});
}

namespace {
void appendBig(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}
void appendLittle(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}
} // namespace

std::vector<std::uint8_t> MidiFileBuilder::bytes() const {
    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd'};
    appendBig(out, 6, 4);
    appendBig(out, static_cast<std::uint32_t>(format_), 2);
    appendBig(out, static_cast<std::uint32_t>(tracks_.size()), 2);
    appendBig(out, static_cast<std::uint32_t>(ticksPerQuarter_), 2);
    for (const auto& track : tracks_) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        appendBig(out, static_cast<std::uint32_t>(track.size()), 4);
        out.insert(out.end(), track.begin(), track.end());
    }
    return out;
}

std::vector<std::uint8_t> MidiFileBuilder::rmidBytes() const {
    const std::vector<std::uint8_t> smf = bytes();
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
    const std::uint32_t padded = static_cast<std::uint32_t>(smf.size() + (smf.size() & 1));
    appendLittle(out, 4 + 8 + padded);
    out.insert(out.end(), {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
    appendLittle(out, static_cast<std::uint32_t>(smf.size()));
    out.insert(out.end(), smf.begin(), smf.end());
    if (smf.size() & 1) {
        out.push_back(0);
    }
    return out;
}

void ManualPlayerFixture::SetUp() {
    ASSERT_TRUE(folder.isValid());
    output = std::make_shared<quavero::media::ManualClockOutput>(44100);
    player = std::make_unique<TMediaPlayer>(nullptr, output);
    player->OnNotify = [this] { notices.push_back(player->NotifyValue()); };
}

void ManualPlayerFixture::TearDown() {
    player.reset();
    deliverNotices();
}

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
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

void ManualPlayerFixture::advance(std::int64_t milliseconds) {
    output->advanceMilliseconds(milliseconds);
    deliverNotices();
}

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
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

double ToneFit::levelDecibels(double expectedAmplitude) const {
    return 20 * std::log10(amplitude / expectedAmplitude);
}

double ToneFit::residualDecibels() const {
    return 20 * std::log10(residualRms / (amplitude / std::sqrt(2.0)));
}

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

std::int64_t firstFrameAbove(const std::vector<float>& samples, float threshold) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > threshold) {
            return static_cast<std::int64_t>(i / 2);
        }
    }
    return -1;
}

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
    if (crossings == 0) {
        return 0;
    }
    return static_cast<double>(crossings) * sampleRate / static_cast<double>(last - first);
}

std::string corpusDirectory(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(QUAVERO_CORPUS_DIR) / name;
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder.string() : std::string();
}

bool soundFontAvailable() {
    return !quavero::media::locateSoundFont().empty();
}

void waitForNotice(const std::vector<TMPNotifyValues>& notices) {
    QElapsedTimer timer;
    timer.start();
    while (notices.empty() && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

} // namespace mediatest

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
