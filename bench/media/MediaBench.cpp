// Measures the media device end to end and prints a report. Sections can be chosen on the
// command line: memory open seek deviceseek render realtime onsets gain (default: all, in that
// order), and deviceseek-pulse and underruns (only when named: they need a sound server, and
// underruns plays for minutes).
// `quavero_media_bench render-file IN OUT FRAMES` is ours as a whole process for the render
// section: IN through the device on the manual clock, FRAMES frames of raw float stereo to OUT.
#include "fixtures/GeneralMidiPieces.h"
#include "fixtures/MidiFile.h"
#include "fixtures/Sine.h"
#include "fixtures/WaveFile.h"
#include "media/device/TMediaPlayer.h"
#include "media/engine/DefaultAudioOutput.h"
#include "media/engine/ManualClockOutput.h"
#include "media/engine/NullAudioOutput.h"
#include "media/engine/PlaybackDevice.h"
#include "media/engine/PulseAudioOutput.h"
#include "media/synth/MidiSource.h"
#include "media/synth/PeakLimiter.h"
#include "media/synth/SoundFontLocator.h"
#include "media/synth/Synthesizer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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
#include <sched.h>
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

// Set by main before the first section runs. The temporary folder behind it belongs to main and
// goes with it, so generated files last for one run.
QString workFolder;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// User plus system time. RUSAGE_SELF covers all threads of this process, the render threads
// included; RUSAGE_CHILDREN covers child processes that have ended and been waited for.
double cpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Linux reports the figure as a line such as "VmRSS:   12345 kB"; stol skips the blanks after the
// colon and stops at the unit. Without such a line the result is 0.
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

// `command -v` is built into the shell and looks the name up without running it. The name goes in
// unquoted, so it must be a plain word.
bool commandExists(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command and returns the CPU seconds it used (its children included).
double runAndMeasure(const std::string& command) {
    // The children's counter only grows when a child has been waited for, which std::system does
    // before it returns. The difference is therefore this command's time, as long as it leaves
    // nothing running in the background and no other child is reaped meanwhile.
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    // A failure is reported but the time is still returned, so a figure that follows such a line
    // in the report measures a failed run.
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
    // The tempo goes in at tick 0, ahead of the events, because it is what makes a tick last a
    // millisecond: 480000 µs over 480 ticks is 1000 µs.
    MidiTrack track =
        quavero::fixtures::trackOfTimedEvents(std::move(events), MidiTrack().tempo(0, 480000));
    return quavero::fixtures::smfFile(0, 480, {track.endOfTrack()});
}

using quavero::fixtures::allProgramsFile;
using quavero::fixtures::manyEventsFile;

std::vector<std::uint8_t> denseFile(int seconds) {
    return quavero::fixtures::denseGeneralMidiFile(seconds);
}

std::vector<std::uint8_t> typicalFile(int seconds) {
    return quavero::fixtures::typicalGeneralMidiFile(seconds);
}

QString writeFile(const QString& name, const std::vector<std::uint8_t>& bytes) {
    QString path = workFolder + "/" + name;
    quavero::fixtures::writeFile(path.toStdString(), bytes);
    return path;
}

// The length is cut to whole frames: 10 s at 44100 Hz are 441,000 of them, whatever the number of
// channels.
QString writeSine(const QString& name, int rate, int channels, double seconds) {
    const quavero::fixtures::Sine sine{rate, channels, 440.0, 0.5,
                                       static_cast<std::int64_t>(seconds * rate)};
    return writeFile(name, quavero::fixtures::waveFile({.sampleRate = rate, .channels = channels},
                                                       quavero::fixtures::samplesOf(sine)));
}

// For an even count this is the upper of the two middle values: of 50 times it takes index 25, the
// 26th smallest. An empty list gives 0. The parameter is a copy, so callers keep their order.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Every MIDI file of the shared corpus, by name; none when the corpus is absent.
std::vector<std::pair<std::string, QString>> corpusMidiFiles() {
    std::vector<std::pair<std::string, QString>> files;
    const std::string folder = std::string(QUAVERO_CORPUS_DIR) + "/midi-jazz-soft";
    if (!QFile::exists(QString::fromStdString(folder))) {
        return files;
    }
    std::vector<std::string> names;
    // Looks at this folder alone, without subfolders, and at the extension in lower case.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".mid") {
            names.push_back(entry.path().filename().string());
        }
    }
    // Directory order is undefined; sorted names keep the rows of two reports comparable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        files.push_back(
            {name, QString::fromStdString(folder) + u'/' + QString::fromStdString(name)});
    }
    return files;
}

// --- Sections ---------------------------------------------------------------------------------

