#include "media/synth/FluidSynthLibrary.h"

namespace quavero::media {

FluidSynthLibrary::FluidSynthLibrary(const char* fileName) : LibraryFunctions(fileName) {
#define QUAVERO_FLUIDSYNTH_RESOLVE(name) library_.resolve(#name, functions_.name);
    QUAVERO_FLUIDSYNTH_FUNCTIONS(QUAVERO_FLUIDSYNTH_RESOLVE)
#undef QUAVERO_FLUIDSYNTH_RESOLVE
    if (!loaded()) {
        return;
    }
    // The library's first synthesizer fills its default modulators (velocity to attenuation and
    // the others) shared by all, unguarded: one made by another thread meanwhile copies them half
    // filled and plays every note of its life at another level (notes of velocity 100 came out
    // 8.7 dB loud). Made here, before any thread can have the functions to make one.
    fluid_settings_t* settings = functions_.new_fluid_settings();
    if (settings != nullptr) {
        if (fluid_synth_t* synth = functions_.new_fluid_synth(settings)) {
            functions_.delete_fluid_synth(synth);
        }
        functions_.delete_fluid_settings(settings);
    }
}

} // namespace quavero::media
