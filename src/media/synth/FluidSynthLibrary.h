#pragma once

#include "media/engine/SharedLibrary.h"

#include <fluidsynth.h>
#include <string>

namespace quavero::media {

// Every FluidSynth function the player calls. The library's own header gives each one's type,
// so the compiler checks every call as if the library were linked.
#define QUAVERO_FLUIDSYNTH_FUNCTIONS(X)                                                            \
    X(fluid_version)                                                                               \
    X(fluid_set_log_function)                                                                      \
    X(new_fluid_settings)                                                                          \
    X(delete_fluid_settings)                                                                       \
    X(fluid_settings_setint)                                                                       \
    X(fluid_settings_setnum)                                                                       \
    X(new_fluid_synth)                                                                             \
    X(delete_fluid_synth)                                                                          \
    X(fluid_synth_add_sfont)                                                                       \
    X(fluid_synth_remove_sfont)                                                                    \
    X(fluid_synth_sfload)                                                                          \
    X(fluid_synth_sfunload)                                                                        \
    X(fluid_synth_set_bank_offset)                                                                 \
    X(fluid_synth_set_sample_rate)                                                                 \
    X(fluid_synth_system_reset)                                                                    \
    X(fluid_synth_all_sounds_off)                                                                  \
    X(fluid_synth_get_active_voice_count)                                                          \
    X(fluid_synth_write_float)                                                                     \
    X(fluid_synth_noteon)                                                                          \
    X(fluid_synth_noteoff)                                                                         \
    X(fluid_synth_key_pressure)                                                                    \
    X(fluid_synth_cc)                                                                              \
    X(fluid_synth_program_change)                                                                  \
    X(fluid_synth_channel_pressure)                                                                \
    X(fluid_synth_pitch_bend)                                                                      \
    X(fluid_synth_sysex)                                                                           \
    X(fluid_synth_alloc_voice)                                                                     \
    X(fluid_synth_start_voice)                                                                     \
    X(new_fluid_mod)                                                                               \
    X(delete_fluid_mod)                                                                            \
    X(fluid_mod_set_source1)                                                                       \
    X(fluid_mod_set_source2)                                                                       \
    X(fluid_mod_set_dest)                                                                          \
    X(fluid_mod_set_amount)                                                                        \
    X(new_fluid_sfont)                                                                             \
    X(delete_fluid_sfont)                                                                          \
    X(fluid_sfont_get_data)                                                                        \
    X(fluid_sfont_set_data)                                                                        \
    X(new_fluid_preset)                                                                            \
    X(delete_fluid_preset)                                                                         \
    X(fluid_preset_get_data)                                                                       \
    X(fluid_preset_set_data)                                                                       \
    X(new_fluid_sample)                                                                            \
    X(delete_fluid_sample)                                                                         \
    X(fluid_sample_set_name)                                                                       \
    X(fluid_sample_set_sound_data)                                                                 \
    X(fluid_sample_set_loop)                                                                       \
    X(fluid_sample_set_pitch)                                                                      \
    X(fluid_voice_gen_set)                                                                         \
    X(fluid_voice_gen_incr)                                                                        \
    X(fluid_voice_add_mod)                                                                         \
    X(fluid_voice_optimize_sample)

// One member per function, named as the function. The clean-up of the reverb and chorus needs
// a call FluidSynth 2.3 marks deprecated (Synthesizer::clean()).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct FluidSynthFunctions {
// The argument is a name to declare, which parentheses would make an expression.
#define QUAVERO_FLUIDSYNTH_MEMBER(name)                                                            \
    decltype(&::name) name = nullptr; // NOLINT(bugprone-macro-parentheses)
    QUAVERO_FLUIDSYNTH_FUNCTIONS(QUAVERO_FLUIDSYNTH_MEMBER)
#undef QUAVERO_FLUIDSYNTH_MEMBER
};
#pragma GCC diagnostic pop

// FluidSynth, opened when MIDI is first needed rather than linked: the library and what it pulls
// in (glib, libinstpatch, JACK, readline, OpenMP ...) would otherwise cost every start, also one
// that only shows the window or plays a wave.
//
// Threads. instance() loads it once, on whichever thread asks first; another thread that asks
// meanwhile waits for that load. The table is never changed after it.
class FluidSynthLibrary : public LibraryFunctions<FluidSynthFunctions> {
public:
    static constexpr const char* fileName = "libfluidsynth.so.3";

    // The process's FluidSynth. Inline, as the render loop asks for it at every call.
    static const FluidSynthLibrary& instance() {
        // Never destroyed: synthesizers may still play while the process exits.
        static const FluidSynthLibrary* const library = new FluidSynthLibrary(fileName);
        return *library;
    }

    // Loads the library at fileName (a test names one that cannot serve).
    explicit FluidSynthLibrary(const char* fileName);
};

// The Debian package that installs the library.
constexpr const char* synthesizerPackage = "libfluidsynth3";

// The process's FluidSynth functions; only where FluidSynthLibrary::instance().loaded() has been
// seen (opening a MIDI file checks it).
inline const FluidSynthFunctions& fluidsynth() {
    return FluidSynthLibrary::instance().functions();
}

} // namespace quavero::media
