// The wave path's figures: what each candidate resampler costs and how clean it is (why libsoxr),
// our conversion beside `sox rate -h` and `sox rate -q` on the same file, the cost of decoding
// at the output's rate, and seeks. Sections can be chosen on the command line:
// choice resample decode seek (default: all, in that order).
//
// Invoked as `quavero_wave_bench convert IN.wav OUT.raw RATE` it plays IN through the wave
// source to RATE and writes raw float stereo: the process the peer comparison times.
#include "fixtures/EncodedSound.h"
#include "media/engine/ManualClockOutput.h"
#include "media/engine/RenderSide.h"
#include "media/engine/ThreadedAudioOutput.h"
#include "media/wave/StereoFrameInput.h"
#include "media/wave/StereoResampler.h"
#include "media/wave/WaveSource.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <samplerate.h>
#include <set>
#include <sndfile.h>
#include <soxr.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using quavero::media::AudioOutput;
using quavero::media::AutoRewindMode;
using quavero::media::ManualClockOutput;
using quavero::media::WaveSource;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Set once by main before a section runs, and removed with everything in it at the end. In convert
// mode it stays empty and unused.
fs::path workFolder;

// User and system time added up. For RUSAGE_SELF this covers all threads of the process; for
// RUSAGE_CHILDREN it covers only children that have ended and been waited for.
double cpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Takes its own copy because it sorts. With an even count it gives the upper of the two middle
// values: for 1, 2, 3, 4 that is index 2, so 3. No values give 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Goes through a shell because command -v is built into it. The name is pasted in unquoted, so
// pass plain literals only.
bool commandExists(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a command (no shell) and returns the CPU seconds its process used, start-up included.
double runAndMeasure(const std::vector<std::string>& arguments) {
    // A child's time enters this counter when waitpid collects it, so the difference belongs to
    // this child alone as long as no other child is collected in between.
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (const std::string& argument : arguments) {
            // The pointers refer to the strings in arguments, which live until execvp replaces the
            // process image; execvp wants them non-const but does not change them.
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        // Only the error output is thrown away; standard output is still shared with the
        // benchmark's own report.
        std::freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the stdio clean-up, which would otherwise
        // print the parent's buffered text a second time from the child.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A failed run is noted in the report, and its time is still returned to the caller.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("    (failed: %s)\n", arguments[0].c_str());
    }
    return cpuSeconds(RUSAGE_CHILDREN) - before;
}

enum class Noise { on, off };

// Something like music: a chord of partials that move (below 1.4 kHz in stereo), and a little
// noise up to the Nyquist limit, within -6 dBFS.
void writeMusicLike(const fs::path& path, int rate, int channels, int format, double seconds,
                    Noise noisy = Noise::on) {
    const auto frames = static_cast<std::int64_t>(seconds * rate);
    // The fixed seed gives the same noise in every run, so figures from different runs rest on the
    // same input.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> noise(-0.01, 0.01);
    std::vector<double> samples(static_cast<std::size_t>(frames * channels));
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c) {
            double value = 0;
            for (int partial = 1; partial <= 6; ++partial) {
                const double frequency = 110.0 * (c + 1) * partial * (1 + 0.01 * std::sin(t));
                // The six partials add up to at most 0.08 * (1 + 1/2 + 1/3 + 1/4 + 1/5 + 1/6) =
                // 0.196, or 0.206 with the noise, so integer formats do not clip.
                value += 0.08 / partial * std::sin(2 * M_PI * frequency * t);
            }
            samples[static_cast<std::size_t>(i * channels + c)] =
                value + (noisy == Noise::on ? noise(random) : 0.0);
        }
    }
    quavero::fixtures::writeEncodedSound(path, {rate, channels, format, {}}, samples);
}

