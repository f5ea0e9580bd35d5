#pragma once

#include "media/engine/Mutex.h"

#include <cstdint>
#include <fluidsynth/types.h>
#include <future>
#include <string>
#include <vector>

namespace quavero::media {

// Keeps the instruments of the open file loaded. With dynamic sample loading FluidSynth frees an
// instrument's samples as soon as no channel selects it, and the system reset of every seek
// deselects them all, so each seek would read them from the SoundFont again (about 1 ms an
// instrument). FluidSynth's sample cache is shared by every synthesizer of the process, so a
// second synthesizer that never renders, with the instruments selected on its own channels,
// keeps them in memory: the playing synthesizer's reset and chase then cost next to nothing.
//
// Threads. One keeper serves every player of the process that uses its SoundFont, so holdOnly
// may come from several render sides at once: the keeper's synthesizer and what it holds are
// used under mutex_ only. The load runs on a thread of its own; holdOnly waits for it first.
class InstrumentKeeper {
public:
    struct Instrument {
        int bank; // 128 for the drum kits
        int program;
        friend bool operator==(const Instrument&, const Instrument&) = default;
    };

    explicit InstrumentKeeper(std::string soundFontPath); // loads in the background
    ~InstrumentKeeper();
    InstrumentKeeper(const InstrumentKeeper&) = delete;
    InstrumentKeeper& operator=(const InstrumentKeeper&) = delete;

    // Holds exactly these instruments (the first maximumHeld of them), loading those that are
    // new before letting the others go, so instruments the two sets share are never reloaded.
    void holdOnly(const std::vector<Instrument>& instruments);

    static constexpr int maximumHeld = 64;

private:
    void load();

    std::string soundFontPath_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    int soundFontId_ = -1; // set by the load
    std::shared_future<void> loading_;
    Mutex mutex_;
    // Which half of the channels holds the current set, and the channels in use in each half.
    int activeHalf_ QUAVERO_GUARDED_BY(mutex_) = 0;
    int heldCount_[2] QUAVERO_GUARDED_BY(mutex_) = {0, 0};
    std::vector<Instrument> held_ QUAVERO_GUARDED_BY(mutex_);
};

} // namespace quavero::media
