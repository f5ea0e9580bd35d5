#pragma once

#include "media/engine/RenderSide.h"
#include "media/synth/LoadedSoundFont.h"

#include <cstdint>
#include <fluidsynth/types.h>
#include <future>
#include <memory>
#include <string>

namespace quavero::media {

// A FluidSynth instance playing the General MIDI SoundFont, and, while a file that carries its
// own bank is open, that bank on top of it.
//
// A SoundFont the library has read is shared, so making a synthesizer costs about a
// millisecond. One that only FluidSynth's own loader reads (SF3) is loaded for each synthesizer,
// on a thread of its own; the render side waits for it, once, when it first needs it.
//
// Threads. Made wherever it is asked for; from then on used by whoever holds it alone: the
// render side of the one source that plays it, or the pool while it is idle. What the
// background load sets is read only through its future.
class Synthesizer {
public:
    Synthesizer(int sampleRate, std::shared_ptr<const LoadedSoundFont> soundFont);
    ~Synthesizer();
    Synthesizer(const Synthesizer&) = delete;
    Synthesizer& operator=(const Synthesizer&) = delete;

    int sampleRate() const { return sampleRate_; }
    const LoadedSoundFont& soundFont() const { return *soundFont_; }

    // Waits for a SoundFont that FluidSynth loads itself; the synthesizer plays silence if that
    // failed.
    fluid_synth_t* waitUntilLoaded();
    // Without waiting: the load has finished and failed.
    bool soundFontFailed() const;
    // The General MIDI SoundFont's id in the synthesizer, once loaded; -1 when it failed.
    int soundFontId() const;

    // Render side. Puts a bank that came with a file (made by SynthSoundFont) on top of the
    // General MIDI SoundFont, which plays whatever the bank lacks; the synthesizer owns `bank`
    // from now on. One bank at a time: a later one replaces it.
    void putOnBank(fluid_sfont_t* bank);
    // The same for a bank FluidSynth's own loaders read from path, moved up by bankOffset.
    void loadBank(const std::string& path, int bankOffset);
    // By its holder (the pool, when nobody else has it): makes the synthesizer as new: nothing
    // sounding, every controller reset, no bank of an earlier file, reverb and chorus empty.
    void clean();

    // Measured over the test corpus (bench/media, section gain): at 0.35 ordinary material
    // (scales, chords, songs of a few channels, the drum kit) peaks 10 to 20 dB below full
    // scale with an RMS around -25 dBFS, 5 dB above FluidSynth's quiet default of 0.2, and
    // files that reached full scale at the former 0.5 stay 3 dB below it. Only SoundFont
    // presets that are themselves extremely hot (square and saw leads) reach the limiter.
    static constexpr double gain = 0.35;

private:
    void load();
    void takeOffBank();

    const int sampleRate_;
    const std::shared_ptr<const LoadedSoundFont> soundFont_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    int soundFontId_ = -1;
    std::shared_future<void> loading_;
    fluid_sfont_t* bank_ = nullptr;
    int loadedBankId_ = -1;
};

} // namespace quavero::media