// Plays the file through the wave source, as the render thread does, block by block; each block
// goes to `sink`. Returns the frames played.
std::int64_t playThroughSource(const fs::path& file, int outputRate,
                               const std::function<void(const float*, int)>& sink) {
    quavero::media::assertOnRenderSide(); // this thread plays the render thread's part
    ManualClockOutput output(outputRate);
    std::shared_ptr<WaveSource> source = WaveSource::open(output, file);
    source->startPlaying(1, AutoRewindMode::off);
    constexpr int block = quavero::media::ThreadedAudioOutput::renderStepFrames;
    std::vector<float> samples(static_cast<std::size_t>(block) * 2);
    std::int64_t played = 0;
    // The count of frames already made at the output's rate doubles as the position handed to
    // render, so it must grow by exactly what render returned.
    while (played < source->lengthFrames()) {
        const int frames =
            source->render(quavero::media::StereoFrames(samples.data(), block), played);
        // Without this a source that gives nothing before its stated length would keep the loop
        // going for ever.
        if (frames <= 0) {
            break;
        }
        // The next block overwrites the samples, so the sink must use or copy them before it
        // returns.
        sink(samples.data(), frames);
        played += frames;
    }
    return played;
}

// The result becomes the exit status of the process, which is what runAndMeasure looks at to tell
// a failed conversion.
int convertCommand(const char* in, const char* out, int rate) {
    std::FILE* target = std::fopen(out, "wb");
    if (target == nullptr) {
        return 1;
    }
    std::vector<float> buffer;
    buffer.reserve(1 << 16);
    playThroughSource(in, rate, [&](const float* samples, int frames) {
        // Written in 64 kB pieces, as sox writes.
        buffer.insert(buffer.end(), samples, samples + frames * 2);
        // 16,384 floats of four bytes are 65,536 bytes. Whole blocks are appended before the test,
        // so a piece can be larger than that by less than one block.
        if (buffer.size() >= (1 << 14)) {
            std::fwrite(buffer.data(), sizeof(float), buffer.size(), target);
            buffer.clear();
        }
    });
    // What is left at the end is usually shorter than a piece and has not been written yet.
    std::fwrite(buffer.data(), sizeof(float), buffer.size(), target);
    // Closing flushes what stdio still holds, so a write error can first show up here.
    return std::fclose(target) == 0 ? 0 : 1;
}

// --- Candidate resamplers, in memory ------------------------------------------------------------

struct Candidate {
    const char* name;
    // Converts interleaved stereo from one rate to the other; returns the output.
    std::function<std::vector<float>(const std::vector<float>&, int, int)> convert;
};

// Feeds the whole input to soxr in chunks of up to 4096 frames. A passbandEnd of 0 keeps the
// recipe's own value; otherwise it is the end of the passband as a fraction of the Nyquist limit,
// such as 0.95.
std::vector<float> convertWithSoxr(const std::vector<float>& in, int from, int to,
                                   unsigned long recipe, double passbandEnd) {
    soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
    if (passbandEnd > 0) {
        quality.passband_end = passbandEnd;
    }
    // One thread, as the heading of the section promises.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_t resampler = soxr_create(from, to, 2, nullptr, nullptr, &quality, &runtime);
    const std::size_t frames = in.size() / 2;
    // Room for the converted length plus 1024 spare frames for rounding: 80,000 frames from 8000
    // to 44100 Hz need 441,000, and 442,024 are reserved. The vector is cut to the real length at
    // the end.
    std::vector<float> out(
        (frames * static_cast<std::size_t>(to) / static_cast<std::size_t>(from) + 1024) * 2);
    std::size_t read = 0;
    std::size_t written = 0;
    while (true) {
        std::size_t used = 0;
        std::size_t made = 0;
        const std::size_t chunk = std::min<std::size_t>(4096, frames - read);
        // A null input tells soxr that the sound has ended. The calls then go on until one makes
        // nothing, which brings out the tail that the filter still holds.
        soxr_process(resampler, read < frames ? in.data() + read * 2 : nullptr, chunk, &used,
                     out.data() + written * 2, out.size() / 2 - written, &made);
        // soxr may take fewer frames than it was offered, so the position moves by what was used,
        // not by the chunk.
        read += used;
        written += made;
        if (read >= frames && made == 0) {
            break;
        }
    }
    soxr_delete(resampler);
    out.resize(written * 2);
    return out;
}

