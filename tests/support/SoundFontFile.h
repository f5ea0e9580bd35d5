#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quavero::testing {

// SoundFont 2 files for the tests, written record by record so that a fixture can hold exactly
// the generators, modulators and damage a test needs.
struct SoundFontGenerator {
    std::uint16_t id;     // a FluidSynth GEN_* number
    std::uint16_t amount; // as the file holds it: a signed value, or a range lo | hi << 8
};

struct SoundFontModulator {
    std::uint16_t source;
    std::uint16_t destination;
    std::int16_t amount;
    std::uint16_t amountSource = 0;
    std::uint16_t transform = 0;
};

struct SoundFontZone {
    std::vector<SoundFontGenerator> generators; // written in this order
    std::vector<SoundFontModulator> modulators;
};

struct SoundFontInstrument {
    std::string name;
    std::vector<SoundFontZone> zones;
};

struct SoundFontPreset {
    std::string name;
    int program = 0;
    int bank = 0;
    std::vector<SoundFontZone> zones;
};

struct SoundFontSample {
    std::string name;
    std::vector<std::int16_t> frames;
    std::vector<std::uint8_t> lowBytes; // for 24-bit samples; empty for 16-bit ones
    std::uint32_t loopStart = 0;        // relative to the sample's first frame
    std::uint32_t loopEnd = 0;
    std::uint32_t sampleRate = 44100;
    std::uint8_t rootKey = 60;
    std::int8_t fineTune = 0;
    std::uint16_t link = 0;
    std::uint16_t type = 1; // mono
};

struct SoundFontDescription {
    std::uint16_t versionMajor = 2;
    std::uint16_t versionMinor = 1;
    std::vector<SoundFontPreset> presets;
    std::vector<SoundFontInstrument> instruments;
    std::vector<SoundFontSample> samples;
};

// The whole file; every sample is followed by the 46 zero frames the format asks for.
std::vector<std::uint8_t> soundFontBytes(const SoundFontDescription& description);

// A sine of `frequency`, looped over whole periods after its first tenth.
SoundFontSample sineSample(double frequency, int frames = 22050, int sampleRate = 44100,
                           double amplitude = 0.5);

// The simplest playable SoundFont: one preset whose one instrument plays the sample on every key,
// the sample's own pitch at its root key.
SoundFontDescription singleSampleSoundFont(int bank, int program, SoundFontSample sample);

// Generator amounts as the file stores them.
std::uint16_t rangeAmount(int low, int high);
std::uint16_t signedAmount(int value);

} // namespace quavero::testing
