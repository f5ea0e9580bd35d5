#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <fluidsynth/types.h>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quavero::media {

class SoundFontBytes;

// A SoundFont 2 file read into what a synthesizer needs to start voices: its presets, their
// instruments, zones, generators and modulators, and where each sample's frames lie. The
// sample frames are not copied: they stay in the bytes the image was read from (a mapping of
// the file, or the file's own buffer), so only what is played is ever paged in.
//
// The rules are those of FluidSynth's own loader, so that a voice started from here is the one
// FluidSynth would start: which generators and zones count and which are discarded, the order of
// zones, the imported modulators, the sample windows of dynamic loading. It never changes once
// read, so any number of synthesizers on any threads may read it at once.
class SoundFontImage {
public:
    // The number of generator kinds FluidSynth knows (its GEN_LAST).
    static constexpr int generatorCount = 63;
    // FluidSynth keeps at most this many modulators a zone (its FLUID_NUM_MOD).
    static constexpr std::size_t maximumModulators = 64;

    struct Range {
        int keyLow = 0;
        int keyHigh = 128;
        int velocityLow = 0;
        int velocityHigh = 128;

        bool contains(int key, int velocity) const {
            return keyLow <= key && key <= keyHigh && velocityLow <= velocity &&
                   velocity <= velocityHigh;
        }
    };

    // A modulator as FluidSynth imports it (its fluid_mod_t fields).
    struct Modulator {
        std::uint8_t destination = 0;
        std::uint8_t source1 = 0;
        std::uint8_t flags1 = 0;
        std::uint8_t source2 = 0;
        std::uint8_t flags2 = 0;
        double amount = 0;
        // The same as FluidSynth's own object, made once, read by every voice that uses it.
        std::shared_ptr<const fluid_mod_t> fluid;

        bool sameKindAs(const Modulator& other) const {
            return destination == other.destination && source1 == other.source1 &&
                   source2 == other.source2 && flags1 == other.flags1 && flags2 == other.flags2;
        }
    };

    struct Zone {
        Range range;
        std::bitset<generatorCount> set;
        std::array<float, generatorCount> values{};
        std::vector<Modulator> modulators;
        int target = -1; // instrument (preset zone) or sample (instrument zone); -1 for none
    };

    // An instrument zone that can start a voice, with the key and velocity range it shares with
    // the preset zone that leads to it.
    struct VoiceZone {
        int instrumentZone;
        Range range;
    };

    struct PresetZone {
        Zone zone;
        std::vector<VoiceZone> voiceZones;
    };

    struct Instrument {
        bool hasGlobalZone = false;
        Zone globalZone;
        std::vector<Zone> zones; // in the order FluidSynth tries them
    };

    struct Preset {
        std::string name;
        int bank = 0;
        int program = 0;
        bool hasGlobalZone = false;
        Zone globalZone;
        std::vector<PresetZone> zones; // in the order FluidSynth tries them
    };

    // A sample as dynamic sample loading sees it: its own window of frames (the sample and the
    // zero frames after it), with the loop relative to the window.
    struct Sample {
        std::string name;
        std::size_t firstFrame = 0; // of the window, in the sample chunk
        unsigned frameCount = 0;    // 0: the sample is disabled
        unsigned loopStart = 0;
        unsigned loopEnd = 0;
        unsigned sampleRate = 0;
        int rootKey = 60;
        int fineTune = 0;
        bool lowBytesUsable = false; // the 24-bit low bytes cover the window
    };

    struct Failure {
        std::string message;
        bool compressed = false;
    };

    // Reads a SoundFont 2 file; the image keeps its bytes alive. A SoundFont whose samples are
    // compressed (SF3) is not read here: that is said as a failure too, with `compressed` set.
    static std::variant<std::shared_ptr<const SoundFontImage>, Failure>
    read(std::shared_ptr<const SoundFontBytes> bytes);

    // Sorted by bank, then program; the first of equal ones is the one FluidSynth plays.
    const std::vector<Preset>& presets() const { return presets_; }
    const std::vector<Instrument>& instruments() const { return instruments_; }
    const std::vector<Sample>& samples() const { return samples_; }
    const Preset* findPreset(int bank, int program) const;

    // The 16-bit frames of the sample chunk, and the low bytes of 24-bit samples (or nullptr).
    const std::int16_t* frames() const { return frames_; }
    const std::uint8_t* lowBytes() const { return lowBytes_; }
    const SoundFontBytes& bytes() const { return *bytes_; }

private:
    SoundFontImage() = default;

    std::shared_ptr<const SoundFontBytes> bytes_;
    const std::int16_t* frames_ = nullptr;
    const std::uint8_t* lowBytes_ = nullptr;
    std::vector<Preset> presets_;
    std::vector<Instrument> instruments_;
    std::vector<Sample> samples_;

    friend class SoundFontImageReader;
};

} // namespace quavero::media