// Does the same as convertWithSoxr with one of libsamplerate's converters, with equal chunks and
// equal spare room, so that the two libraries are timed on the same work.
std::vector<float> convertWithLibsamplerate(const std::vector<float>& in, int from, int to,
                                            int converter) {
    int error = 0;
    SRC_STATE* state = src_new(converter, 2, &error);
    const long frames = static_cast<long>(in.size() / 2);
    std::vector<float> out(static_cast<std::size_t>(frames * to / from + 1024) * 2);
    SRC_DATA data{};
    // The ratio is output over input, so 8000 to 44100 Hz gives 5.5125.
    data.src_ratio = static_cast<double>(to) / from;
    long read = 0;
    long written = 0;
    while (true) {
        data.data_in = in.data() + read * 2;
        data.input_frames = std::min<long>(4096, frames - read);
        data.data_out = out.data() + written * 2;
        data.output_frames = static_cast<long>(out.size() / 2) - written;
        // Set as soon as the last chunk is offered: with 80,000 frames, at read = 77,824 the
        // remaining 2176 frames reach the end. Later calls offer no input and only draw out the
        // tail.
        data.end_of_input = read + data.input_frames >= frames;
        src_process(state, &data);
        read += data.input_frames_used;
        written += data.output_frames_gen;
        if (data.end_of_input && data.output_frames_gen == 0) {
            break;
        }
    }
    src_delete(state);
    out.resize(static_cast<std::size_t>(written) * 2);
    return out;
}

// The tone's level (dB against what it should be) and the rest against the tone (dB), over one
// second from a quarter of a second in; the tone is a whole number of Hz.
std::pair<double, double> toneFigures(const std::vector<float>& out, int rate, double tone,
                                      double amplitude) {
    // The first quarter of a second is passed over so that the filter's start does not count as
    // residual. At 44100 Hz the function needs 11,025 + 44,100 = 55,125 frames.
    const std::size_t first = static_cast<std::size_t>(rate) / 4;
    const std::size_t count = static_cast<std::size_t>(rate);
    if (out.size() / 2 < first + count) {
        // An output too short to measure gets figures far worse than a real one, so it stands out
        // as the worst in the table.
        return {-999, 999};
    }
    // Correlates the left channel with a cosine and a sine of the tone. Over one second a tone of
    // a whole number of Hz completes whole cycles, so the two do not leak into each other and 2 /
    // count turns the sums into amplitudes.
    double cosine = 0;
    double sine = 0;
    const double step = 2 * M_PI * tone / rate;
    for (std::size_t i = first; i < first + count; ++i) {
        cosine += out[i * 2] * std::cos(step * static_cast<double>(i));
        sine += out[i * 2] * std::sin(step * static_cast<double>(i));
    }
    cosine *= 2.0 / static_cast<double>(count);
    sine *= 2.0 / static_cast<double>(count);
    double residual = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        // Subtracting the fitted tone leaves whatever the conversion added: images, aliases and
        // noise.
        const double x = out[i * 2] - (cosine * std::cos(step * static_cast<double>(i)) +
                                       sine * std::sin(step * static_cast<double>(i)));
        residual += x * x;
    }
    // The length of the two parts together does not depend on phase, so a delay in the resampler
    // does not change the level.
    const double level = std::hypot(cosine, sine);
    // The level is 0 dB when the amplitude is as expected. The residual's RMS is set against the
    // tone's, which is the amplitude over the square root of 2: for 0.5 that is 0.354, so a
    // residual of 0.000354 gives -60 dB.
    return {
        20 * std::log10(level / amplitude),
        20 * std::log10(std::sqrt(residual / static_cast<double>(count)) / (level / std::sqrt(2)))};
}

