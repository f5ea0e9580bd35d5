#pragma once

#include <cstdint>

namespace quavero::midi {

// One instrument a file selects, so that the player can load it before playback needs it.
struct ProgramUse {
    std::uint8_t bankMsb = 0; // controller 0 in force when the program was selected
    std::uint8_t bankLsb = 0; // controller 32 in force when the program was selected
    std::uint8_t program = 0;
    std::uint8_t channel = 0; // 0..15; 9 is the General MIDI drum channel

    friend auto operator<=>(const ProgramUse&, const ProgramUse&) = default;
};

} // namespace quavero::midi
