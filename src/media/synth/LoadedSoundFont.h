#pragma once

#include <memory>
#include <string>

namespace quavero::media {

class SoundFontImage;

// What reading a SoundFont gave: an image every synthesizer plays from, or, for a SoundFont
// whose samples are compressed (SF3), the path FluidSynth's own loader reads for each
// synthesizer; or why it cannot be played.
struct LoadedSoundFont {
    std::string path;
    std::shared_ptr<const SoundFontImage> image;
    std::string failure; // empty when it can be played

    bool playable() const { return failure.empty(); }
    bool loadedByFluidSynth() const { return playable() && image == nullptr; }
};

} // namespace quavero::media