// Prints one row per candidate: its CPU cost at each input rate, then its worst level error and
// worst residual over all those rates.
void choiceSection() {
    std::printf("\n== Candidate resamplers, in memory, one thread (float stereo to 44100 Hz)\n");
    std::printf("  CPU: seconds per second of audio, median of 3, 10 s of music-like input;\n");
    std::printf("  tones at 0.9 of the lower Nyquist limit: worst level error and worst residual "
                "(images, aliases, noise) against the tone\n");
    const std::vector<Candidate> candidates = {
        {"soxr quick (cubic)", [](const auto& in, int from,
                                  int to) { return convertWithSoxr(in, from, to, SOXR_QQ, 0); }},
        {"soxr medium", [](const auto& in, int from,
                           int to) { return convertWithSoxr(in, from, to, SOXR_MQ, 0); }},
        {"soxr high, 95 % (ours)",
         [](const auto& in, int from, int to) {
             return convertWithSoxr(in, from, to, SOXR_HQ, 0.95);
         }},
        {"soxr very high", [](const auto& in, int from,
                              int to) { return convertWithSoxr(in, from, to, SOXR_VHQ, 0); }},
        {"libsamplerate fastest sinc",
         [](const auto& in, int from, int to) {
             return convertWithLibsamplerate(in, from, to, SRC_SINC_FASTEST);
         }},
        {"libsamplerate medium sinc",
         [](const auto& in, int from, int to) {
             return convertWithLibsamplerate(in, from, to, SRC_SINC_MEDIUM_QUALITY);
         }},
        {"libsamplerate best sinc",
         [](const auto& in, int from, int to) {
             return convertWithLibsamplerate(in, from, to, SRC_SINC_BEST_QUALITY);
         }},
    };
    const std::vector<int> rates = {8000, 11025, 22050, 48000, 96000};
    std::printf("  %-28s", "candidate");
    for (int rate : rates) {
        std::printf(" %7d", rate);
    }
    std::printf("   level dB  residual dB\n");
    for (const Candidate& candidate : candidates) {
        std::printf("  %-28s", candidate.name);
        double worstLevel = 0;
        // Starts below any real residual, so the first measured one replaces it.
        double worstResidual = -999;
        for (int rate : rates) {
            const fs::path file = workFolder / ("music-" + std::to_string(rate) + ".wav");
            // The first candidate makes the file for each rate and the others reuse it, so all
            // convert the same samples.
            if (!fs::exists(file)) {
                writeMusicLike(file, rate, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 10);
            }
            SF_INFO info{};
            SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
            std::vector<float> in(static_cast<std::size_t>(info.frames) * 2);
            sf_readf_float(sound, in.data(), info.frames);
            sf_close(sound);
            std::vector<double> times;
            for (int round = 0; round < 3; ++round) {
                // Only the conversion lies between the two readings; reading the file is already
                // done.
                const double before = cpuSeconds();
                const std::vector<float> out = candidate.convert(in, rate, 44100);
                // The input lasts 10 seconds, so this is the cost of one second of audio. The
                // divisor must follow the length given to writeMusicLike.
                times.push_back((cpuSeconds() - before) / 10);
            }
            std::printf(" %7.4f", median(times));
            // The lower of the two rates sets the band that can survive the conversion: 8000 going
            // up from 8000 Hz, 44100 coming down from 96000 Hz.
            const int lower = std::min(rate, 44100);
            // 0.45 of the rate is 0.9 of its Nyquist limit. Rounding down to a multiple of 10
            // keeps a whole number of Hz, which toneFigures needs: 11025 gives 4961.25 and so
            // 4960.
            const double tone = std::floor(0.45 * lower / 10) * 10;
            // Three floats per unit of rate are 1.5 seconds of stereo, enough for the 1.25 seconds
            // toneFigures looks at.
            std::vector<float> sine(static_cast<std::size_t>(rate) * 3);
            for (std::size_t i = 0; i < sine.size() / 2; ++i) {
                sine[i * 2] = sine[i * 2 + 1] = static_cast<float>(
                    0.5 * std::sin(2 * M_PI * tone * static_cast<double>(i) / rate));
            }
            const auto [level, residual] =
                toneFigures(candidate.convert(sine, rate, 44100), 44100, tone, 0.5);
            // Compares sizes but keeps the sign, so the table still shows whether the tone came
            // out too loud or too quiet.
            worstLevel = std::fabs(level) > std::fabs(worstLevel) ? level : worstLevel;
            worstResidual = std::max(worstResidual, residual);
        }
        std::printf("   %+8.3f  %8.1f\n", worstLevel, worstResidual);
    }
}

