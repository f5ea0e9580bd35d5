// Measures the media device end to end and prints a report. Sections can be chosen on the
// command line: memory open seek render realtime onsets gain (default: all, in that order).
#include "fixtures/MidiFile.h"
#include "fixtures/Sine.h"
#include "fixtures/WaveFile.h"
#include "media/device/TMediaPlayer.h"
#include "media/engine/ManualClockOutput.h"
#include "media/engine/NullAudioOutput.h"
#include "media/engine/PlaybackDevice.h"
#include "media/synth/MidiSource.h"
#include "media/synth/PeakLimiter.h"
#include "media/synth/SoundFontLocator.h"
#include "media/synth/Synthesizer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fluidsynth.h>
#include <fstream>
#include <random>
#include <set>
#include <sndfile.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using quavero::media::ManualClockOutput;
using quavero::media::NullAudioOutput;
using Clock = std::chrono::steady_clock;

namespace {

QString workFolder;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

bool commandExists(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command and returns the CPU seconds it used (its children included).
double runAndMeasure(const std::string& command) {
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    if (status != 0) {
        std::printf("    (command failed: %s)\n", command.c_str());
    }
    return cpuSeconds(RUSAGE_CHILDREN) - before;
}

// --- Generated MIDI files -------------------------------------------------------------------

using quavero::fixtures::MidiTrack;
using quavero::fixtures::TimedEvent;

// A format-0 file at 480 ticks a quarter and 480000 µs a quarter: a tick is a millisecond.
std::vector<std::uint8_t> midiBytes(std::vector<TimedEvent> events) {
    MidiTrack track =
        quavero::fixtures::trackOfTimedEvents(std::move(events), MidiTrack().tempo(0, 480000));
    return quavero::fixtures::smfFile(0, 480, {track.endOfTrack()});
}

// About `count` events: notes on all channels, a program change or a controller now and then.
std::vector<std::uint8_t> manyEventsFile(std::int64_t count) {
    std::vector<TimedEvent> events;
    events.reserve(static_cast<std::size_t>(count));
    std::mt19937 random(7);
    std::uint32_t tick = 0;
    while (static_cast<std::int64_t>(events.size()) + 2 < count) {
        const int channel = static_cast<int>(random() % 16);
        const int key = 36 + static_cast<int>(random() % 48);
        switch (random() % 16) {
        case 0:
            events.push_back({tick,
                              {static_cast<std::uint8_t>(0xC0 | channel),
                               static_cast<std::uint8_t>(random() % 128)}});
            break;
        case 1:
            events.push_back({tick,
                              {static_cast<std::uint8_t>(0xB0 | channel), 7,
                               static_cast<std::uint8_t>(random() % 128)}});
            break;
        default:
            events.push_back(
                {tick,
                 {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key), 90}});
            events.push_back(
                {tick + 40,
                 {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(key), 0}});
            break;
        }
        tick += random() % 4;
    }
    return midiBytes(std::move(events));
}

// A dense General MIDI piece: 15 melodic channels in chords plus drums, `seconds` long.
std::vector<std::uint8_t> denseFile(int seconds) {
    std::vector<TimedEvent> events;
    const int programs[16] = {0, 4, 24, 32, 40, 48, 52, 56, 61, 0, 65, 68, 73, 80, 88, 89};
    for (int channel = 0; channel < 16; ++channel) {
        if (channel != 9) {
            events.push_back({0,
                              {static_cast<std::uint8_t>(0xC0 | channel),
                               static_cast<std::uint8_t>(programs[channel])}});
        }
    }
    std::mt19937 random(11);
    for (std::uint32_t tick = 0; tick < static_cast<std::uint32_t>(seconds) * 1000; tick += 125) {
        for (int channel = 0; channel < 16; ++channel) {
            if (channel == 9) {
                const int drum = (tick / 125) % 2 ? 42 : 36;
                events.push_back({tick, {0x99, static_cast<std::uint8_t>(drum), 100}});
                events.push_back({tick + 60, {0x89, static_cast<std::uint8_t>(drum), 0}});
                continue;
            }
            if ((tick / 125 + static_cast<std::uint32_t>(channel)) % 2 != 0) {
                continue;
            }
            const int root = 48 + static_cast<int>(random() % 24);
            for (int interval : {0, 4, 7}) {
                events.push_back({tick,
                                  {static_cast<std::uint8_t>(0x90 | channel),
                                   static_cast<std::uint8_t>(root + interval), 80}});
                events.push_back({tick + 240,
                                  {static_cast<std::uint8_t>(0x80 | channel),
                                   static_cast<std::uint8_t>(root + interval), 0}});
            }
        }
    }
    return midiBytes(std::move(events));
}

// A typical General MIDI arrangement at 120 beats a minute: drums, bass, piano chords, a string
// pad and a melody, at usual velocities.
std::vector<std::uint8_t> typicalFile(int seconds) {
    std::vector<TimedEvent> events = {{0, {0xC0, 33}},    {0, {0xC1, 0}},      {0, {0xC2, 48}},
                                      {0, {0xC3, 73}},    {0, {0xB0, 7, 100}}, {0, {0xB1, 7, 90}},
                                      {0, {0xB2, 7, 80}}, {0, {0xB3, 7, 100}}};
    std::mt19937 random(23);
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    for (std::uint32_t beat = 0; beat * 500 < static_cast<std::uint32_t>(seconds) * 1000; ++beat) {
        const std::uint32_t tick = beat * 500;
        const auto& chord = chords[(beat / 4) % 4];
        // Drums: kick on 1 and 3, snare on 2 and 4, hi-hat on every eighth.
        const std::uint8_t drum = beat % 2 ? 38 : 36;
        events.push_back({tick, {0x99, drum, 100}});
        events.push_back({tick + 100, {0x89, drum, 0}});
        for (std::uint32_t eighth : {0u, 250u}) {
            events.push_back({tick + eighth, {0x99, 42, 80}});
            events.push_back({tick + eighth + 100, {0x89, 42, 0}});
        }
        // Bass: the chord's root, two octaves down, on every beat.
        const auto bass = static_cast<std::uint8_t>(chord[0] - 24);
        events.push_back({tick, {0x90, bass, 95}});
        events.push_back({tick + 450, {0x80, bass, 0}});
        // Piano: the chord on every beat.
        for (int key : chord) {
            events.push_back({tick, {0x91, static_cast<std::uint8_t>(key), 75}});
            events.push_back({tick + 400, {0x81, static_cast<std::uint8_t>(key), 0}});
        }
        // Strings: the chord held over each bar.
        if (beat % 4 == 0) {
            for (int key : chord) {
                events.push_back({tick, {0x92, static_cast<std::uint8_t>(key + 12), 70}});
                events.push_back({tick + 1950, {0x82, static_cast<std::uint8_t>(key + 12), 0}});
            }
        }
        // Melody: a flute line in eighths.
        for (std::uint32_t eighth : {0u, 250u}) {
            const auto key = static_cast<std::uint8_t>(chord[random() % 3] + 12);
            events.push_back({tick + eighth, {0x93, key, 90}});
            events.push_back({tick + eighth + 230, {0x83, key, 0}});
        }
    }
    return midiBytes(std::move(events));
}

QString writeFile(const QString& name, const std::vector<std::uint8_t>& bytes) {
    QString path = workFolder + "/" + name;
    quavero::fixtures::writeFile(path.toStdString(), bytes);
    return path;
}

QString writeSine(const QString& name, int rate, int channels, double seconds) {
    const quavero::fixtures::Sine sine{rate, channels, 440.0, 0.5,
                                       static_cast<std::int64_t>(seconds * rate)};
    return writeFile(name, quavero::fixtures::waveFile({.sampleRate = rate, .channels = channels},
                                                       quavero::fixtures::samplesOf(sine)));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// --- Sections ---------------------------------------------------------------------------------

void memorySection() {
    std::printf("\n== Memory while streaming a 1 GiB wave (sparse file, real header)\n");
    const QString path = workFolder + "/large.wav";
    {
        constexpr std::uint32_t total = 1u << 30;
        const quavero::fixtures::WaveFormat format{.sampleRate = 44100, .channels = 2};
        const auto header = quavero::fixtures::waveHeader(format, total - 44);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(reinterpret_cast<const char*>(header.data()),
                   static_cast<qint64>(header.size()));
        file.resize(total);
    }
    const long before = residentKilobytes();
    long peak = before;
    auto output = std::make_shared<ManualClockOutput>(44100);
    TMediaPlayer player(nullptr, output);
    player.SetFileName(path);
    auto start = Clock::now();
    player.Open();
    std::printf("  open: %.2f ms, length %lld s\n", secondsSince(start) * 1000,
                static_cast<long long>(player.Length() / 1000));
    std::mt19937 random(3);
    std::vector<double> seeks;
    player.Play();
    for (int round = 0; round < 40; ++round) {
        output->advanceMilliseconds(5000); // 200 s of audio in all
        peak = std::max(peak, residentKilobytes());
        const std::int64_t target =
            static_cast<std::int64_t>(random() % static_cast<std::uint32_t>(player.Length()));
        start = Clock::now();
        player.SetPosition(target);
        seeks.push_back(secondsSince(start) * 1e6);
        player.Play();
    }
    std::printf("  seek to a random place: median %.1f us, worst %.1f us\n", median(seeks),
                *std::max_element(seeks.begin(), seeks.end()));
    std::printf("  resident memory: %ld kB before, %ld kB at most while playing 200 s and seeking "
                "40 times: "
                "growth %ld kB\n",
                before, peak, peak - before);
    QFile::remove(path);
}

void openSection() {
    std::printf("\n== Open through TMediaPlayer (read, parse, set up), NullAudioOutput\n");
    auto output = std::make_shared<NullAudioOutput>(44100);
    for (std::int64_t count : {10'000LL, 1'000'000LL, 10'000'000LL}) {
        const QString path = writeFile(QString("events-%1.mid").arg(count), manyEventsFile(count));
        std::vector<double> times;
        const int rounds = count >= 10'000'000 ? 3 : 7;
        for (int round = 0; round < rounds; ++round) {
            TMediaPlayer player(nullptr, output);
            player.SetFileName(path);
            const auto start = Clock::now();
            player.Open();
            times.push_back(secondsSince(start) * 1000);
        }
        std::printf("  %9lld events (%6.1f MB): median %9.2f ms\n", static_cast<long long>(count),
                    static_cast<double>(QFile(path).size()) / 1e6, median(times));
    }
    const std::string corpus =
        std::string(QUAVERO_CORPUS_DIR) + "/midi-jazz-soft/test-all-gm-sounds.mid";
    if (QFile::exists(QString::fromStdString(corpus))) {
        std::vector<double> times;
        for (int round = 0; round < 7; ++round) {
            TMediaPlayer player(nullptr, output);
            player.SetFileName(QString::fromStdString(corpus));
            const auto start = Clock::now();
            player.Open();
            times.push_back(secondsSince(start) * 1000);
        }
        std::printf("  a normal file (test-all-gm-sounds.mid, 7.8 kB): median %.3f ms\n",
                    median(times));
    }
    const QString wave = writeSine("open.wav", 44100, 2, 10);
    std::vector<double> times;
    for (int round = 0; round < 7; ++round) {
        TMediaPlayer player(nullptr, output);
        player.SetFileName(wave);
        const auto start = Clock::now();
        player.Open();
        times.push_back(secondsSince(start) * 1000);
    }
    std::printf("  a 10 s wave: median %.3f ms\n", median(times));
}

void seekSection() {
    std::printf(
        "\n== Seek with chase at random places (manual clock: the chase runs in the call)\n");
    std::printf("  (the generated event files select all 128 programs on 16 channels at random)\n");
    std::vector<std::pair<std::string, QString>> files;
    for (std::int64_t count : {10'000LL, 1'000'000LL, 10'000'000LL}) {
        const QString name = QString("events-%1.mid").arg(count);
        const QString path = workFolder + "/" + name;
        if (!QFile::exists(path)) {
            writeFile(name, manyEventsFile(count));
        }
        files.push_back({std::to_string(count) + " events", path});
    }
    files.push_back(
        {"typical arrangement, 5 min", writeFile("typical-seek.mid", typicalFile(300))});
    for (const auto& [label, path] : files) {
        auto output = std::make_shared<ManualClockOutput>(44100);
        TMediaPlayer player(nullptr, output);
        player.SetFileName(path);
        player.Open();
        player.SetPosition(0); // the first use waits for the SoundFont; not counted
        std::mt19937 random(5);
        std::vector<double> times;
        for (int round = 0; round < 50; ++round) {
            const std::int64_t target =
                static_cast<std::int64_t>(random() % static_cast<std::uint32_t>(player.Length()));
            const auto start = Clock::now();
            player.SetPosition(target);
            times.push_back(secondsSince(start) * 1000);
        }
        std::printf("  %-28s median %.3f ms, worst %.3f ms\n", label.c_str(), median(times),
                    *std::max_element(times.begin(), times.end()));
    }
}

void renderSection() {
    std::printf("\n== Rendering speed (seconds of audio per CPU second)\n");
    const std::string soundFont = quavero::media::locateSoundFont();
    const QString dense = writeFile("dense.mid", denseFile(60));
    auto output = std::make_shared<ManualClockOutput>(44100);
    TMediaPlayer player(nullptr, output);
    player.SetFileName(dense);
    player.Open();
    player.SetPosition(0);
    const double audioSeconds = static_cast<double>(player.Length()) / 1000;
    player.Play();
    const double cpuBefore = cpuSeconds();
    output->advanceMilliseconds(player.Length());
    const double ours = cpuSeconds() - cpuBefore;
    std::printf("  dense GM file (%.0f s, 16 channels, chords and drums): ours %.1f x real time\n",
                audioSeconds, audioSeconds / ours);
    if (commandExists("fluidsynth")) {
        const double theirs =
            runAndMeasure("fluidsynth -ni -g 0.5 -r 44100 -F " + workFolder.toStdString() +
                          "/dense-fluidsynth.wav " + soundFont + " " + dense.toStdString());
        std::printf("  fluidsynth -ni -F (same file, SoundFont, gain and rate): %.1f x real time; "
                    "ours/theirs %.2f\n",
                    audioSeconds / theirs, theirs / ours);
    }
    // The wave path's conversion and decoding, beside sox, are in quavero_wave_bench.
}

void realtimeSection() {
    std::printf("\n== CPU share of real-time playback (NullAudioOutput, 5 s each)\n");
    auto output = std::make_shared<NullAudioOutput>(44100);
    const QString typical = writeFile("typical-rt.mid", typicalFile(30));
    const QString dense = writeFile("dense-rt.mid", denseFile(30));
    const QString wave = writeSine("rt.wav", 44100, 2, 30);
    const QString resampled = writeSine("rt-22050.wav", 22050, 2, 30);
    for (const auto& [label, path] :
         std::vector<std::pair<const char*, QString>>{{"typical MIDI arrangement", typical},
                                                      {"dense MIDI stress file", dense},
                                                      {"wave 44100 Hz", wave},
                                                      {"wave 22050 Hz (resampled)", resampled}}) {
        TMediaPlayer player(nullptr, output);
        player.SetFileName(path);
        player.Open();
        player.SetPosition(0); // waits for the SoundFont the first time
        player.Play();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double cpuBefore = cpuSeconds();
        const std::int64_t underrunsBefore = output->underrunCount();
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double share = (cpuSeconds() - cpuBefore) / secondsSince(start);
        std::printf("  %-28s %.2f %% of one core (position after: %lld ms; resident %ld MB; "
                    "underruns %lld)\n",
                    label, share * 100, static_cast<long long>(player.Position()),
                    residentKilobytes() / 1024,
                    static_cast<long long>(output->underrunCount() - underrunsBefore));
        player.Stop();
    }
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("  %-28s %.2f %% of one core\n", "idle (device open, stopped)",
                (cpuSeconds() - cpuBefore) / secondsSince(start) * 100);
}

std::vector<float> readWave(const std::string& path, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> samples;
    if (!file) {
        return samples;
    }
    rate = info.samplerate;
    std::vector<float> all(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, all.data(), info.frames);
    sf_close(file);
    samples.resize(static_cast<std::size_t>(info.frames) * 2);
    for (sf_count_t i = 0; i < info.frames; ++i) {
        samples[static_cast<std::size_t>(i) * 2] = all[static_cast<std::size_t>(i * info.channels)];
        samples[static_cast<std::size_t>(i) * 2 + 1] =
            all[static_cast<std::size_t>(i * info.channels + (info.channels > 1))];
    }
    return samples;
}

// The first frame near `expected` where the level rises clearly above what came just before.
std::int64_t onsetNear(const std::vector<float>& samples, std::int64_t expected, int rate) {
    const std::int64_t frames = static_cast<std::int64_t>(samples.size() / 2);
    auto level = [&](std::int64_t frame) {
        return std::max(std::fabs(samples[static_cast<std::size_t>(frame) * 2]),
                        std::fabs(samples[static_cast<std::size_t>(frame) * 2 + 1]));
    };
    float before = 0;
    for (std::int64_t frame = std::max<std::int64_t>(expected - rate / 50, 0);
         frame < expected - rate / 100; ++frame) {
        before = std::max(before, level(frame));
    }
    const float threshold = std::max(before * 4, 1e-3f);
    for (std::int64_t frame = std::max<std::int64_t>(expected - rate / 100, 0);
         frame < std::min(frames, expected + rate / 30); ++frame) {
        if (level(frame) > threshold) {
            return frame;
        }
    }
    return -1;
}

void onsetsSection() {
    std::printf("\n== Note onsets: ours against fluidsynth's own render of the same file\n");
    if (!commandExists("fluidsynth")) {
        std::printf("  fluidsynth is not installed; skipped\n");
        return;
    }
    // Percussion hits: sharp attacks that a level rise finds reliably.
    std::vector<TimedEvent> events;
    std::vector<std::int64_t> times;
    std::mt19937 random(17);
    std::uint32_t tick = 300;
    for (int note = 0; note < 40; ++note) {
        const std::uint8_t key = note % 2 ? 37 : 75; // side stick, claves
        events.push_back({tick, {0x99, key, 110}});
        events.push_back({tick + 60, {0x89, key, 0}});
        times.push_back(tick);
        tick += 250 + random() % 97; // off any block grid
    }
    events.push_back({tick + 500, {0xB0, 7, 100}});
    const QString file = writeFile("onsets.mid", midiBytes(events));
    auto output = std::make_shared<ManualClockOutput>(44100, ManualClockOutput::Capture::on);
    TMediaPlayer player(nullptr, output);
    player.SetFileName(file);
    player.Open();
    player.Play();
    output->advanceMilliseconds(player.Length());
    const std::vector<float> ours = output->takeCapturedSamples();
    const std::string theirsPath = workFolder.toStdString() + "/onsets-fluidsynth.wav";
    runAndMeasure("fluidsynth -ni -g 0.5 -r 44100 -F " + theirsPath + " " +
                  quavero::media::locateSoundFont() + " " + file.toStdString());
    int rate = 44100;
    const std::vector<float> theirs = readWave(theirsPath, rate);
    double largest = 0;
    double largestToEvent = 0;
    int matched = 0;
    for (std::int64_t milliseconds : times) {
        const std::int64_t expected = milliseconds * 44100 / 1000;
        const std::int64_t a = onsetNear(ours, expected, 44100);
        const std::int64_t b = onsetNear(theirs, expected, rate);
        if (a < 0 || b < 0) {
            continue;
        }
        ++matched;
        largest = std::max(largest, std::fabs(static_cast<double>(a - b)) * 1000 / 44100);
        largestToEvent =
            std::max(largestToEvent, std::fabs(static_cast<double>(a - expected)) * 1000 / 44100);
    }
    std::printf("  %d of %zu onsets found in both; largest offset ours-theirs %.2f ms; largest "
                "offset ours-event "
                "time %.2f ms\n",
                matched, times.size(), largest, largestToEvent);
}

// Level of a rendered stretch: RMS over all of it and over its sounding 50 ms windows, peak.
struct Level {
    double rms = 0;
    double rmsSounding = 0;
    double peak = 0;
};

Level levelOf(const std::vector<float>& sound) {
    Level level;
    double sum = 0;
    double sumSounding = 0;
    std::size_t sounding = 0;
    const std::size_t window = 44100 / 20 * 2;
    for (std::size_t start = 0; start + window <= sound.size(); start += window) {
        double windowSum = 0;
        for (std::size_t i = start; i < start + window; ++i) {
            windowSum += static_cast<double>(sound[i]) * sound[i];
            level.peak = std::max(level.peak, static_cast<double>(std::fabs(sound[i])));
        }
        sum += windowSum;
        if (std::sqrt(windowSum / window) > 0.001) { // above -60 dBFS
            sumSounding += windowSum;
            sounding += window;
        }
    }
    level.rms = sound.empty() ? 0 : std::sqrt(sum / static_cast<double>(sound.size()));
    level.rmsSounding = sounding ? std::sqrt(sumSounding / static_cast<double>(sounding)) : 0;
    return level;
}

double decibels(double value) {
    return value > 0 ? 20 * std::log10(value) : -999;
}

// Every MIDI file of the corpus (and two generated ones) rendered through a MidiSource of its own
// on a manual clock, at the synthesizer's gain or the one given as gain=G: RMS, peak and the share
// of frames the limiter turned down. Files longer than five minutes: their first five minutes.
void gainSection(double gainOverride) {
    const double gain = gainOverride > 0 ? gainOverride : quavero::media::Synthesizer::gain;
    std::printf(
        "\n== Level at synth.gain %.2f (limiter at %.1f dBFS; at most the first 5 minutes)\n", gain,
        decibels(quavero::media::PeakLimiter::ceiling));
    std::vector<std::pair<std::string, QString>> inputs;
    const std::string folder = std::string(QUAVERO_CORPUS_DIR) + "/midi-jazz-soft";
    if (QFile::exists(QString::fromStdString(folder))) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".mid") {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            inputs.push_back(
                {name, QString::fromStdString(folder) + u'/' + QString::fromStdString(name)});
        }
    } else {
        std::printf("  (the shared corpus is absent: generated files only)\n");
    }
    inputs.push_back(
        {"typical arrangement (generated)", writeFile("typical.mid", typicalFile(60))});
    inputs.push_back({"dense stress file (generated)", writeFile("dense-gain.mid", denseFile(60))});
    std::printf("  %-48s %8s %9s %9s %8s %9s\n", "file", "seconds", "RMS dBFS", "sounding", "peak",
                "limited");
    double worstTypicalPeak = -999;
    for (const auto& [name, path] : inputs) {
        auto clock = std::make_shared<ManualClockOutput>(44100, ManualClockOutput::Capture::on);
        std::shared_ptr<quavero::media::MidiSource> source;
        try {
            source =
                quavero::media::MidiSource::open(*clock, std::filesystem::path(path.toStdString()));
        } catch (const std::exception&) {
            std::printf("  %-48s   (refused)\n", name.c_str());
            continue;
        }
        quavero::media::PlaybackDevice device(clock, source);
        fluid_synth_set_gain(source->synthesizer(), static_cast<float>(gain));
        device.play(1, quavero::media::AutoRewindMode::on);
        const std::int64_t length = device.lengthFrames() * 1000 / 44100;
        const std::int64_t rendered = std::min<std::int64_t>(length, 300000);
        Level level;
        std::vector<float> sound;
        for (std::int64_t done = 0; done < rendered; done += 10000) {
            clock->advanceMilliseconds(std::min<std::int64_t>(10000, rendered - done));
            std::vector<float> piece = clock->takeCapturedSamples();
            sound.insert(sound.end(), piece.begin(), piece.end());
        }
        level = levelOf(sound);
        const auto& limiter = source->limiter();
        const double limited = limiter.framesOut() > 0
                                   ? 100.0 * static_cast<double>(limiter.framesReduced()) /
                                         static_cast<double>(limiter.framesOut())
                                   : 0;
        std::printf("  %-48s %8.1f %9.1f %9.1f %8.1f %8.2f%%\n", name.c_str(),
                    static_cast<double>(rendered) / 1000.0, decibels(level.rms),
                    decibels(level.rmsSounding), decibels(level.peak), limited);
        if (name.find("stress") == std::string::npos) {
            worstTypicalPeak = std::max(worstTypicalPeak, decibels(level.peak));
        }
    }
    std::printf("  loudest peak of the files above but the stress file: %.1f dBFS\n",
                worstTypicalPeak);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    workFolder = folder.path();
    std::set<std::string> chosen;
    double gainOverride = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("gain=", 0) == 0) {
            gainOverride = std::stod(argument.substr(5));
            chosen.insert("gain");
        } else {
            chosen.insert(argument);
        }
    }
    auto wanted = [&](const char* name) { return chosen.empty() || chosen.count(name) > 0; };
    if (quavero::media::locateSoundFont().empty()) {
        std::printf("no SoundFont installed (fluid-soundfont-gm): MIDI figures are meaningless\n");
    }
    std::printf("SoundFont: %s\n", quavero::media::locateSoundFont().c_str());
    if (wanted("memory"))
        memorySection();
    if (wanted("open"))
        openSection();
    if (wanted("seek"))
        seekSection();
    if (wanted("render"))
        renderSection();
    if (wanted("realtime"))
        realtimeSection();
    if (wanted("onsets"))
        onsetsSection();
    if (wanted("gain"))
        gainSection(gainOverride);
    return 0;
}
