#pragma once

#include <fluidsynth/types.h>
#include <memory>
#include <string>

namespace quavero::media {

class SoundFontImage;

// Makes a SoundFont image playable by one FluidSynth synthesizer: the SoundFont object that the
// synthesizer's channels select presets from, and that starts their voices from the image's
// zones. Every synthesizer gets its own (FluidSynth counts the voices on each sample), while
// the image and its sample frames are shared.
//
// A bank that came with a file may be moved up by a bank offset: its presets then answer to
// their bank plus the offset, except the drum kits of bank 128, which stay where they are.
class SynthSoundFont {
public:
    // The object to give to fluid_synth_add_sfont(). FluidSynth deletes it with its synthesizer;
    // one taken off again with fluid_synth_remove_sfont() is deleted with destroy().
    static fluid_sfont_t* create(std::shared_ptr<const SoundFontImage> image, std::string name,
                                 int bankOffset = 0);
    static void destroy(fluid_sfont_t* soundFont);
};

} // namespace quavero::media