// --- Our conversion beside sox -------------------------------------------------------------------

struct ProcessFigures {
    double whole;     // CPU seconds of the whole process for the long file
    double perSecond; // CPU seconds per second of audio, start-up cancelled
};

// Times the command on a long and a short file in alternating rounds; the difference of the two
// over the difference in length is the cost per second of audio without the process's start.
std::pair<ProcessFigures, ProcessFigures>
comparePair(const std::function<std::vector<std::string>(const fs::path&)>& ours,
            const std::function<std::vector<std::string>(const fs::path&)>& theirs,
            const fs::path& longFile, const fs::path& shortFile, double longSeconds,
            double shortSeconds) {
    std::vector<double> oursLong, oursShort, theirsLong, theirsShort;
    // Taking turns within a round spreads a slow change in the machine's speed over both sides
    // instead of letting it fall on one.
    for (int round = 0; round < 5; ++round) {
        oursLong.push_back(runAndMeasure(ours(longFile)));
        theirsLong.push_back(runAndMeasure(theirs(longFile)));
        oursShort.push_back(runAndMeasure(ours(shortFile)));
        theirsShort.push_back(runAndMeasure(theirs(shortFile)));
    }
    // If the 60 s file takes 0.65 s and the 5 s file 0.10 s, the cost is 0.55 / 55 = 0.01 s per
    // second of audio. The two lengths must differ.
    const double span = longSeconds - shortSeconds;
    return {{median(oursLong), (median(oursLong) - median(oursShort)) / span},
            {median(theirsLong), (median(theirsLong) - median(theirsShort)) / span}};
}

// Reads the raw output of either program as floats in the machine's own byte order, and keeps only
// as many as were really read.
std::vector<float> readRawFloats(const fs::path& path) {
    std::vector<float> samples(fs::file_size(path) / sizeof(float));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    samples.resize(std::fread(samples.data(), sizeof(float), samples.size(), file));
    std::fclose(file);
    return samples;
}

// How far our conversion is from sox's: the power of sox's output against the power of the
// difference, over the length both have.
double signalToDifference(const std::vector<float>& ours, const std::vector<float>& theirs) {
    // Samples are compared index by index, so a shift in time between the two outputs counts as
    // difference too. A higher result means closer agreement: 20 dB is a difference with a
    // hundredth of the signal's power. Identical outputs divide by zero and give infinity.
    double signal = 0;
    double difference = 0;
    for (std::size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
        signal += static_cast<double>(theirs[i]) * theirs[i];
        difference += (static_cast<double>(ours[i]) - theirs[i]) * (ours[i] - theirs[i]);
    }
    return 10 * std::log10(signal / difference);
}

