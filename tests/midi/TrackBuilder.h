#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace quavero::midi::test {

using Bytes = std::vector<std::uint8_t>;

// A variable-length number as a MIDI file writes it: 7 bits a byte, high bit on all but last.
inline Bytes variableLength(std::uint32_t value) {
    Bytes bytes{static_cast<std::uint8_t>(value & 0x7F)};
    for (value >>= 7; value != 0; value >>= 7) {
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    }
    return bytes;
}

// Writes the bytes of one track's events, each a delta time and the event's bytes.
class TrackBuilder {
public:
    // Any event, written as given after its delta time: running status, damage, ...
    TrackBuilder& event(std::uint32_t delta, std::initializer_list<std::uint8_t> eventBytes) {
        append(variableLength(delta));
        bytes_.insert(bytes_.end(), eventBytes);
        return *this;
    }
    TrackBuilder& noteOn(std::uint32_t delta, int channel, int key, int velocity = 100) {
        return event(delta, {status(0x90, channel), byte(key), byte(velocity)});
    }
    TrackBuilder& noteOff(std::uint32_t delta, int channel, int key) {
        return event(delta, {status(0x80, channel), byte(key), 0});
    }
    TrackBuilder& controller(std::uint32_t delta, int channel, int number, int value) {
        return event(delta, {status(0xB0, channel), byte(number), byte(value)});
    }
    TrackBuilder& program(std::uint32_t delta, int channel, int number) {
        return event(delta, {status(0xC0, channel), byte(number)});
    }
    TrackBuilder& channelPressure(std::uint32_t delta, int channel, int value) {
        return event(delta, {status(0xD0, channel), byte(value)});
    }
    TrackBuilder& pitchBend(std::uint32_t delta, int channel, int value) {
        return event(delta, {status(0xE0, channel), byte(value & 0x7F), byte(value >> 7)});
    }
    TrackBuilder& meta(std::uint32_t delta, std::uint8_t type, const Bytes& payload) {
        append(variableLength(delta));
        bytes_.push_back(0xFF);
        bytes_.push_back(type);
        append(variableLength(static_cast<std::uint32_t>(payload.size())));
        append(payload);
        return *this;
    }
    TrackBuilder& text(std::uint32_t delta, const char* words) {
        Bytes payload;
        for (const char* c = words; *c != 0; ++c) {
            payload.push_back(static_cast<std::uint8_t>(*c));
        }
        return meta(delta, 0x01, payload);
    }
    TrackBuilder& tempo(std::uint32_t delta, std::uint32_t microsPerQuarterNote) {
        return meta(delta, 0x51,
                    {byte(microsPerQuarterNote >> 16), byte(microsPerQuarterNote >> 8),
                     byte(microsPerQuarterNote)});
    }
    // An F0 event; the payload is written as given (end it with 0xF7 for a complete SysEx).
    TrackBuilder& sysex(std::uint32_t delta, const Bytes& payload) {
        return packet(delta, 0xF0, payload);
    }
    // An F7 event: a SysEx continuation packet, or bytes to be sent as they are.
    TrackBuilder& escape(std::uint32_t delta, const Bytes& payload) {
        return packet(delta, 0xF7, payload);
    }
    TrackBuilder& endOfTrack(std::uint32_t delta = 0) { return meta(delta, 0x2F, {}); }
    TrackBuilder& raw(const Bytes& more) {
        append(more);
        return *this;
    }

    const Bytes& bytes() const { return bytes_; }

private:
    static std::uint8_t byte(std::uint32_t value) {
        return static_cast<std::uint8_t>(value & 0xFF);
    }
    static std::uint8_t status(int type, int channel) {
        return static_cast<std::uint8_t>(type | channel);
    }

    TrackBuilder& packet(std::uint32_t delta, std::uint8_t kind, const Bytes& payload) {
        append(variableLength(delta));
        bytes_.push_back(kind);
        append(variableLength(static_cast<std::uint32_t>(payload.size())));
        append(payload);
        return *this;
    }
    void append(const Bytes& more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }

    Bytes bytes_;
};

} // namespace quavero::midi::test
