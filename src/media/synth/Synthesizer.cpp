#include "media/synth/Synthesizer.h"

#include <chrono>
#include <cstdio>
#include <fluidsynth.h>
#include <mutex>

namespace quavero::media {

namespace {
void keepOnlyErrors() {
    // FluidSynth warns on stderr about every bank a SoundFont lacks (GS and XG files ask for
    // many); errors are still shown.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluid_set_log_function(level, nullptr, nullptr);
        }
    });
}
} // namespace

Synthesizer::Synthesizer(int sampleRate, std::string soundFontPath)
    : sampleRate_(sampleRate), soundFontPath_(std::move(soundFontPath)) {
    keepOnlyErrors();
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate_);
    fluid_settings_setnum(settings_, "synth.gain", gain);
    // Samples load when a program is selected: the SoundFont opens in tens of milliseconds
    // and only the instruments a file uses take memory.
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    // Rendering happens on our own render thread; FluidSynth needs no threads of its own.
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    synth_ = new_fluid_synth(settings_);
    loading_ = std::async(std::launch::async, [this] { load(); }).share();
}

Synthesizer::~Synthesizer() {
    if (loading_.valid()) {
        loading_.wait();
    }
    if (synth_) {
        delete_fluid_synth(synth_);
    }
    if (settings_) {
        delete_fluid_settings(settings_);
    }
}

void Synthesizer::load() {
    if (synth_ == nullptr) {
        return;
    }
    loaded_ = fluid_synth_sfload(synth_, soundFontPath_.c_str(), 1) != FLUID_FAILED;
    if (!loaded_) {
        std::fprintf(stderr,
                     "quavero: the SoundFont %s could not be loaded; MIDI files play silently\n",
                     soundFontPath_.c_str());
    }
}

fluid_synth_t* Synthesizer::waitUntilLoaded() {
    loading_.wait();
    return synth_;
}

bool Synthesizer::soundFontFailed() const {
    return loading_.wait_for(std::chrono::seconds(0)) == std::future_status::ready && !loaded_;
}

} // namespace quavero::media
