#pragma once

#include <cstddef>
#include <string>

namespace quavero::midi {

// Why a file could not be read, or (as a warning) what damage was tolerated while reading it.
// The message is plain English for the user; byteOffset counts from the start of the file.
struct ParseError {
    enum class Kind {
        Empty,     // no bytes at all
        NotMidi,   // neither a standard MIDI file nor a RIFF MIDI file
        Truncated, // the file or a track ends in the middle of something
        BadHeader, // the MThd chunk is unusable
        BadTrack,  // an event that cannot be read
        TooLarge,  // more bytes or events than the reader accepts
        NoTracks,  // a sound header but no track chunk
    };

    Kind kind = Kind::NotMidi;
    std::size_t byteOffset = 0;
    std::string message;
};

} // namespace quavero::midi
