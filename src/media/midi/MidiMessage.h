#pragma once

#include <cstdint>

namespace quavero::midi {

// One event for the synthesizer, its time already resolved through the tempo map, in eight
// bytes: a file of ten million events takes eighty megabytes.
struct MidiMessage {
    // Exact microseconds from the start of the file, rounded once from the exact tick time.
    std::int64_t timeMicros : 40 = 0;
    // 0x80..0xEF for a channel message with its data bytes. A SysEx has 0xF0..0xFF here, and
    // the low four bits of status with data1 and data2 number it among the file's SysEx
    // messages (MidiSequence::sysexPayload gives its bytes).
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;

    bool isSysex() const { return status >= 0xF0; }
    std::uint32_t sysexNumber() const {
        return static_cast<std::uint32_t>((status & 0x0F) << 16 | data1 << 8 | data2);
    }
    static MidiMessage sysex(std::int64_t timeMicros, std::uint32_t number) {
        return {timeMicros, static_cast<std::uint8_t>(0xF0 | (number >> 16 & 0x0F)),
                static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)};
    }

    friend bool operator==(const MidiMessage&, const MidiMessage&) = default;
};

static_assert(sizeof(MidiMessage) == 8);

} // namespace quavero::midi
