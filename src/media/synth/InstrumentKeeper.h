#pragma once

#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <vector>

typedef struct _fluid_synth_t fluid_synth_t;

namespace quavero::media {

// Keeps the instruments of the open file loaded. With dynamic sample loading FluidSynth frees an
// instrument's samples as soon as no channel selects it, and the system reset of every seek
// deselects them all, so each seek would read them from the SoundFont again (about 1 ms an
// instrument). FluidSynth's sample cache is shared by every synthesizer of the process, so a
// second synthesizer that never renders, with the instruments selected on its own channels,
// keeps them in memory: the playing synthesizer's reset and chase then cost next to nothing.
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
    fluid_synth_t* synth_ = nullptr;
    void* settings_ = nullptr; // fluid_settings_t, whose typedef clashes with nothing here
    int soundFontId_ = -1;
    std::shared_future<void> loading_;
    std::mutex mutex_;
    int activeHalf_ = 0;        // which half of the channels holds the current set
    int heldCount_[2] = {0, 0}; // channels in use in each half
    std::vector<Instrument> held_;
};

} // namespace quavero::media