// The path in self lets the section start this same program in convert mode, so that both sides
// are timed as whole processes.
void resampleSection(const std::string& self) {
    std::printf("\n== Converting a wave to 44100 Hz float stereo beside sox (whole processes)\n");
    std::printf("  Both sides: process start, reading the same 16-bit stereo wave, converting, "
                "writing raw 32-bit float stereo to a file; CPU of the process (user + system), "
                "median of 5 alternating rounds.\n");
    std::printf("  'per s' is the cost per second of audio with the start-up cancelled: the "
                "difference between a 60 s and a 5 s file, over 55 s.\n");
    if (!commandExists("sox")) {
        std::printf("  sox is not installed (scripts/install-deps.sh bench): no comparison\n");
        return;
    }
    // Both programs write here in turn, each run replacing the last result; only the agreement
    // check below needs a second file.
    const fs::path out = workFolder / "converted.raw";
    for (int rate : {22050, 48000, 11025, 8000, 96000}) {
        const fs::path longFile = workFolder / ("long-" + std::to_string(rate) + ".wav");
        const fs::path shortFile = workFolder / ("short-" + std::to_string(rate) + ".wav");
        writeMusicLike(longFile, rate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 60);
        writeMusicLike(shortFile, rate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 5);
        auto oursCommand = [&](const fs::path& in) {
            return std::vector<std::string>{self, "convert", in.string(), out.string(), "44100"};
        };
        for (const char* quality : {"-h", "-q"}) {
            auto soxCommand = [&](const fs::path& in) {
                return std::vector<std::string>{"sox",        in.string(),      "-t",    "raw",
                                                "-e",         "floating-point", "-b",    "32",
                                                out.string(), "rate",           quality, "44100"};
            };
            const auto [ours, theirs] =
                comparePair(oursCommand, soxCommand, longFile, shortFile, 60, 5);
            std::printf("  %5d Hz, sox rate %s: 60 s file ours %.3f s, sox %.3f s, ours/sox %.2f; "
                        "per s of audio ours %.5f, sox %.5f, ours/sox %.2f\n",
                        rate, quality, ours.whole, theirs.whole, ours.whole / theirs.whole,
                        ours.perSecond, theirs.perSecond, ours.perSecond / theirs.perSecond);
        }
        // The two filters keep the same band but fall off differently above it, so noise up
        // to the Nyquist limit differs there; tones within the band show the conversion itself.
        const fs::path soxOut = workFolder / "sox.raw";
        const fs::path tonesFile = workFolder / ("tones-" + std::to_string(rate) + ".wav");
        // 24-bit samples and no added noise keep rounding and out-of-band content from hiding how
        // close the two conversions are.
        writeMusicLike(tonesFile, rate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 5, Noise::off);
        // Index 0 holds the tones, index 1 the short file with noise, in the order the line below
        // prints them.
        double agreement[2] = {};
        for (int kind = 0; kind < 2; ++kind) {
            const fs::path& in = kind == 0 ? tonesFile : shortFile;
            // Run here for the output file, not for the time, so the returned seconds are dropped.
            runAndMeasure(oursCommand(in));
            runAndMeasure({"sox", in.string(), "-t", "raw", "-e", "floating-point", "-b", "32",
                           soxOut.string(), "rate", "-h", "44100"});
            agreement[kind] = signalToDifference(readRawFloats(out), readRawFloats(soxOut));
        }
        std::printf("  %5d Hz: our output against sox rate -h's, signal to difference: %.1f dB "
                    "on tones within the band (24-bit), %.1f dB with noise up to the Nyquist "
                    "limit (16-bit)\n",
                    rate, agreement[0], agreement[1]);
        fs::remove(soxOut);
    }
    fs::remove(out);

    std::printf("  In-process, no peer (sox cannot be timed without its process): our resampler "
                "alone on float stereo in memory, CPU per second of audio\n");
    // Hands out samples from memory, so that the timing below holds no file reading or decoding.
    // It gives fewer frames than asked near the end and 0 once all are used.
    class MemoryInput : public quavero::media::StereoFrameInput {
    public:
        explicit MemoryInput(const std::vector<float>& samples) : samples_(samples) {}
        int readStereo(float* out, int frames) override {
            const std::size_t left = samples_.size() / 2 - position_;
            const std::size_t count = std::min<std::size_t>(left, static_cast<std::size_t>(frames));
            std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position_ * 2), count * 2,
                        out);
            position_ += count;
            return static_cast<int>(count);
        }

    private:
        // A reference, so the vector must outlive the input; it avoids copying up to 30 * 96,000 *
        // 8 bytes, about 23 MB.
        const std::vector<float>& samples_;
        std::size_t position_ = 0;
    };
    for (int rate : {8000, 11025, 22050, 48000, 96000}) {
        const fs::path file = workFolder / ("memory-" + std::to_string(rate) + ".wav");
        writeMusicLike(file, rate, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 30);
        SF_INFO info{};
        SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
        std::vector<float> in(static_cast<std::size_t>(info.frames) * 2);
        sf_readf_float(sound, in.data(), info.frames);
        sf_close(sound);
        std::vector<double> times;
        std::vector<float> block(
            static_cast<std::size_t>(quavero::media::ThreadedAudioOutput::renderStepFrames) * 2);
        for (int round = 0; round < 3; ++round) {
            // A new input and resampler for each round, because the position only moves forward.
            // Both are built before the first clock reading, so set-up is not counted.
            MemoryInput input(in);
            quavero::media::StereoResampler resampler({.input = rate, .output = 44100}, info.frames,
                                                      input);
            const double before = cpuSeconds();
            // Counts in whole blocks, so the last call may ask for frames beyond the end of the
            // output.
            for (std::int64_t done = 0; done < resampler.outputLength();
                 done += quavero::media::ThreadedAudioOutput::renderStepFrames) {
                resampler.produce(block.data(),
                                  quavero::media::ThreadedAudioOutput::renderStepFrames);
            }
            times.push_back((cpuSeconds() - before) / 30);
        }
        std::printf("    %5d Hz: %.5f s per s of audio\n", rate, median(times));
    }
}

