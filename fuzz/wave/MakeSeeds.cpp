// Writes the wave fuzzer's seeds: a short tone in each encoding and layout the device reads.
// Usage: quavero_wave_seeds [FOLDER]   (default: wave-seeds)
#include "fixtures/EncodedSound.h"
#include "fixtures/Sine.h"
#include "fixtures/WaveFile.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <sndfile.h>

namespace {

using namespace quavero::fixtures;

// 50 ms at 8 kHz: enough for every codec's blocks, small enough to mutate quickly.
Sine tone(int channels) {
    return Sine{8000, channels, 440.0, 0.5, 400};
}

struct PlainSeed {
    const char* name;
    WaveFormat format;
    double amplitude;
};

struct EncodedSeed {
    const char* name;
    int channels;
    int sndfileFormat;
};

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : "wave-seeds";
    const PlainSeed plain[] = {
        {"pcm16-stereo.wav", {8000, 2, SampleEncoding::signed16, {}}, 0.5},
        {"pcm8-mono.wav", {8000, 1, SampleEncoding::unsigned8, {}}, 0.5},
        {"pcm24-mono.wav", {8000, 1, SampleEncoding::signed24, {}}, 0.5},
        {"pcm32-stereo.wav", {8000, 2, SampleEncoding::signed32, {}}, 0.5},
        {"float32-beyond-full-scale.wav", {8000, 2, SampleEncoding::float32, {}}, 1.5},
        {"float64-mono.wav", {8000, 1, SampleEncoding::float64, {}}, 0.5},
        {"extensible-5.1.wav", {8000, 6, SampleEncoding::signed16, 0x3F}, 0.5},
        // Channels the mask names no position for, and a count with no mask at all.
        {"extensible-8-of-3.wav", {8000, 8, SampleEncoding::float32, 0x7}, 0.5},
        {"pcm16-quad.wav", {8000, 4, SampleEncoding::signed16, {}}, 0.5},
    };
    const EncodedSeed encoded[] = {
        {"ima-adpcm.wav", 1, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM},
        {"ms-adpcm.wav", 1, SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM},
        {"u-law.wav", 1, SF_FORMAT_WAV | SF_FORMAT_ULAW},
        {"a-law.wav", 1, SF_FORMAT_WAV | SF_FORMAT_ALAW},
        {"gsm.wav", 1, SF_FORMAT_WAV | SF_FORMAT_GSM610},
    };
    try {
        std::filesystem::create_directories(folder);
        for (const PlainSeed& seed : plain) {
            Sine sine = tone(seed.format.channels);
            sine.amplitude = seed.amplitude;
            writeFile(folder / seed.name, waveFile(seed.format, samplesOf(sine)));
        }
        for (const EncodedSeed& seed : encoded)
            writeEncodedSine(folder / seed.name, tone(seed.channels), seed.sndfileFormat);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quavero_wave_seeds: %s\n", error.what());
        return 1;
    }
    std::printf("%zu seeds written to %s\n", std::size(plain) + std::size(encoded), folder.c_str());
    return 0;
}