void memorySection() {
    std::printf("\n== Memory while streaming a 1 GiB wave (sparse file, real header)\n");
    const QString path = workFolder + "/large.wav";
    {
        // The header promises a data chunk that fills the file to exactly 1 GiB after its own 44
        // bytes. The enclosing block closes the file, and so flushes the header, before the player
        // opens it.
        constexpr std::uint32_t total = 1u << 30;
        const quavero::fixtures::WaveFormat format{.sampleRate = 44100, .channels = 2};
        const auto header = quavero::fixtures::waveHeader(format, total - 44);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(reinterpret_cast<const char*>(header.data()),
                   static_cast<qint64>(header.size()));
        // Growing the file without writing leaves a hole that reads as zeros and takes hardly any
        // disk space where the file system supports sparse files.
        file.resize(total);
    }
    // Taken before the output and the player exist, so their own buffers count towards the growth.
    const long before = residentKilobytes();
    long peak = before;
    auto output = std::make_shared<ManualClockOutput>(44100);
    TMediaPlayer player(nullptr, output);
    player.SetFileName(path);
    auto start = Clock::now();
    player.Open();
    std::printf("  open: %.2f ms, length %lld s\n", secondsSince(start) * 1000,
                static_cast<long long>(player.Length() / 1000));
    // The fixed seed gives the same places on each run, which keeps two reports comparable.
    std::mt19937 random(3);
    std::vector<double> seeks;
    player.Play();
    for (int round = 0; round < 40; ++round) {
        output->advanceMilliseconds(5000); // 200 s of audio in all
        // Memory is sampled once after each 5 s of rendering; a short-lived peak inside an advance
        // is not seen.
        peak = std::max(peak, residentKilobytes());
        // The places are in milliseconds. The remainder needs a length above 0.
        const std::int64_t target =
            static_cast<std::int64_t>(random() % static_cast<std::uint32_t>(player.Length()));
        start = Clock::now();
        player.SetPosition(target);
        seeks.push_back(secondsSince(start) * 1e6);
        // Outside the timed stretch, so the seek figure holds SetPosition alone. Asking to play
        // again makes the next advance render from the new place.
        player.Play();
    }
    std::printf("  seek to a random place: median %.1f us, worst %.1f us\n", median(seeks),
                *std::max_element(seeks.begin(), seeks.end()));
    std::printf("  resident memory: %ld kB before, %ld kB at most while playing 200 s and seeking "
                "40 times: "
                "growth %ld kB\n",
                before, peak, peak - before);
    // The other files wait for the temporary folder to go; this one is removed at once because of
    // its size.
    QFile::remove(path);
}

// A generated file of about `count` events in `tracks` interleaved tracks, written once.
QString eventsFile(std::int64_t count, int tracks) {
    // The name holds both parameters and so works as a cache key: the open, seek and deviceseek
    // sections share a file once it is written. A change in what the generator takes must show in
    // the name too.
    const QString name = QString("events-%1-%2.mid").arg(count).arg(tracks);
    const QString path = workFolder + "/" + name;
    return QFile::exists(path) ? path : writeFile(name, manyEventsFile(count, tracks));
}