// --- Decoding at the output's rate -------------------------------------------------------------

void decodeSection(const std::string& self) {
    // For each kind of file this first times the wave source inside this process, then, where sox
    // is installed, compares whole processes as the resample section does.
    std::printf("\n== The wave path at the output's rate (no resampler): decode, fold to stereo, "
                "clamp\n");
    std::printf("  In-process: the wave source rendered in the output's blocks of %d frames, "
                "60 s files; CPU seconds per second of audio, median of 5\n",
                quavero::media::ThreadedAudioOutput::renderStepFrames);
    struct Input {
        const char* what;
        int channels;
        int format;
        const char* soxChannels; // what sox needs to give stereo, like us
    };
    // Mono and 5.1 files make sox mix to two channels, so that both sides write the same amount of
    // output; stereo files need no such step.
    const std::vector<Input> inputs = {
        {"16-bit stereo", 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, nullptr},
        {"24-bit stereo", 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, nullptr},
        {"float stereo", 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, nullptr},
        {"16-bit mono", 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "2"},
        {"16-bit 5.1", 6, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "2"},
    };
    const fs::path out = workFolder / "decoded.raw";
    for (const Input& input : inputs) {
        // Channels and format are both part of the name, since several inputs share one or the
        // other and would overwrite each other's files.
        const fs::path longFile =
            workFolder / (std::string("decode-long-") + std::to_string(input.channels) + "-" +
                          std::to_string(input.format) + ".wav");
        const fs::path shortFile =
            workFolder / (std::string("decode-short-") + std::to_string(input.channels) + "-" +
                          std::to_string(input.format) + ".wav");
        writeMusicLike(longFile, 44100, input.channels, input.format, 60);
        writeMusicLike(shortFile, 44100, input.channels, input.format, 5);
        std::vector<double> times;
        for (int round = 0; round < 5; ++round) {
            // Opening the file happens inside playThroughSource, so it is part of this figure,
            // spread over 60 seconds of audio.
            const double before = cpuSeconds();
            float sink = 0;
            playThroughSource(longFile, 44100,
                              [&](const float* samples, int) { sink += samples[0]; });
            times.push_back((cpuSeconds() - before) / 60);
            // The comparison makes the sum count as used, so the compiler cannot drop the
            // callback's work.
            if (sink == 12345.0f) {
                std::printf(" ");
            }
        }
        std::printf("  %-14s in-process %.5f s per s of audio", input.what, median(times));
        if (commandExists("sox")) {
            auto oursCommand = [&](const fs::path& in) {
                return std::vector<std::string>{self, "convert", in.string(), out.string(),
                                                "44100"};
            };
            auto soxCommand = [&](const fs::path& in) {
                std::vector<std::string> command = {"sox", in.string(), "-t",
                                                    "raw", "-e",        "floating-point",
                                                    "-b",  "32",        out.string()};
                if (input.soxChannels) {
                    // sox expects effects after the output file's name, so the words go at the end
                    // of the command.
                    command.insert(command.end(), {"channels", input.soxChannels});
                }
                return command;
            };
            const auto [ours, theirs] =
                comparePair(oursCommand, soxCommand, longFile, shortFile, 60, 5);
            std::printf("; whole process to raw float, per s of audio: ours %.5f, sox %.5f, "
                        "ours/sox %.2f",
                        ours.perSecond, theirs.perSecond, ours.perSecond / theirs.perSecond);
        }
        std::printf("\n");
    }
    fs::remove(out);
}

