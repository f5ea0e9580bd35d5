/*
 * Presents a shared image to one FluidSynth synthesizer by filling in the library's callback
 * tables for a SoundFont object and its presets. create() makes an adapter, hangs it on the
 * SoundFont object as user data, and has it build one FluidSynth preset per image preset and one
 * FluidSynth sample per enabled image sample, at the same indices as in the image. Callbacks then
 * find their way back through that user data: bank and program select a preset, and a note on it
 * walks the image's zones and starts voices. Deleting the SoundFont object ends the adapter too,
 * which drops its share of the image.
 */
#include "media/synth/SynthSoundFont.h"

#include "media/synth/FluidSynthLibrary.h"
#include "media/synth/SoundFontImage.h"

#include <vector>

namespace quavero::media {

namespace {

constexpr int drumBank = 128;

class Adapter;

// What a preset callback gets back as user data: FluidSynth passes only the preset, and this leads
// to the adapter and to the index in the image's presets.
struct PresetHandle {
    Adapter* adapter;
    std::size_t index;
};

// Everything one synthesizer's SoundFont object needs, made when it is created so that starting
// a voice allocates nothing.
class Adapter {
public:
    Adapter(std::shared_ptr<const SoundFontImage> image, std::string name, int bankOffset)
        : image_(std::move(image)), name_(std::move(name)), bankOffset_(bankOffset) {}

    // Members are destroyed after this body, so image_ still holds the frames while the samples
    // pointing into them are deleted. Disabled samples have a null pointer and are skipped.
    ~Adapter() {
        for (fluid_preset_t* preset : presets_) {
            fluidsynth().delete_fluid_preset(preset);
        }
        for (Sample& sample : samples_) {
            if (sample.fluid != nullptr) {
                fluidsynth().delete_fluid_sample(sample.fluid);
            }
        }
    }

    // To be called once, before the object is used: indices in presets_ and samples_ must match
    // the image's, and a second call would append the presets again.
    void build(fluid_sfont_t* owner) {
        const auto& presets = image_->presets();
        // The address of each handle is given to FluidSynth below. Without this reservation a
        // growing vector would move the handles and leave those pointers dangling.
        handles_.reserve(presets.size());
        presets_.reserve(presets.size());
        for (std::size_t i = 0; i < presets.size(); ++i) {
            handles_.push_back({this, i});
            fluid_preset_t* preset = fluidsynth().new_fluid_preset(
                owner, presetName, presetBank, presetProgram, noteOn, freePreset);
            fluidsynth().fluid_preset_set_data(preset, &handles_.back());
            presets_.push_back(preset);
        }
        const auto& samples = image_->samples();
        samples_.resize(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const SoundFontImage::Sample& source = samples[i];
            // A disabled sample keeps its slot with a null pointer, so later indices stay right
            // and startVoices() can recognise it.
            if (source.frameCount == 0) {
                continue;
            }
            fluid_sample_t* sample = fluidsynth().new_fluid_sample();
            fluidsynth().fluid_sample_set_name(sample, source.name.c_str());
            // The frames stay where the image has them: FluidSynth reads them in place.
            auto* frames = const_cast<short*>(image_->frames() + source.firstFrame);
            // There is one low byte per frame, so the frame number serves as byte offset here: for
            // firstFrame 1000 the 16-bit data starts at byte 2000 and the low bytes at byte 1000.
            char* lowBytes =
                source.lowBytesUsable
                    ? reinterpret_cast<char*>(const_cast<std::uint8_t*>(image_->lowBytes())) +
                          source.firstFrame
                    : nullptr;
            // The final 0 asks for no copy, so the image must outlive the sample; image_ sees to
            // that.
            fluidsynth().fluid_sample_set_sound_data(sample, frames, lowBytes, source.frameCount,
                                                     source.sampleRate, 0);
            // The loop points need no firstFrame added, because the data pointer already starts at
            // the window.
            fluidsynth().fluid_sample_set_loop(sample, source.loopStart, source.loopEnd);
            // A root key beyond 127 is kept through the override generator at each voice.
            fluidsynth().fluid_sample_set_pitch(sample, source.rootKey <= 127 ? source.rootKey : 0,
                                                source.fineTune);
            samples_[i].fluid = sample;
        }
    }

