#include "media/synth/MidiPlaybackStart.h"

#include "media/synth/FluidSynthLibrary.h"
#include "media/synth/SoundFontLibrary.h"
#include "media/synth/SoundFontLocator.h"
#include "media/synth/SynthesizerPool.h"

#include <thread>

namespace quavero::media {

void startMidiPlaybackEarly(int likelySampleRate) {
    // The library loads beside the search for the SoundFont and the start of its reading, which
    // needs it only for the presets.
    std::thread([] { FluidSynthLibrary::instance(); }).detach();
    const std::string path = locateSoundFont();
    if (path.empty()) {
        return; // said when a MIDI file is opened
    }
    auto soundFont = SoundFontLibrary::instance().soundFont(path);
    std::thread([soundFont, likelySampleRate] {
        if (soundFont.get()->playable()) {
            SynthesizerPool::instance().prepareSpare(likelySampleRate, soundFont.get());
        }
    }).detach();
}

} // namespace quavero::media
