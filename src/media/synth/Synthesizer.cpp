#include "media/synth/Synthesizer.h"

#include "media/synth/FluidSynthLibrary.h"
#include "media/synth/SynthSoundFont.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace quavero::media {

namespace {
void showError(int, const char* message, void*) {
    // Loading a DLS bank asks the SoundFont loader first, which says it is none.
    if (std::strcmp(message, "Not a SoundFont file") != 0) {
        std::fprintf(stderr, "fluidsynth: error: %s\n", message);
    }
}

void keepOnlyErrors() {
    // FluidSynth warns on stderr about every bank a SoundFont lacks (GS and XG files ask for
    // many); errors are still shown.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluidsynth().fluid_set_log_function(level, nullptr, nullptr);
        }
        fluidsynth().fluid_set_log_function(FLUID_ERR, showError, nullptr);
    });
}

constexpr int synthBlockFrames = 64;

std::shared_future<void> finished() {
    std::promise<void> done;
    done.set_value();
    return done.get_future().share();
}
} // namespace

Synthesizer::Synthesizer(int sampleRate, std::shared_ptr<const LoadedSoundFont> soundFont)
    : sampleRate_(sampleRate), soundFont_(std::move(soundFont)) {
    if (!FluidSynthLibrary::instance().loaded()) {
        // Opening a MIDI file says why; without the library a synthesizer is only silent.
        loading_ = finished();
        return;
    }
    keepOnlyErrors();
    settings_ = fluidsynth().new_fluid_settings();
    fluidsynth().fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate_);
    fluidsynth().fluid_settings_setnum(settings_, "synth.gain", gain);
    // For a SoundFont FluidSynth loads itself: samples load when a program is selected, so the
    // SoundFont opens in tens of milliseconds and only what a file uses takes memory.
    fluidsynth().fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    // Rendering happens on our own render thread; FluidSynth needs no threads of its own.
    fluidsynth().fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    synth_ = fluidsynth().new_fluid_synth(settings_);
    if (synth_ != nullptr && soundFont_->image != nullptr) {
        // Shared, read already: the synthesizer only needs its own view of it.
        soundFontId_ = fluidsynth().fluid_synth_add_sfont(
            synth_, SynthSoundFont::create(soundFont_->image, soundFont_->path));
    }
    loading_ = synth_ != nullptr && soundFont_->loadedByFluidSynth()
                   ? std::async(std::launch::async, [this] { load(); }).share()
                   : finished();
}

Synthesizer::~Synthesizer() {
    if (loading_.valid()) {
        loading_.wait();
    }
    if (synth_ != nullptr) {
        takeOffBank();
        fluidsynth().delete_fluid_synth(synth_);
    }
    if (settings_ != nullptr) {
        fluidsynth().delete_fluid_settings(settings_);
    }
}

void Synthesizer::load() {
    soundFontId_ = fluidsynth().fluid_synth_sfload(synth_, soundFont_->path.c_str(), 1);
    if (soundFontId_ == FLUID_FAILED) {
        soundFontId_ = -1;
        std::fprintf(stderr, "quavero: SoundFont %s не загружается; файлы MIDI будут без звука\n",
                     soundFont_->path.c_str());
    }
}

fluid_synth_t* Synthesizer::waitUntilLoaded() {
    loading_.wait();
    return synth_;
}

bool Synthesizer::soundFontFailed() const {
    return loading_.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
           soundFontId_ < 0;
}

int Synthesizer::soundFontId() const {
    return soundFontId_;
}

void Synthesizer::clean() {
    fluid_synth_t* synth = waitUntilLoaded();
    if (synth == nullptr) {
        return;
    }
    if (soundFont_->image != nullptr) {
        // Made anew, which costs about a millisecond: the same state, to the bit, as every new
        // synthesizer, reverb and chorus included.
        takeOffBank();
        fluidsynth().delete_fluid_synth(synth_);
        synth_ = fluidsynth().new_fluid_synth(settings_);
        if (synth_ != nullptr) {
            soundFontId_ = fluidsynth().fluid_synth_add_sfont(
                synth_, SynthSoundFont::create(soundFont_->image, soundFont_->path));
        }
        return;
    }
    // A SoundFont FluidSynth loads itself would have to load again: this one is emptied instead.
    fluidsynth().fluid_synth_system_reset(synth);
    fluidsynth().fluid_synth_all_sounds_off(synth, -1);
    if (fluidsynth().fluid_synth_get_active_voice_count(synth) > 0) {
        // The voices stop in the synthesizer's next block, which nobody hears; then none plays
        // from a bank that is about to go.
        std::array<float, std::size_t{2} * synthBlockFrames> scratch{};
        fluidsynth().fluid_synth_write_float(synth, synthBlockFrames, scratch.data(), 0, 2,
                                             scratch.data(), 1, 2);
    }
    takeOffBank();
    // Neither all sounds off nor a reset empties the reverb and chorus; setting the rate (to the
    // same value) builds both anew. FluidSynth 2.3 offers no other way, hence the deprecated
    // call; it runs while the synthesizer is idle, never in a seek.
    fluidsynth().fluid_synth_set_sample_rate(synth, static_cast<float>(sampleRate_));
    fluidsynth().fluid_synth_system_reset(synth);
}

void Synthesizer::putOnBank(fluid_sfont_t* bank) {
    takeOffBank();
    if (waitUntilLoaded() == nullptr) {
        SynthSoundFont::destroy(bank);
        return;
    }
    bank_ = bank;
    fluidsynth().fluid_synth_add_sfont(synth_, bank);
}

void Synthesizer::loadBank(const std::string& path, int bankOffset) {
    takeOffBank();
    if (waitUntilLoaded() == nullptr) {
        return;
    }
    loadedBankId_ = fluidsynth().fluid_synth_sfload(synth_, path.c_str(), 0);
    if (loadedBankId_ == FLUID_FAILED) {
        loadedBankId_ = -1;
        return;
    }
    fluidsynth().fluid_synth_set_bank_offset(synth_, loadedBankId_, bankOffset);
}

void Synthesizer::takeOffBank() {
    if (bank_ != nullptr) {
        fluidsynth().fluid_synth_remove_sfont(synth_, bank_);
        SynthSoundFont::destroy(bank_);
        bank_ = nullptr;
    }
    if (loadedBankId_ >= 0) {
        fluidsynth().fluid_synth_sfunload(synth_, loadedBankId_, 0);
        loadedBankId_ = -1;
    }
}

} // namespace quavero::media