    const std::string& name() const { return name_; }

    // Bank and program in the order of FluidSynth's own lookup, which calls this; the tests
    // select presets of every bank and program through the synthesizer.
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
    fluid_preset_t* preset(int bank, int program) {
        int imageBank = bank;
        if (bank != drumBank) {
            imageBank = bank - bankOffset_;
            // With an offset of 2, bank 3 leads to image bank 1, bank 1 gives -1 and is refused,
            // and bank 130 gives 128 and is refused too, so that drum kits answer only to bank
            // 128.
            if (imageBank < 0 || imageBank == drumBank) {
                return nullptr;
            }
        }
        const SoundFontImage::Preset* found = image_->findPreset(imageBank, program);
        if (found == nullptr) {
            return nullptr;
        }
        // The subtraction turns the found element into its index, which relies on findPreset()
        // pointing into presets() itself.
        return presets_[static_cast<std::size_t>(found - image_->presets().data())];
    }

    // Gives null at the end and keeps doing so until restartIteration().
    fluid_preset_t* next() {
        return iteration_ < presets_.size() ? presets_[iteration_++] : nullptr;
    }
    void restartIteration() { iteration_ = 0; }

    // The reverse of the translation in preset(); the two must change together, or a preset would
    // report a bank it does not answer to.
    int bankOf(std::size_t index) const {
        const int bank = image_->presets()[index].bank;
        return bank == drumBank ? bank : bank + bankOffset_;
    }

    const SoundFontImage& image() const { return *image_; }

    // FluidSynth's voice set-up for a note, zone by zone (see SoundFontImage).
    int startVoices(std::size_t presetIndex, fluid_synth_t* synth, int channel, int key,
                    int velocity) {
        const SoundFontImage::Preset& preset = image_->presets()[presetIndex];
        const SoundFontImage::Zone* globalPresetZone =
            preset.hasGlobalZone ? &preset.globalZone : nullptr;
        for (const SoundFontImage::PresetZone& presetZone : preset.zones) {
            if (!presetZone.zone.range.contains(key, velocity)) {
                continue;
            }
            // Needs a preset zone with a real instrument: a target of -1 would become a huge index
            // in the cast.
            const SoundFontImage::Instrument& instrument =
                image_->instruments()[static_cast<std::size_t>(presetZone.zone.target)];
            const SoundFontImage::Zone* globalInstrumentZone =
                instrument.hasGlobalZone ? &instrument.globalZone : nullptr;
            for (const SoundFontImage::VoiceZone& voiceZone : presetZone.voiceZones) {
                if (!voiceZone.range.contains(key, velocity)) {
                    continue;
                }
                const SoundFontImage::Zone& zone =
                    instrument.zones[static_cast<std::size_t>(voiceZone.instrumentZone)];
                Sample& sample = samples_[static_cast<std::size_t>(zone.target)];
                // Only this zone stays silent; the others can still sound.
                if (sample.fluid == nullptr) {
                    continue;
                }
                // Done once per sample, at its first note. Doing it in build() would read the
                // loops of samples that are never played and page them in.
                if (!sample.optimized) {
                    // How quiet the sample's loop is, so that released voices end as early as
                    // FluidSynth's own loader lets them.
                    fluidsynth().fluid_voice_optimize_sample(sample.fluid);
                    sample.optimized = true;
                }
                fluid_voice_t* voice = fluidsynth().fluid_synth_alloc_voice(synth, sample.fluid,
                                                                            channel, key, velocity);
                // The rest of the note is given up, while voices already started for it play on.
                if (voice == nullptr) {
                    return FLUID_FAILED;
                }
                setInstrumentGenerators(voice, zone, globalInstrumentZone,
                                        image_->samples()[static_cast<std::size_t>(zone.target)]);
                addModulators(voice, globalInstrumentZone, zone, FLUID_VOICE_OVERWRITE);
                // The zone's own value hides the global one; they are not summed. With 100 from
                // the instrument, 20 in the preset zone and 50 in the global preset zone, the
                // voice ends at 120.
                for (int g = 0; g < SoundFontImage::generatorCount; ++g) {
                    const auto bit = static_cast<std::size_t>(g);
                    if (presetZone.zone.set[bit]) {
                        fluidsynth().fluid_voice_gen_incr(voice, g, presetZone.zone.values[bit]);
                    } else if (globalPresetZone != nullptr && globalPresetZone->set[bit]) {
                        fluidsynth().fluid_voice_gen_incr(voice, g, globalPresetZone->values[bit]);
                    }
                }
                addModulators(voice, globalPresetZone, presetZone.zone, FLUID_VOICE_ADD);
                fluidsynth().fluid_synth_start_voice(synth, voice);
            }
        }
        return FLUID_OK;
    }

private:
    // The state of one image sample in this adapter, kept here because the image is shared and
    // constant.
    struct Sample {
        fluid_sample_t* fluid = nullptr;
        bool optimized = false;
    };