// --- Seeks ---------------------------------------------------------------------------------------

void seekSection() {
    // One source per rate stays open for all 50 seeks, so the figures leave out opening the file.
    quavero::media::assertOnRenderSide(); // this thread plays the render thread's part
    std::printf("\n== Seek in the wave source and render the first block (render side), 50 "
                "random places in a 60 s file\n");
    for (int rate : {44100, 22050, 48000, 8000, 96000}) {
        const fs::path file = workFolder / ("seek-" + std::to_string(rate) + ".wav");
        writeMusicLike(file, rate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 60);
        ManualClockOutput output(44100);
        std::shared_ptr<WaveSource> source = WaveSource::open(output, file);
        std::vector<float> block(
            static_cast<std::size_t>(quavero::media::ThreadedAudioOutput::renderStepFrames) * 2);
        // The same seed for each rate makes the sequence of places repeatable from run to run.
        std::mt19937 random(9);
        std::vector<double> times;
        for (int round = 0; round < 50; ++round) {
            // The remainder keeps the target below the length. The length must fit in 32 bits: 60
            // s at 44100 Hz are 2,646,000 frames.
            const std::int64_t target = static_cast<std::int64_t>(
                random() % static_cast<std::uint32_t>(source->lengthFrames()));
            // Wall time, unlike the CPU time of the other sections, so waiting for the file counts
            // as well.
            const auto start = Clock::now();
            source->seekTo(target);
            // Each start gets a new number, 1 to 50, following the seek it belongs to.
            source->startPlaying(static_cast<std::uint64_t>(round) + 1, AutoRewindMode::off);
            source->render(quavero::media::StereoFrames(
                               block.data(), quavero::media::ThreadedAudioOutput::renderStepFrames),
                           0);
            times.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::printf("  %5d Hz file: median %.3f ms, worst %.3f ms\n", rate, median(times),
                    *std::max_element(times.begin(), times.end()));
    }
}

} // namespace

int main(int argc, char** argv) {
    // Handled before anything else, so that a timed child neither makes a work folder nor runs a
    // section.
    if (argc == 5 && std::string(argv[1]) == "convert") {
        return convertCommand(argv[2], argv[3], std::atoi(argv[4]));
    }
    // The kernel's link gives the full path of the running program, so it can be started again
    // however it was called.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The process id keeps benchmarks that run at the same time out of each other's files.
    workFolder = fs::temp_directory_path() / ("quavero-wave-bench-" + std::to_string(getpid()));
    fs::create_directories(workFolder);
    std::set<std::string> chosen(argv + 1, argv + argc);
    // No names means every section. The order is that of the tests below, whatever the order on
    // the command line, and a name that matches nothing is ignored.
    auto wanted = [&](const char* name) { return chosen.empty() || chosen.count(name) > 0; };
    if (wanted("choice"))
        choiceSection();
    if (wanted("resample"))
        resampleSection(self);
    if (wanted("decode"))
        decodeSection(self);
    if (wanted("seek"))
        seekSection();
    fs::remove_all(workFolder);
    return 0;
}
