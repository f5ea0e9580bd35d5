#include "media/synth/FluidSynthLibrary.h"

namespace quavero::media {

FluidSynthLibrary::FluidSynthLibrary(const char* fileName) : library_(fileName) {
#define QUAVERO_FLUIDSYNTH_RESOLVE(name) library_.resolve(#name, functions_.name);
    QUAVERO_FLUIDSYNTH_FUNCTIONS(QUAVERO_FLUIDSYNTH_RESOLVE)
#undef QUAVERO_FLUIDSYNTH_RESOLVE
}

} // namespace quavero::media
