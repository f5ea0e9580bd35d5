#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quavero::midi {

// The instrument bank a RIFF MIDI file may carry beside its MIDI data, made for that file: a
// SoundFont ("RIFF" of the form "sfbk") or a DLS collection ("RIFF" of the form "DLS "), with the
// bank offset its INFO list declares (a "DBNK" chunk). A SoundFont without one is moved up by one
// bank, so that bank 0 stays the General MIDI set's; a DLS collection never is.
struct RiffMidiBank {
    enum class Kind { none, soundFont, dls };

    Kind kind = Kind::none;
    std::size_t offset = 0; // of the bank's chunk in the file, its "RIFF" tag
    std::size_t length = 0; // the whole chunk, as far as the file holds it
    int bankOffset = 0;
    // Why the bank cannot be used, when the file says something impossible about it.
    std::string problem;

    // Never throws; a file that is no RIFF MIDI file has no bank.
    static RiffMidiBank find(std::span<const std::uint8_t> file);
};

} // namespace quavero::midi
