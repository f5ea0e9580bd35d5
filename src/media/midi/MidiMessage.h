#pragma once

#include <cstdint>

namespace quavero::midi {

// One event for the synthesizer, its time already resolved through the tempo map.
struct MidiMessage {
    // Exact microseconds from the start of the file, rounded once from the exact tick time.
    std::int64_t timeMicros = 0;
    // 0x80..0xEF for a channel message, 0xF0 for a SysEx whose payload is in sysexData().
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    // The SysEx payload in MidiSequence::sysexData(): the bytes after F0, without a trailing F7.
    std::uint32_t sysexOffset = 0;
    std::uint32_t sysexLength = 0;

    friend bool operator==(const MidiMessage&, const MidiMessage&) = default;
};

} // namespace quavero::midi
