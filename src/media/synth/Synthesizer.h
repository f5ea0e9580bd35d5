#pragma once

#include "media/engine/RenderSide.h"

#include <cstdint>
#include <fluidsynth/types.h>
#include <future>
#include <string>

namespace quavero::media {

// A FluidSynth instance with its SoundFont. The SoundFont loads on a background thread, so
// opening a MIDI file never waits for it; the render side waits, once, when it first needs
// the synthesizer.
//
// Threads. Made on the UI thread, loaded on a thread of its own, then rendered by the render
// side of the one source that holds it. What the load sets (loaded_) is read only once the load
// is known to have finished, through the future.
class Synthesizer {
public:
    Synthesizer(int sampleRate, std::string soundFontPath);
    ~Synthesizer();
    Synthesizer(const Synthesizer&) = delete;
    Synthesizer& operator=(const Synthesizer&) = delete;

    int sampleRate() const { return sampleRate_; }
    const std::string& soundFontPath() const { return soundFontPath_; }

    // Waits for the SoundFont; the synthesizer plays silence if it could not be loaded.
    fluid_synth_t* waitUntilLoaded();
    // Without waiting: the load has finished and failed.
    bool soundFontFailed() const;
    // Frames rendered over the synthesizer's life, which tell where its 64-frame block grid
    // stands. The render side counts what it renders.
    std::int64_t renderedFrames() const QUAVERO_REQUIRES(renderSide) { return renderedFrames_; }
    void countRendered(int frames) QUAVERO_REQUIRES(renderSide) { renderedFrames_ += frames; }

    // A gain at which typical General MIDI files play at a normal listening level without
    // clipping (FluidSynth's own default of 0.2 is quiet).
    static constexpr double gain = 0.5;

private:
    void load();

    int sampleRate_;
    std::string soundFontPath_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    bool loaded_ = false;
    std::int64_t renderedFrames_ QUAVERO_GUARDED_BY(renderSide) = 0;
    std::shared_future<void> loading_;
};

} // namespace quavero::media
