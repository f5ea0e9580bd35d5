#pragma once

#include <cstdint>

namespace quavero::midi {

// What reading a track gives, one at a time and in tick order: a message for the synthesizer,
// or a tempo change, still at its tick (the file reader turns ticks into time as it merges).
struct TrackMessage {
    enum class Kind : std::uint8_t { channel, sysex, tempo };

    std::uint64_t tick = 0;
    Kind kind = Kind::channel;
    std::uint8_t status = 0; // a channel message's
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    // A SysEx's payload in the reader's payload bytes (TrackReader::payload); a tempo change's
    // microseconds per quarter note in `length`.
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

} // namespace quavero::midi
