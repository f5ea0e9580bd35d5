#pragma once

#include "media/midi/MidiSequence.h"
#include "media/midi/ParseError.h"
#include "media/midi/ParseLimits.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace quavero::midi {

// Reads the chunks of a standard MIDI file (MThd, MTrk, others skipped), unwrapping a RIFF MIDI
// file first, and reads the tracks side by side, merging them and applying the tempo map as it
// goes. Tolerant of the sloppiness of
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

    // A track chunk's data, as far as its events go.
    struct TrackChunk {
        std::size_t begin;
        std::size_t end;
        int number; // from 1
    };

    std::variant<ByteRange, ParseError> findRiffMidiData() const;
    std::variant<MidiSequence, ParseError> readStandardFile(ByteRange range);
    // The MThd chunk into the sequence's format, track count and division; its length.
    std::variant<std::size_t, ParseError>
    readHeader(std::span<const std::uint8_t> smf, std::size_t base, MidiSequence& sequence) const;
    // The track chunks after the header, stepping over damaged chunk lengths; the damage
    // becomes the sequence's warnings.
    std::vector<TrackChunk> findTracks(std::span<const std::uint8_t> smf, std::size_t base,
                                       std::size_t headerLength, MidiSequence& sequence) const;
    // Reads the tracks side by side into the sequence's messages, in time order, and completes
    // the sequence; the error when nothing can be played or the file is too large.
    std::optional<ParseError> readTracks(std::span<const std::uint8_t> smf, std::size_t base,
                                         const std::vector<TrackChunk>& tracks,
                                         MidiSequence& sequence) const;

    std::span<const std::uint8_t> bytes_;
    ParseLimits limits_;
};

} // namespace quavero::midi