void openSection() {
    std::printf("\n== Open through TMediaPlayer (read, parse, merge the tracks, set up), "
                "NullAudioOutput\n");
    // One output serves all players of the section and is made before the clock starts, so
    // creating it is not part of any figure.
    auto output = std::make_shared<NullAudioOutput>(44100);
    for (std::int64_t count : {10'000LL, 1'000'000LL, 10'000'000LL}) {
        for (int tracks : {1, 16}) {
            const QString path = eventsFile(count, tracks);
            std::vector<double> times;
            // The largest file takes long enough that three rounds must do.
            const int rounds = count >= 10'000'000 ? 3 : 7;
            for (int round = 0; round < rounds; ++round) {
                // A fresh player in each round makes every open a first open for it. The median
                // keeps a slow first read from disk from setting the figure.
                TMediaPlayer player(nullptr, output);
                player.SetFileName(path);
                const auto start = Clock::now();
                player.Open();
                times.push_back(secondsSince(start) * 1000);
            }
            std::printf("  %9lld events in %2d track%s (%6.1f MB): median %9.2f ms\n",
                        static_cast<long long>(count), tracks, tracks == 1 ? " " : "s",
                        static_cast<double>(QFile(path).size()) / 1e6, median(times));
        }
    }
    std::printf("  (the 10-million-event file against FluidSynth's own player, with peak memory: "
                "scripts/bench.sh user -- open)\n");
    const std::string corpus =
        std::string(QUAVERO_CORPUS_DIR) + "/midi-jazz-soft/test-all-gm-sounds.mid";
    // Skipped without a word when the corpus is absent, as the generated files above give figures
    // anyway.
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
    // A wave has no events to parse or merge, so it shows what opening costs apart from MIDI.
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

// Seeks at the device: TMediaPlayer::SetPosition, on the manual clock (the change runs in the
// call) and on the real-time null output (the call waits until the render thread has applied
// it, as it does on a sound device), at random places.
void seekSection() {
    std::printf("\n== Seek at the device (TMediaPlayer::SetPosition with chase, random places)\n");
    std::printf("  (the generated event files select all 128 programs on 16 channels at random)\n");
    std::vector<std::pair<std::string, QString>> files;
    for (std::int64_t count : {10'000LL, 1'000'000LL, 10'000'000LL})
        files.push_back({std::to_string(count) + " events, 16 tracks", eventsFile(count, 16)});
    files.push_back(
        {"all 128 programs, 3.6 s", writeFile("all-programs.mid", allProgramsFile(400))});
    files.push_back(
        {"typical arrangement, 5 min", writeFile("typical-seek.mid", typicalFile(300))});
    std::printf("  %-30s %25s %25s\n", "", "manual clock", "real-time null output");
    for (const auto& [label, path] : files) {
        std::vector<double> medians;
        std::vector<double> worsts;
        // The order matters: the manual clock comes first and fills index 0 of both lists, the
        // real-time output index 1, and the printed columns rely on it.
        for (bool realTime : {false, true}) {
            std::shared_ptr<quavero::media::AudioOutput> output;
            if (realTime)
                output = std::make_shared<NullAudioOutput>(44100);
            else
                output = std::make_shared<ManualClockOutput>(44100);
            TMediaPlayer player(nullptr, output);
            player.SetFileName(path);
            player.Open();
            player.SetPosition(0); // the first use waits for the SoundFont; not counted
            // Seeded anew for each output, so both columns time the same 50 places.
            std::mt19937 random(5);
            std::vector<double> times;
            // The player is not started here: these are seeks without playback. deviceSeekTimes
            // below does the same while the file plays.
            for (int round = 0; round < 50; ++round) {
                const std::int64_t target = static_cast<std::int64_t>(
                    random() % static_cast<std::uint32_t>(player.Length()));
                const auto start = Clock::now();
                player.SetPosition(target);
                times.push_back(secondsSince(start) * 1000);
            }
            medians.push_back(median(times));
            worsts.push_back(*std::max_element(times.begin(), times.end()));
        }
        std::printf("  %-30s median %7.3f, worst %7.3f ms   median %7.3f, worst %7.3f ms\n",
                    label.c_str(), medians[0], worsts[0], medians[1], worsts[1]);
    }
}

// Seeks as the window asks for them, timed at the device: TMediaPlayer's SetPosition on a
// real-time output (a render thread of its own) while the file plays, then Play again. A wave
// shows the engine's round trip alone (its seek costs nothing of its own).
std::vector<double> deviceSeekTimes(const std::shared_ptr<quavero::media::AudioOutput>& output,
                                    const QString& path) {
    std::vector<double> times;
    TMediaPlayer player(nullptr, output);
    player.SetFileName(path);
    // A file the device refuses gives an empty list, which deviceSeekRun takes as a sign to leave
    // the file out.
    try {
        player.Open();
    } catch (const std::exception&) {
        return times;
    }
    // Under 10 ms there is nowhere to seek to, and a length of 0 would make the remainder below a
    // division by zero.
    if (player.Length() < 10) {
        return times;
    }
    player.Play();
    // Gives the render thread time to get going, so that the first seek meets running playback as
    // the others do.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::mt19937 random(5);
    for (int round = 0; round < 50; ++round) {
        const std::int64_t target =
            static_cast<std::int64_t>(random() % static_cast<std::uint32_t>(player.Length()));
        // The clock covers SetPosition alone. Play and the 20 ms of sound between the seeks stay
        // outside, so that each seek starts from a playing device and not from the tail of the
        // last one.
        const auto start = Clock::now();
        player.SetPosition(target);
        times.push_back(secondsSince(start) * 1000);
        player.Play();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    player.Stop();
    return times;
}

// How this process's threads are scheduled: the render threads ask for real-time scheduling,
// which the system may refuse.
std::string threadScheduling() {
    int realTime = 0;
    int normal = 0;
    // Linux lists one entry per thread here, named by its thread id, which sched_getscheduler
    // accepts in place of a process id.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        // The kernel adds the reset-on-fork flag to the policy it returns. Without the mask a
        // real-time thread that carries the flag would match neither policy and be counted as
        // normal. A failed query gives -1 and counts as normal as well.
        const int policy =
            sched_getscheduler(std::stoi(entry.path().filename().string())) & ~SCHED_RESET_ON_FORK;
        (policy == SCHED_FIFO || policy == SCHED_RR ? realTime : normal) += 1;
    }
    return std::to_string(realTime) + " thread(s) real-time, " + std::to_string(normal) + " normal";
}

// Runs the same seeks over the corpus and two generated files, then over a plain wave. The
// difference between the two sums is roughly what finding the place in a MIDI file adds. The
// output is passed in so that the null output and the PulseAudio server give reports of the same
// form.
void deviceSeekRun(const std::shared_ptr<quavero::media::AudioOutput>& output) {
    std::vector<std::pair<std::string, QString>> files = corpusMidiFiles();
    // The largest file stands for the heaviest case: a seek to a late place has millions of events
    // before it.
    files.push_back({"10 million events, 16 tracks, 128 programs", eventsFile(10'000'000, 16)});
    files.push_back(
        {"typical arrangement, 5 min", writeFile("typical-seek.mid", typicalFile(300))});
    double worstOfAll = 0;
    std::string worstFile;
    std::vector<double> all;
    for (const auto& [label, path] : files) {
        const std::vector<double> times = deviceSeekTimes(output, path);
        if (times.empty()) {
            continue;
        }
        const double worst = *std::max_element(times.begin(), times.end());
        // All times are pooled, so the overall median and percentile weigh every seek alike and
        // not every file.
        all.insert(all.end(), times.begin(), times.end());
        if (worst > worstOfAll) {
            worstOfAll = worst;
            worstFile = label;
        }
        std::printf("  %-48s median %.3f ms, worst %.3f ms\n", label.c_str(), median(times), worst);
    }
    // Sorted because the percentile below is read by index: of 600 times it takes index 594, which
    // leaves five longer ones above it.
    std::sort(all.begin(), all.end());
    const auto overOneMillisecond = [](const std::vector<double>& times) {
        return std::count_if(times.begin(), times.end(), [](double t) { return t > 1.0; });
    };
    std::printf("  all MIDI files: median %.3f ms, 99th percentile %.3f ms, worst %.3f ms (%s); "
                "%ld of %zu over 1 ms\n",
                median(all), all.empty() ? 0.0 : all[all.size() * 99 / 100], worstOfAll,
                worstFile.c_str(), static_cast<long>(overOneMillisecond(all)), all.size());
    // The first call writes the wave and the loop below reuses it by name. Four passes of 50 make
    // the 200 seeks named in the report and give the 99th percentile more than a single value
    // above it.
    std::vector<double> wave =
        deviceSeekTimes(output, writeSine("seek-reference.wav", 44100, 2, 60));
    for (int again = 0; again < 3; ++again) {
        const std::vector<double> more =
            deviceSeekTimes(output, workFolder + "/seek-reference.wav");
        wave.insert(wave.end(), more.begin(), more.end());
    }
    std::sort(wave.begin(), wave.end());
    std::printf("  a 60 s wave, 200 seeks (the engine's round trip alone): median %.3f ms, 99th "
                "percentile %.3f ms, worst %.3f ms; %ld over 1 ms\n",
                median(wave), wave[wave.size() * 99 / 100], wave.back(),
                static_cast<long>(overOneMillisecond(wave)));
    std::printf("  scheduling while playing: %s\n", threadScheduling().c_str());
}

void deviceSeekSection() {
    std::printf(
        "\n== Seek while playing, every corpus file (TMediaPlayer::SetPosition, NullAudioOutput; "
        "50 seeks a file, 20 ms of playing between them)\n");
    deviceSeekRun(std::make_shared<NullAudioOutput>(44100));
}

// The same through the player's default output into a PulseAudio server of our own with a null
// sink, started here on a socket in the work folder and stopped at the end: a seek there also
// asks the server where it is and writes what it holds anew.
void deviceSeekPulseSection() {
    std::printf("\n== Seek while playing through the default output, a private PulseAudio "
                "server with a null sink (as deviceseek)\n");
    // Both are needed: pulseaudio as the server and pactl to ask whether it answers yet.
    if (!commandExists("pulseaudio") || !commandExists("pactl")) {
        std::printf("  (pulseaudio and pactl not found: scripts/install-deps.sh bench)\n");
        return;
    }
    const std::string socket = workFolder.toStdString() + "/pulse";
    QProcess server;
    server.setStandardErrorFile(workFolder + "/pulseaudio.log");
    // With -n the server loads no default script and has just the two modules named here, so no
    // real sound card is involved. It stays in the foreground so that QProcess holds the server
    // itself and can end it, and it neither leaves when idle nor on a client's request.
    server.start(
        "pulseaudio",
        {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disallow-exit",
         "-L", "module-null-sink sink_name=quavero_seek rate=44100", "-L",
         QString::fromStdString("module-native-protocol-unix auth-anonymous=1 socket=" + socket)});
    // Must come before the default output is made, as PulseAudio clients read the variable when
    // they connect. It points them at the private socket instead of the user's own server.
    qputenv("PULSE_SERVER", QByteArray::fromStdString("unix:" + socket));
    // This variable forces SDL's choice of audio driver, so a value left over from the caller's
    // environment could steer sound away from the server.
    qunsetenv("SDL_AUDIODRIVER");
    bool answered = false;
    // The socket appears some time after the process starts. Up to 100 tries with 100 ms between
    // them allow about 10 s, and the loop ends at the first answer.
    for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
        answered =
            std::system(("PULSE_SERVER=unix:" + socket + " pactl info >/dev/null 2>&1").c_str()) ==
            0;
        if (!answered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!answered) {
        std::printf("  (the private PulseAudio server did not start; see its log)\n");
    } else {
        std::shared_ptr<quavero::media::AudioOutput> output = quavero::media::defaultAudioOutput();
        // The report names the output really in use; with some other output the figures below
        // would say nothing about PulseAudio.
        std::printf("  output: %s\n",
                    dynamic_cast<quavero::media::PulseAudioOutput*>(output.get()) != nullptr
                        ? "PulseAudioOutput"
                        : "not the PulseAudio output (the server was not used)");
        deviceSeekRun(output);
        // The pointer is null for another kind of output, and the late rewrites are then shown as
        // 0.
        const auto* pulse = dynamic_cast<quavero::media::PulseAudioOutput*>(output.get());
        std::printf("  underruns meanwhile: %lld; rewrites that reached the server late: %lld\n",
                    static_cast<long long>(output->underrunCount()),
                    static_cast<long long>(pulse != nullptr ? pulse->lateRewriteCount() : 0));
    }
    // Asks politely first and kills after 5 s. The wait after the kill lets the process be reaped
    // before its QProcess is destroyed.
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished();
    }
}

// Ours as a whole process, like fluidsynth -F: renders a MIDI file through the device on the
// manual clock and writes `frames` frames of raw 32-bit float stereo.
int renderFileMode(const char* input, const char* outputPath, std::int64_t frames) {
    auto output = std::make_shared<ManualClockOutput>(44100, ManualClockOutput::Capture::on);
    TMediaPlayer player(nullptr, output);
    // The argument comes from the command line in the system's own encoding, hence the local
    // conversion.
    player.SetFileName(QString::fromLocal8Bit(input));
    player.Open();
    player.Play();
    std::FILE* out = std::fopen(outputPath, "wb");
    if (out == nullptr)
        return 1;
    // Works in blocks of one second, so memory stays the same however long the render. The last
    // block is the remainder: 100,000 frames become 44,100, 44,100 and 11,800.
    for (std::int64_t done = 0; done < frames; done += 44100) {
        output->advanceFrames(std::min<std::int64_t>(44100, frames - done));
        const std::vector<float> block = output->takeCapturedSamples();
        std::fwrite(block.data(), sizeof(float), block.size(), out);
    }
    // fclose writes out what is still buffered, so a disk that fills up at the end shows here and
    // in the exit code.
    return std::fclose(out) == 0 ? 0 : 1;
}

// A frame is two 32-bit floats, 8 bytes. A file that does not exist has size 0 and so gives 0
// frames.
std::int64_t floatStereoFrames(const std::string& path) {
    return static_cast<std::int64_t>(QFile(QString::fromStdString(path)).size()) / 8;
}

// Our render against fluidsynth -F, like for like: both whole processes (start, the SoundFont
// with dynamic sample loading, the file, rendering, raw 32-bit float stereo to a file), the same
// SoundFont, rate, gain, reverb and chorus, and the same number of frames (ours renders as many
// as fluidsynth writes, its release tail included). Then the CPU per second of audio with the
// start-up cancelled: the difference between a 60 s and a 10 s file over the 50 s between.
void renderSection(const char* self) {
    std::printf("\n== Rendering a dense MIDI file, ours against fluidsynth -F (whole processes, "
                "CPU of each, medians of 5 alternating pairs)\n");
    if (!commandExists("fluidsynth")) {
        std::printf("  fluidsynth is not installed; skipped\n");
        return;
    }
    const std::string soundFont = quavero::media::locateSoundFont();
    const std::string folder = workFolder.toStdString();
    // CPU seconds of each side and the seconds of audio they rendered, for one file length.
    struct Figures {
        double ours = 0, theirs = 0, seconds = 0;
    };
    std::vector<Figures> byLength;
    // The long file must come first: the subtraction at the end takes entry 0 as the 60 s file and
    // entry 1 as the 10 s one.
    for (int length : {60, 10}) {
        const std::string midi =
            writeFile(QString("dense-%1.mid").arg(length), denseFile(length)).toStdString();
        const std::string theirsOut = folder + "/dense-fluidsynth.raw";
        std::string theirsCommand = "fluidsynth -ni -q -F " + theirsOut;
        theirsCommand += " -T raw -O float -E little -r 44100 -g ";
        theirsCommand += std::to_string(quavero::media::Synthesizer::gain);
        theirsCommand += " -R 1 -C 1 -o synth.dynamic-sample-loading=1 ";
        theirsCommand += soundFont;
        theirsCommand += ' ';
        theirsCommand += midi;
        runAndMeasure(theirsCommand); // warms the caches and tells the length
        // fluidsynth decides the length, since it also writes the release tail. Ours is then told
        // to render exactly as many frames.
        const std::int64_t frames = floatStereoFrames(theirsOut);
        const std::string oursOut = folder + "/dense-ours.raw";
        // Starts this same program again in its render-file mode, so that process start and
        // SoundFont loading count for ours as they do for fluidsynth.
        std::string oursCommand = std::string(self) + " render-file ";
        oursCommand += midi;
        oursCommand += ' ';
        oursCommand += oursOut;
        oursCommand += ' ';
        oursCommand += std::to_string(frames);
        // An untimed run for our side as well, so neither side's first counted run has to fill the
        // file cache.
        runAndMeasure(oursCommand);
        std::vector<double> ours;
        std::vector<double> theirs;
        for (int round = 0; round < 5; ++round) {
            // The order flips each round, so that a machine growing warmer or busier does not
            // favour the side that runs second.
            if (round % 2 == 0) {
                ours.push_back(runAndMeasure(oursCommand));
                theirs.push_back(runAndMeasure(theirsCommand));
            } else {
                theirs.push_back(runAndMeasure(theirsCommand));
                ours.push_back(runAndMeasure(oursCommand));
            }
        }
        const Figures figures{median(ours), median(theirs), static_cast<double>(frames) / 44100};
        std::printf("  %2d s file, %.2f s of audio on both sides (ours wrote %.2f s): ours %.3f s, "
                    "fluidsynth %.3f s of CPU; ratio %.2f\n",
                    length, figures.seconds,
                    static_cast<double>(floatStereoFrames(oursOut)) / 44100, figures.ours,
                    figures.theirs, figures.ours / figures.theirs);
        byLength.push_back(figures);
    }
    // Start-up costs the same for both lengths and drops out of the difference. If the long file
    // took 1.5 s of CPU and the short one 0.5 s, with 50 s of audio between them, that is 0.02 s
    // per second.
    const double audio = byLength[0].seconds - byLength[1].seconds;
    const double ours = (byLength[0].ours - byLength[1].ours) / audio;
    const double theirs = (byLength[0].theirs - byLength[1].theirs) / audio;
    std::printf("  per second of audio, start-up cancelled: ours %.4f s, fluidsynth %.4f s; "
                "ratio %.2f\n",
                ours, theirs, ours / theirs);
    // The wave path's conversion and decoding, beside sox, are in quavero_wave_bench.
}

void realtimeSection() {
    std::printf("\n== CPU share of real-time playback (NullAudioOutput, 5 s each)\n");
    auto output = std::make_shared<NullAudioOutput>(44100);
    // 30 s of material outlasts the 5.3 s each file plays, so playback does not end inside the
    // measured stretch.
    const QString typical = writeFile("typical-rt.mid", typicalFile(30));
    const QString dense = writeFile("dense-rt.mid", denseFile(30));
    const QString wave = writeSine("rt.wav", 44100, 2, 30);
    // Half the output rate, which brings in the resampling that the 44100 Hz wave does not need.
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
        // Lets the burst of work at the start of playback pass before the CPU time is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double cpuBefore = cpuSeconds();
        // The output is shared by all four files and its counter runs on, so the difference is
        // what belongs to this one.
        const std::int64_t underrunsBefore = output->underrunCount();
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        // Divides by the time that really passed, since a sleep may last longer than asked. The
        // CPU time is that of the whole process, so the render thread is in it.
        const double share = (cpuSeconds() - cpuBefore) / secondsSince(start);
        // The position is printed as a check that playback ran: it should stand near 5300 ms, the
        // 300 ms of settling plus the 5 s.
        std::printf("  %-28s %.2f %% of one core (position after: %lld ms; resident %ld MB; "
                    "underruns %lld)\n",
                    label, share * 100, static_cast<long long>(player.Position()),
                    residentKilobytes() / 1024,
                    static_cast<long long>(output->underrunCount() - underrunsBefore));
        player.Stop();
    }
    // The output still exists while no player does, so this is the cost of keeping it open. It is
    // the base to hold the shares above against.
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("  %-28s %.2f %% of one core\n", "idle (device open, stopped)",
                (cpuSeconds() - cpuBefore) / secondsSince(start) * 100);
}

// Plays a typical MIDI arrangement and a wave, alternately, through the process's default output
// (the sound server the environment names) with every other core kept busy by stress-ng, and
// counts the underruns the output reports. QUAVERO_UNDERRUN_SECONDS sets how long (600).
void underrunSection() {
    const char* chosen = std::getenv("QUAVERO_UNDERRUN_SECONDS");
    // atoi gives 0 for text that is no number, and max turns that into the shortest run of 1 s.
    const int seconds = chosen != nullptr ? std::max(std::atoi(chosen), 1) : 600;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf("\n== underruns: %d s of playback through the default output, %ld other cores "
                "busy\n",
                seconds, cores - 1);
    FILE* load = nullptr;
    // With a single core the count would be 0, which stress-ng reads as one worker per processor
    // instead of none.
    if (commandExists("stress-ng") && cores > 1) {
        // The load lasts 5 s longer than the playback, so the last seconds are played under load
        // too, and it then ends by itself.
        const std::string command = "stress-ng --cpu " + std::to_string(cores - 1) + " --timeout " +
                                    std::to_string(seconds + 5) + " >/dev/null 2>&1";
        // popen returns at once and leaves the load running beside the playback; std::system would
        // wait for it to finish.
        load = popen(command.c_str(), "r");
    } else {
        std::printf("  (stress-ng not found: no load)\n");
    }
    std::shared_ptr<quavero::media::AudioOutput> output = quavero::media::defaultAudioOutput();
    const QString midi = writeFile("typical-underruns.mid", typicalFile(60));
    const QString wave = writeSine("underruns.wav", 44100, 2, 60);
    const std::int64_t before = output->underrunCount();
    const auto start = Clock::now();
    std::int64_t playedMilliseconds = 0;
    // Even rounds play the MIDI file, odd ones the wave, each with a new player on the same
    // output, until the time is used up.
    for (int round = 0; secondsSince(start) < seconds; ++round) {
        TMediaPlayer player(nullptr, output);
        player.SetFileName(round % 2 == 0 ? midi : wave);
        player.Open();
        player.Play();
        const auto piece = Clock::now();
        // Ends when the file has played out or the time is over, whichever comes first; the check
        // comes every 200 ms.
        while (player.Mode() == mpPlaying && secondsSince(start) < seconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // No event loop runs in this program, so events queued in this thread would otherwise
            // wait until the loop is over.
            QCoreApplication::processEvents();
        }
        playedMilliseconds += static_cast<std::int64_t>(secondsSince(piece) * 1000);
        player.Stop();
    }
    std::printf("  %lld underruns in %.1f s of sound (MIDI and wave in turn)\n",
                static_cast<long long>(output->underrunCount() - before),
                static_cast<double>(playedMilliseconds) / 1000);
    if (load != nullptr) {
        // Waits for stress-ng to reach its timeout, so the section returns some seconds after the
        // playback has ended, with the cores free again.
        pclose(load);
    }
}

// Brings any channel count to interleaved stereo. When the file cannot be opened the result is
// empty and `rate` keeps the caller's value.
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
        // The comparison adds 1 when there is a second channel and 0 for mono, whose one channel
        // thus goes to both sides. Channels beyond the second are ignored.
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
    // The loudest sample between 20 and 10 ms before the expected place is the reference. The last
    // 10 ms are left out of it, since an early attack may already lie there.
    float before = 0;
    for (std::int64_t frame = std::max<std::int64_t>(expected - rate / 50, 0);
         frame < expected - rate / 100; ++frame) {
        before = std::max(before, level(frame));
    }
    // Four times the earlier level is a rise of 12 dB. The lower bound, -60 dBFS, keeps faint
    // noise after silence from passing as an attack.
    const float threshold = std::max(before * 4, 1e-3f);
    // Searches from 10 ms before to 33 ms after the expected place, frames 441 and 1470 away at
    // 44100 Hz. The window is much shorter than the 250 ms or more between hits, so it cannot
    // reach the next one. Without a hit the result is -1.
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
    // The hits' times in milliseconds, which are the same numbers as their ticks in a file from
    // midiBytes.
    std::vector<std::int64_t> times;
    std::mt19937 random(17);
    std::uint32_t tick = 300;
    for (int note = 0; note < 40; ++note) {
        const std::uint8_t key = note % 2 ? 37 : 75; // side stick, claves
        // Status 0x99 is a note-on and 0x89 a note-off on MIDI channel 10, the percussion channel
        // of General MIDI.
        events.push_back({tick, {0x99, key, 110}});
        events.push_back({tick + 60, {0x89, key, 0}});
        times.push_back(tick);
        // The gap varies from 250 to 346 ms, so the hits fall at changing places within a render
        // block and rounding to blocks would show.
        tick += 250 + random() % 97; // off any block grid
    }
    // A controller event on channel 1, where nothing plays. It changes no sound but makes the file
    // last beyond the final hit, as ours is rendered for just the file's length.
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
    runAndMeasure("fluidsynth -ni -g " + std::to_string(quavero::media::Synthesizer::gain) +
                  " -r 44100 -F " + theirsPath + " " + quavero::media::locateSoundFont() + " " +
                  file.toStdString());
    int rate = 44100;
    const std::vector<float> theirs = readWave(theirsPath, rate);
    double largest = 0;
    double largestToEvent = 0;
    int matched = 0;
    for (std::int64_t milliseconds : times) {
        const std::int64_t expected = milliseconds * 44100 / 1000;
        const std::int64_t a = onsetNear(ours, expected, 44100);
        const std::int64_t b = onsetNear(theirs, expected, rate);
        // A hit that either side lacks is left out of the offsets; the matched count in the report
        // shows how many were compared.
        if (a < 0 || b < 0) {
            continue;
        }
        ++matched;
        // Converts frames to milliseconds: 44 frames apart are about 1 ms. Sizes without sign are
        // kept, so the report does not say which side was early.
        largest = std::max(largest, std::fabs(static_cast<double>(a - b)) * 1000 / 44100);
        // Measured against the written time and not against fluidsynth, so it also holds the delay
        // of the sample's own attack.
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
    // All three are linear amplitudes with 1.0 as full scale; the report turns them into dB.
    double rms = 0;
    double rmsSounding = 0;
    double peak = 0;
};

Level levelOf(const std::vector<float>& sound) {
    Level level;
    double sum = 0;
    double sumSounding = 0;
    std::size_t sounding = 0;
    // 44100 / 20 is 2205 frames, or 4410 samples in stereo, so a window holds whole frames. The
    // sound must be at 44100 Hz.
    const std::size_t window = 44100 / 20 * 2;
    for (std::size_t start = 0; start + window <= sound.size(); start += window) {
        double windowSum = 0;
        for (std::size_t i = start; i < start + window; ++i) {
            windowSum += static_cast<double>(sound[i]) * sound[i];
            level.peak = std::max(level.peak, static_cast<double>(std::fabs(sound[i])));
        }
        sum += windowSum;
        // Judged per window, so pauses lower `rms` but not `rmsSounding`: a piece that is silent
        // half the time reads 3 dB less in the first.
        if (std::sqrt(windowSum / window) > 0.001) { // above -60 dBFS
            sumSounding += windowSum;
            sounding += window;
        }
    }
    level.rms = sound.empty() ? 0 : std::sqrt(sum / static_cast<double>(sound.size()));
    level.rmsSounding = sounding ? std::sqrt(sumSounding / static_cast<double>(sounding)) : 0;
    return level;
}

// 1.0 gives 0 dB and 0.5 about -6. Silence gives -999, a plain number that prints and compares
// like any other and lies below every real level.
double decibels(double value) {
    return value > 0 ? 20 * std::log10(value) : -999;
}

// Every MIDI file of the corpus (and two generated ones) rendered through a MidiSource of its own
// on a manual clock, at the synthesizer's gain or the one given as gain=G: RMS, peak and the share
// of frames the limiter turned down. Files longer than five minutes: their first five minutes.
void gainSection(double gainOverride) {
    // 0 or less means that no gain was given, and the synthesizer's own constant applies.
    const double gain = gainOverride > 0 ? gainOverride : quavero::media::Synthesizer::gain;
    std::printf(
        "\n== Level at synth.gain %.2f (limiter at %.1f dBFS; at most the first 5 minutes)\n", gain,
        decibels(quavero::media::PeakLimiter::ceiling));
    std::vector<std::pair<std::string, QString>> inputs = corpusMidiFiles();
    if (inputs.empty()) {
        std::printf("  (the shared corpus is absent: generated files only)\n");
    }
    inputs.push_back(
        {"typical arrangement (generated)", writeFile("typical.mid", typicalFile(60))});
    inputs.push_back({"dense stress file (generated)", writeFile("dense-gain.mid", denseFile(60))});
    std::printf("  %-48s %8s %9s %9s %8s %9s\n", "file", "seconds", "RMS dBFS", "sounding", "peak",
                "limited");
    double worstTypicalPeak = -999;
    for (const auto& [name, path] : inputs) {
        // A clock and a source for each file, so the limiter's counts and any sound still ringing
        // belong to that file alone.
        auto clock = std::make_shared<ManualClockOutput>(44100, ManualClockOutput::Capture::on);
        std::shared_ptr<quavero::media::MidiSource> source;
        try {
            // Opened directly and not through TMediaPlayer, because the section needs the
            // synthesizer and the limiter behind it.
            source =
                quavero::media::MidiSource::open(*clock, std::filesystem::path(path.toStdString()));
        } catch (const std::exception&) {
            std::printf("  %-48s   (refused)\n", name.c_str());
            continue;
        }
        quavero::media::PlaybackDevice device(clock, source);
        // Set after opening and before play, so the whole render has this gain.
        fluid_synth_set_gain(source->synthesizer(), static_cast<float>(gain));
        device.play(1, quavero::media::AutoRewindMode::on);
        const std::int64_t length = device.lengthFrames() * 1000 / 44100;
        const std::int64_t rendered = std::min<std::int64_t>(length, 300000);
        Level level;
        std::vector<float> sound;
        // Renders in pieces of 10 s and strings them together; the last one is shorter, so no more
        // than `rendered` milliseconds are played.
        for (std::int64_t done = 0; done < rendered; done += 10000) {
            clock->advanceMilliseconds(std::min<std::int64_t>(10000, rendered - done));
            std::vector<float> piece = clock->takeCapturedSamples();
            sound.insert(sound.end(), piece.begin(), piece.end());
        }
        level = levelOf(sound);
        const auto& limiter = source->limiter();
        // The share of the frames that went through the limiter and were turned down, in percent.
        // With none out it is 0 instead of a division by zero.
        const double limited = limiter.framesOut() > 0
                                   ? 100.0 * static_cast<double>(limiter.framesReduced()) /
                                         static_cast<double>(limiter.framesOut())
                                   : 0;
        std::printf("  %-48s %8.1f %9.1f %9.1f %8.1f %8.2f%%\n", name.c_str(),
                    static_cast<double>(rendered) / 1000.0, decibels(level.rms),
                    decibels(level.rmsSounding), decibels(level.peak), limited);
        // Told apart by the label given above, so renaming the stress file there would let its
        // peak into this figure.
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
    // Handled before everything else: the render section times this mode as a whole process, so it
    // must not make a work folder, print or run sections.
    if (argc == 5 && std::string(argv[1]) == "render-file")
        return renderFileMode(argv[2], argv[3], std::stoll(argv[4]));
    // Lives until main returns, after the last section, and takes the generated files with it.
    QTemporaryDir folder;
    workFolder = folder.path();
    std::set<std::string> chosen;
    double gainOverride = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // gain=0.5 also chooses the gain section, so given alone it runs that section and no
        // other.
        if (argument.rfind("gain=", 0) == 0) {
            gainOverride = std::stod(argument.substr(5));
            chosen.insert("gain");
        } else {
            chosen.insert(argument);
        }
    }
    // An empty choice stands for all the default sections. A name that matches no section is
    // ignored, and if it is the only one, nothing runs.
    auto wanted = [&](const char* name) { return chosen.empty() || chosen.count(name) > 0; };
    // Goes on all the same, because the wave and memory figures do not need a SoundFont.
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
    if (wanted("deviceseek"))
        deviceSeekSection();
    // Asks the set directly and not through wanted(), since an empty choice must not start a sound
    // server. The underruns section does the same because of its length.
    if (chosen.count("deviceseek-pulse") > 0)
        deviceSeekPulseSection();
    if (wanted("render"))
        renderSection(argv[0]);
    if (wanted("realtime"))
        realtimeSection();
    if (wanted("onsets"))
        onsetsSection();
    if (wanted("gain"))
        gainSection(gainOverride);
    if (chosen.count("underruns") > 0)
        underrunSection();
    return 0;
}
