// How close our MIDI playback is to the fluidsynth command line's: renders each given MIDI file
// through the media device on the manual clock and through `fluidsynth -ni -F` with the same
// SoundFont, rate, gain, reverb and chorus (both on, at FluidSynth's defaults), both as 32-bit
// float stereo of the same length, and prints per file: RMS and peak of each, the note onsets'
// offset (median and 99th percentile), the correlation of the log-mel spectrograms and the
// longest silent gap of each where the other sounds; then a summary.
// Long files are compared over their first `--seconds` (default 180).
//   quavero_fidelity [--seconds S] [--details] [FILE|FOLDER ...]
// (default: the MIDI files of the shared corpus; --details lists the onsets more than 5 ms apart)
#include "SoundAnalysis.h"
#include "media/device/EMCIDeviceError.h"
#include "media/device/TMediaPlayer.h"
#include "media/engine/ManualClockOutput.h"
#include "media/synth/SoundFontLocator.h"
#include "media/synth/Synthesizer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using quavero::bench::StereoSound;
namespace fs = std::filesystem;

// Both renders use this one rate, so a frame index means the same moment in either sound and no
// resampling blurs the comparison.
constexpr int rate = 44100;

// Folders are searched with all their subfolders and filtered by extension. The result is sorted
// by path because directory iteration has no defined order, so the rows of two runs line up. A
// file reached by two arguments appears twice.
std::vector<fs::path> midiFilesIn(const std::vector<std::string>& arguments) {
    std::vector<fs::path> files;
    // The extension is lowered first, so SONG.MID passes as ".mid".
    const auto isMidi = [](const fs::path& path) {
        std::string extension = path.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        return extension == ".mid" || extension == ".rmi" || extension == ".kar";
    };
    for (const std::string& argument : arguments) {
        if (fs::is_directory(argument)) {
            for (const auto& entry : fs::recursive_directory_iterator(argument)) {
                if (entry.is_regular_file() && isMidi(entry.path()))
                    files.push_back(entry.path());
            }
        } else {
            // An argument that is not a folder is kept whatever its extension, so a MIDI file with
            // an unusual name can still be compared.
            files.emplace_back(argument);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Makes one shell word of any text: inside single quotes the shell interprets nothing, and a quote
// in the text closes the word, adds an escaped quote and opens it again. So it's becomes
// 'it'\''s'. Without this a space in a file name would split the argument in two.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// fluidsynth's own render, at most `limit` frames of it; empty when it renders nothing (a file
// it refuses).
StereoSound renderByFluidSynth(const fs::path& file, const fs::path& output,
                               const std::string& soundFont, std::int64_t limit) {
    // Raw little-endian floats carry no header, so the bytes of the output file are the samples
    // themselves and can be read straight into the vector below on a little-endian machine. The
    // rate and gain come from the same constants as our own render.
    const std::string command = "fluidsynth -ni -q -F " + quoted(output) +
                                " -T raw -O float -E little -r " + std::to_string(rate) + " -g " +
                                std::to_string(quavero::media::Synthesizer::gain) +
                                " -R 1 -C 1 -o synth.dynamic-sample-loading=1 " +
                                quoted(soundFont) + " " + quoted(file) + " >/dev/null 2>&1";
    StereoSound sound{rate, {}};
    if (std::system(command.c_str()) != 0)
        return sound;
    std::ifstream in(output, std::ios::binary);
    in.seekg(0, std::ios::end);
    // tellg gives -1 when the file could not be opened, which max turns into 0 bytes. The upper
    // bound is `limit` frames of two floats: at 180 s that is 7,938,000 frames or 63,504,000
    // bytes.
    const auto bytes = std::min(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)),
                                static_cast<std::size_t>(limit) * 2 * sizeof(float));
    in.seekg(0);
    // Rounds down to whole stereo frames: 44 bytes are 11 floats, of which 10 are kept. An odd
    // count would break the pairing of left and right.
    sound.samples.resize(bytes / sizeof(float) / 2 * 2);
    in.read(reinterpret_cast<char*>(sound.samples.data()),
            static_cast<std::streamsize>(sound.samples.size() * sizeof(float)));
    // Every file is rendered to the same path, so the old output goes before the next run could be
    // mistaken for having written it.
    fs::remove(output);
    return sound;
}

// Either `refusal` is set and the sound is empty, or `refusal` is empty and the sound holds what
// was captured. Callers must look at `refusal` first.
struct OurRender {
    StereoSound sound{rate, {}};
    std::string refusal; // the device's error text when it does not open the file
};

// Ours: the device on the manual clock, for `frames` frames (or the file's length and 3 s, at
// most `limit`).
OurRender renderByDevice(const fs::path& file, std::optional<std::int64_t> frames,
                         std::int64_t limit) {
    OurRender render;
    // Capture keeps what the manual clock renders, for takeCapturedSamples below. Nothing is
    // rendered until the clock is advanced, so the render runs as fast as the machine allows.
    auto output = std::make_shared<quavero::media::ManualClockOutput>(
        rate, quavero::media::ManualClockOutput::Capture::on);
    TMediaPlayer player(nullptr, output);
    player.SetFileName(QString::fromStdString(file.string()));
    try {
        player.Open();
        player.Play();
        // Length is in milliseconds. A file of 60,000 ms without a given frame count gets 63,000 *
        // 44100 / 1000 = 2,778,300 frames; the extra 3 s leave room for release and reverb.
        output->advanceFrames(
            frames.value_or(std::min((player.Length() + 3000) * rate / 1000, limit)));
    } catch (const EMCIDeviceError& error) {
        render.refusal = error.what();
        return render;
    }
    render.sound.samples = output->takeCapturedSamples();
    return render;
}

// Levels are in dB, gaps in seconds, and the median and p99 offsets in milliseconds, while the
// entries of `farOnsets` stay in seconds. The median keeps its sign; the p99 is taken over
// absolute offsets.
struct Comparison {
    std::string name;
    double oursRms = 0, theirsRms = 0, oursPeak = 0, theirsPeak = 0;
    std::size_t theirsOnsets = 0, matched = 0;
    double medianOffset = 0, p99Offset = 0, correlation = 0, oursGap = 0, theirsGap = 0;
    std::vector<quavero::bench::OnsetOffset> farOnsets{}; // more than 5 ms apart
};

// Below this RMS a render counts as silent (reverb and chorus of nothing, a refused file).
constexpr double silentRms = -90;

Comparison compare(const std::string& name, const StereoSound& ours, const StereoSound& theirs) {
    using namespace quavero::bench;
    Comparison result{.name = name};
    result.oursRms = rmsDecibels(ours);
    result.theirsRms = rmsDecibels(theirs);
    result.oursPeak = peakDecibels(ours);
    result.theirsPeak = peakDecibels(theirs);
    // Onsets are searched in fluidsynth's render alone and ours is then matched against them. A
    // note that sounds only in ours therefore does not show in the onset figures.
    const std::vector<double> reference = onsets(theirs);
    const std::vector<OnsetOffset> found = onsetOffsets(ours, theirs, reference);
    result.theirsOnsets = reference.size();
    result.matched = found.size();
    std::vector<double> offsets;
    std::vector<double> sizes;
    for (const OnsetOffset& each : found) {
        // The signed offsets reveal a constant lead or lag. The sizes go into their own list so
        // that early and late onsets cannot cancel each other in the p99.
        offsets.push_back(each.offset);
        sizes.push_back(std::fabs(each.offset));
        // Offsets are whole steps of 22 frames at 44100 Hz: ten steps are 4.99 ms and stay out,
        // eleven are 5.49 ms and are listed.
        if (std::fabs(each.offset) > 0.005)
            result.farOnsets.push_back(each);
    }
    // quantile gives 0 for an empty list, so a file without matched onsets shows offsets of 0. The
    // matched count tells that apart from perfect timing.
    result.medianOffset = quantile(offsets, 0.5) * 1000;
    result.p99Offset = quantile(sizes, 0.99) * 1000;
    result.correlation = logMelCorrelation(ours, theirs);
    // The first argument is the sound that must be silent, the second the one that must sound;
    // swapping them gives the other side's gap.
    result.oursGap = longestGap(ours, theirs);
    result.theirsGap = longestGap(theirs, ours);
    return result;
}

// Picks the extreme of one field through a member pointer and writes the file's name to `where`.
// The comparison is strict, so the first of equal files is named. For an empty list it returns its
// starting value of 1e9 or -1e9 and leaves `where` alone.
double worst(const std::vector<Comparison>& all, double Comparison::*field, std::string& where,
             bool lowest = false) {
    double value = lowest ? 1e9 : -1e9;
    for (const Comparison& each : all) {
        if (lowest ? each.*field < value : each.*field > value) {
            value = each.*field;
            where = each.name;
        }
    }
    return value;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Line buffering makes each row appear as soon as its file is done, even when the output goes
    // to a pipe or a log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    double seconds = 180;
    bool details = false;
    // Options count only before the first file or folder. An unknown one, or --seconds without a
    // value after it, falls to the usage text and exit code 2.
    while (!arguments.empty() && arguments[0].rfind("--", 0) == 0) {
        if (arguments[0] == "--seconds" && arguments.size() >= 2) {
            seconds = std::stod(arguments[1]);
            arguments.erase(arguments.begin(), arguments.begin() + 2);
        } else if (arguments[0] == "--details") {
            details = true;
            arguments.erase(arguments.begin());
        } else {
            std::printf("usage: quavero_fidelity [--seconds S] [--details] [FILE|FOLDER ...]\n");
            return 2;
        }
    }
    const auto limit = static_cast<std::int64_t>(seconds * rate);
    // Without arguments the corpus is compared. A machine that lacks it gets a hint and exit code
    // 0, not a failure.
    if (arguments.empty()) {
        if (!fs::is_directory(QUAVERO_CORPUS_DIR)) {
            std::printf("the shared corpus is not there (%s); name the MIDI files to compare\n",
                        QUAVERO_CORPUS_DIR);
            return 0;
        }
        arguments.push_back(QUAVERO_CORPUS_DIR);
    }
    const std::string soundFont = quavero::media::locateSoundFont();
    if (soundFont.empty() || std::system("command -v fluidsynth >/dev/null 2>&1") != 0) {
        std::printf("needs fluidsynth and a SoundFont (scripts/install-deps.sh bench)\n");
        return 1;
    }
    QTemporaryDir folder;
    std::printf(
        "SoundFont %s, %d Hz, gain %.2f, reverb and chorus on, dynamic sample loading; "
        "at most the first %.0f s of each file; levels in dBFS, onset offsets ours - "
        "fluidsynth in ms at fluidsynth's onsets (found in ours / in fluidsynth's), gaps in s; s: "
        "seconds rendered\n\n",
        soundFont.c_str(), rate, quavero::media::Synthesizer::gain, seconds);
    // The widths must match those of the row format in the loop; the 9 of "onsets" is the 4 + 1 +
    // 4 of the matched/total pair there.
    std::printf("%-46s %6s %6s %7s %7s %7s %7s %6s %9s %6s %6s %6s %5s %5s\n", "file", "s", "(fs)",
                "RMS", "(fs)", "peak", "(fs)", "dRMS", "onsets", "med", "p99", "r", "gapO", "gapF");
    std::vector<Comparison> all;
    int refusedByBoth = 0;
    for (const fs::path& file : midiFilesIn(arguments)) {
        const std::string name = file.filename().string();
        // fluidsynth goes first because the length of its render decides how many frames ours
        // gets.
        const StereoSound theirs = renderByFluidSynth(
            file, fs::path(folder.path().toStdString()) / "fs.raw", soundFont, limit);
        // Ours as long as fluidsynth's, unless fluidsynth renders nothing or silence (it gives up
        // on some damaged files): then ours as long as the file, so that its level is its own.
        const bool theirsSilent =
            theirs.samples.empty() || quavero::bench::rmsDecibels(theirs) < silentRms;
        const OurRender ours = renderByDevice(
            file, theirsSilent ? std::nullopt : std::optional(theirs.frames()), limit);
        if (!ours.refusal.empty() || theirs.samples.empty()) {
            std::printf(
                "%-46s %s%s\n", name.c_str(),
                ours.refusal.empty() ? "" : ("ours refuses (" + ours.refusal + ") ").c_str(),
                theirs.samples.empty() ? "fluidsynth renders nothing" : "fluidsynth plays it");
            // The bool adds 1 when neither side gives anything. A file that just one side refuses
            // is seen in its own row and enters no summary figure.
            refusedByBoth += !ours.refusal.empty() && theirs.samples.empty();
            continue;
        }
        const Comparison c = compare(name, ours.sound, theirs);
        std::printf("%-46s %6.1f %6.1f %7.1f %7.1f %7.1f %7.1f %+6.2f %4zu/%4zu %+6.2f %6.2f %6.3f "
                    "%5.2f %5.2f\n",
                    name.c_str(), static_cast<double>(ours.sound.frames()) / rate,
                    static_cast<double>(theirs.frames()) / rate, c.oursRms, c.theirsRms, c.oursPeak,
                    c.theirsPeak, c.oursRms - c.theirsRms, c.matched, c.theirsOnsets,
                    c.medianOffset, c.p99Offset, c.correlation, c.oursGap, c.theirsGap);
        if (details) {
            for (const quavero::bench::OnsetOffset& far : c.farOnsets)
                std::printf("    onset at %.3f s: ours %+.2f ms\n", far.at, far.offset * 1000);
        }
        all.push_back(c);
    }
    // Without a compared file the summary would print the starting values of worst(), so it is
    // left out.
    if (all.empty())
        return 0;
    std::vector<double> levelDifferences;
    std::vector<double> correlations;
    std::vector<double> medians;
    std::vector<std::string> oneSilent;
    int bothSilent = 0;
    for (const Comparison& c : all) {
        const bool oursSounds = c.oursRms > silentRms;
        const bool theirsSound = c.theirsRms > silentRms;
        // A silent side would turn its floor level into a huge difference, -20 dB against -200 dB
        // being 180 dB, and drown the real ones. Such files are counted or named instead.
        if (oursSounds && theirsSound)
            levelDifferences.push_back(std::fabs(c.oursRms - c.theirsRms));
        else if (oursSounds || theirsSound)
            oneSilent.push_back(c.name +
                                (oursSounds ? " (only ours sounds)" : " (only fluidsynth's)"));
        else
            ++bothSilent;
        // These two lists take in all compared files, silent ones too. The medians lose their sign
        // here so that leading and lagging files do not cancel out.
        correlations.push_back(c.correlation);
        medians.push_back(std::fabs(c.medianOffset));
    }
    std::string where;
    std::printf("\nSummary over %zu files both play (%d refused by both):\n", all.size(),
                refusedByBoth);
    std::printf(
        "  RMS difference over the %zu files where both sound: median %.2f dB, largest %.2f "
        "dB\n",
        levelDifferences.size(), quavero::bench::quantile(levelDifferences, 0.5),
        quavero::bench::quantile(levelDifferences, 1.0));
    std::printf("  silent on both sides (below %.0f dBFS): %d files; silent on one side:",
                silentRms, bothSilent);
    for (const std::string& name : oneSilent)
        std::printf(" %s", name.c_str());
    std::printf("%s\n", oneSilent.empty() ? " none" : "");
    std::printf("  log-mel correlation: median %.3f, lowest %.3f",
                quavero::bench::quantile(correlations, 0.5),
                worst(all, &Comparison::correlation, where, true));
    // This needs a printf of its own: worst() sets `where` while the arguments of the call above
    // are evaluated, and the order of that evaluation is unspecified.
    std::printf(" (%s)\n", where.c_str());
    std::printf("  onset offset: median of the files' medians %.2f ms; largest p99 %.2f ms",
                quavero::bench::quantile(medians, 0.5), worst(all, &Comparison::p99Offset, where));
    std::printf(" (%s)\n", where.c_str());
    std::printf("  longest gap where fluidsynth sounds and we do not: %.2f s",
                worst(all, &Comparison::oursGap, where));
    std::printf(" (%s)\n", where.c_str());
    std::printf("  longest gap where we sound and fluidsynth does not: %.2f s",
                worst(all, &Comparison::theirsGap, where));
    std::printf(" (%s)\n", where.c_str());
    return 0;
}