    // Generators set in neither zone are left alone, so the voice keeps its defaults for them.
    static void setInstrumentGenerators(fluid_voice_t* voice, const SoundFontImage::Zone& zone,
                                        const SoundFontImage::Zone* global,
                                        const SoundFontImage::Sample& sample) {
        for (int g = 0; g < SoundFontImage::generatorCount; ++g) {
            const auto bit = static_cast<std::size_t>(g);
            if (zone.set[bit]) {
                fluidsynth().fluid_voice_gen_set(voice, g, zone.values[bit]);
            } else if (global != nullptr && global->set[bit]) {
                fluidsynth().fluid_voice_gen_set(voice, g, global->values[bit]);
            }
        }
        const auto overrideBit = static_cast<std::size_t>(GEN_OVERRIDEROOTKEY);
        // build() gave such a sample pitch 0, so a root key of 200, say, reaches the voice only
        // here. An override from the zone or its global zone goes first.
        if (sample.rootKey > 127 && !zone.set[overrideBit] &&
            !(global != nullptr && global->set[overrideBit])) {
            fluidsynth().fluid_voice_gen_set(voice, GEN_OVERRIDEROOTKEY,
                                             static_cast<float>(sample.rootKey));
        }
    }

    // The zone's own modulators replace those of the same kind in its global zone; all of them
    // then go to the voice (instrument ones replacing the defaults, preset ones adding).
    static void addModulators(fluid_voice_t* voice, const SoundFontImage::Zone* global,
                              const SoundFontImage::Zone& local, int mode) {
        const SoundFontImage::Modulator* list[SoundFontImage::maximumModulators];
        std::size_t count = 0;
        // This loop has no bounds check: it depends on a zone holding no more than
        // maximumModulators.
        for (const SoundFontImage::Modulator& m : local.modulators) {
            list[count++] = &m;
        }
        // Global modulators are compared with the local ones only, so two of the same kind within
        // the global zone both stay.
        const std::size_t localCount = count;
        if (global != nullptr) {
            for (const SoundFontImage::Modulator& m : global->modulators) {
                bool replaced = false;
                for (std::size_t i = 0; i < localCount && !replaced; ++i) {
                    replaced = list[i]->sameKindAs(m);
                }
                if (replaced) {
                    continue;
                }
                // The local ones have taken their places first, so the surplus falls on the global
                // zone: with 60 local and 10 unmatched global modulators, the last 6 are dropped.
                if (count >= SoundFontImage::maximumModulators) {
                    break;
                }
                list[count++] = &m;
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            // An amount of zero matters when overwriting, since it silences a default modulator of
            // the same kind; when adding, it would change nothing.
            if (mode == FLUID_VOICE_OVERWRITE || list[i]->amount != 0) {
                // FluidSynth copies the modulator; it takes a non-const pointer only by its
                // signature.
                fluidsynth().fluid_voice_add_mod(
                    voice, const_cast<fluid_mod_t*>(list[i]->fluid.get()), mode);
            }
        }
    }

    static Adapter& of(fluid_preset_t* preset) {
        return *static_cast<PresetHandle*>(fluidsynth().fluid_preset_get_data(preset))->adapter;
    }
    static std::size_t indexOf(fluid_preset_t* preset) {
        return static_cast<PresetHandle*>(fluidsynth().fluid_preset_get_data(preset))->index;
    }
    // The text belongs to the image, so the pointer is good for as long as the adapter lives.
    static const char* presetName(fluid_preset_t* preset) {
        return of(preset).image().presets()[indexOf(preset)].name.c_str();
    }
    static int presetBank(fluid_preset_t* preset) { return of(preset).bankOf(indexOf(preset)); }
    static int presetProgram(fluid_preset_t* preset) {
        return of(preset).image().presets()[indexOf(preset)].program;
    }
    static int noteOn(fluid_preset_t* preset, fluid_synth_t* synth, int channel, int key,
                      int velocity) {
        return of(preset).startVoices(indexOf(preset), synth, channel, key, velocity);
    }
    // The adapter deletes its presets itself.
    static void freePreset(fluid_preset_t*) {}

    std::shared_ptr<const SoundFontImage> image_;
    std::string name_;
    int bankOffset_;
    // Must not grow or move after build(), as the presets point into it.
    std::vector<PresetHandle> handles_;
    std::vector<fluid_preset_t*> presets_;
    std::vector<Sample> samples_;
    // One position for the whole SoundFont object: two iterations at once would disturb each
    // other.
    std::size_t iteration_ = 0;
};

// Valid from fluid_sfont_set_data() in create() until freeSoundFont().
Adapter& adapterOf(fluid_sfont_t* soundFont) {
    return *static_cast<Adapter*>(fluidsynth().fluid_sfont_get_data(soundFont));
}

const char* soundFontName(fluid_sfont_t* soundFont) {
    return adapterOf(soundFont).name().c_str();
}

fluid_preset_t* soundFontPreset(fluid_sfont_t* soundFont, int bank, int program) {
    return adapterOf(soundFont).preset(bank, program);
}

void startIteration(fluid_sfont_t* soundFont) {
    adapterOf(soundFont).restartIteration();
}

fluid_preset_t* nextPreset(fluid_sfont_t* soundFont) {
    return adapterOf(soundFont).next();
}

// The adapter goes first, because it is reached through the SoundFont object. Returning 0 tells
// FluidSynth that the SoundFont is gone; another value would mean it is still in use.
int freeSoundFont(fluid_sfont_t* soundFont) {
    delete &adapterOf(soundFont);
    fluidsynth().delete_fluid_sfont(soundFont);
    return 0;
}

} // namespace

// The SoundFont object has to exist before build(), which names it as the owner of each preset,
// and the adapter must be attached before a callback can run. The caller owns the result until it
// hands it to a synthesizer.
fluid_sfont_t* SynthSoundFont::create(std::shared_ptr<const SoundFontImage> image, std::string name,
                                      int bankOffset) {
    auto* adapter = new Adapter(std::move(image), std::move(name), bankOffset);
    fluid_sfont_t* soundFont = fluidsynth().new_fluid_sfont(
        soundFontName, soundFontPreset, startIteration, nextPreset, freeSoundFont);
    fluidsynth().fluid_sfont_set_data(soundFont, adapter);
    adapter->build(soundFont);
    return soundFont;
}

// Takes the same path as FluidSynth's own free callback, so an object must go through one of the
// two, not both.
void SynthSoundFont::destroy(fluid_sfont_t* soundFont) {
    freeSoundFont(soundFont);
}

} // namespace quavero::media
