#pragma once

#include "media/midi/MidiSequence.h"
#include "media/midi/ParseError.h"
#include "media/midi/ParseLimits.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace quavero::midi {

// Reads the chunks of a standard MIDI file (MThd, MTrk, others skipped), unwrapping a RIFF MIDI
// file first, then merges the tracks and applies the tempo map. Tolerant of the sloppiness of
// real files; strict about every offset, so no input can read outside the bytes or run away.
class MidiFileReader {
public:
    MidiFileReader(std::span<const std::uint8_t> bytes, const ParseLimits& limits);

    std::variant<MidiSequence, ParseError> read();

private:
    struct ByteRange {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    std::variant<ByteRange, ParseError> findRiffMidiData() const;
    std::variant<MidiSequence, ParseError> readStandardFile(ByteRange range);
    static void mergeTracks(std::vector<MidiMessage>& messages, std::vector<std::size_t> trackEnds);

    std::span<const std::uint8_t> bytes_;
    ParseLimits limits_;
};

} // namespace quavero::midi
