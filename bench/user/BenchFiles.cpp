// Writes the files the user-level benchmark plays into a folder: quavero_bench_files FOLDER
// [NAME ...] (all when none is named). Every player of a comparison plays the same file.
// quavero_bench_files --gain prints the synthesizer gain the player uses, for the peers, and
// --request-frames how many frames our pulse output asks the server for at a time, at 44100 Hz
// (fluidsynth's period in the playback comparison).
#include "fixtures/GeneralMidiPieces.h"
#include "fixtures/Sine.h"
#include "fixtures/WaveFile.h"
#include "media/engine/PulseAudioOutput.h"
#include "media/synth/Synthesizer.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using quavero::fixtures::Bytes;

constexpr int rate = 44100;

Bytes toneWave(double silentSeconds, double soundingSeconds) {
    const quavero::fixtures::Sine tone{rate, 2, 440.0, 0.3,
                                       static_cast<std::int64_t>(soundingSeconds * rate)};
    std::vector<double> samples(static_cast<std::size_t>(silentSeconds * rate) * 2, 0.0);
    const std::vector<double> sounding = quavero::fixtures::samplesOf(tone);
    samples.insert(samples.end(), sounding.begin(), sounding.end());
    return quavero::fixtures::waveFile({.sampleRate = rate, .channels = 2}, samples);
}

const std::map<std::string, std::function<Bytes()>> files = {
    // First sound: sixteen programs at once from the first moment.
    {"dense.mid", [] { return quavero::fixtures::denseGeneralMidiFile(30); }},
    // First sound and memory: every program of General MIDI.
    {"all-programs.mid", [] { return quavero::fixtures::allProgramsFile(400); }},
    // Playback CPU: an ordinary arrangement.
    {"typical.mid", [] { return quavero::fixtures::typicalGeneralMidiFile(60); }},
    // Seeks as heard: silence, then a strike every 10 ms.
    {"seek.mid", [] { return quavero::fixtures::silenceThenStrikesFile(4, 16, 10); }},
    // First sound and playback CPU of waves: a 16-bit tone from the first sample.
    {"tone.wav", [] { return toneWave(0, 60); }},
    // Seeks as heard in a wave: silence, then a tone.
    {"seek.wav", [] { return toneWave(4, 16); }},
    // Opening a large file whose sixteen tracks must be merged.
    {"events-10M-16-tracks.mid", [] { return quavero::fixtures::manyEventsFile(10'000'000, 16); }},
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quavero_bench_files FOLDER [NAME ...]\n");
        return 2;
    }
    if (std::string(argv[1]) == "--gain") {
        std::printf("%g\n", quavero::media::Synthesizer::gain);
        return 0;
    }
    if (std::string(argv[1]) == "--request-frames") {
        std::printf("%d\n",
                    (quavero::media::PulseAudioOutput::requestMilliseconds * rate + 500) / 1000);
        return 0;
    }
    const std::filesystem::path folder = argv[1];
    std::vector<std::string> names(argv + 2, argv + argc);
    if (names.empty()) {
        for (const auto& [name, write] : files)
            names.push_back(name);
    }
    try {
        std::filesystem::create_directories(folder);
        for (const std::string& name : names) {
            const auto found = files.find(name);
            if (found == files.end()) {
                std::fprintf(stderr, "quavero_bench_files: no file called %s\n", name.c_str());
                return 2;
            }
            quavero::fixtures::writeFile(folder / name, found->second());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quavero_bench_files: %s\n", error.what());
        return 1;
    }
    return 0;
}
