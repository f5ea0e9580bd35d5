#pragma once

#include "fixtures/Bytes.h"
#include "media/midi/MidiSequence.h"

#include <stdexcept>
#include <utility>
#include <variant>

namespace quavero::midi::test {

using quavero::fixtures::Bytes;

// Parses bytes that must be accepted; a refusal fails the test with the reader's message.
inline MidiSequence parsed(const Bytes& bytes, const ParseLimits& limits = {}) {
    auto result = MidiSequence::parse(bytes, limits);
    if (auto* error = std::get_if<ParseError>(&result)) {
        throw std::runtime_error("refused: " + error->message);
    }
    return std::get<MidiSequence>(std::move(result));
}

struct TimedNote {
    std::int64_t timeMicros;
    int key;
    friend bool operator==(const TimedNote&, const TimedNote&) = default;
};

// The note-ons that sound (velocity above zero), with their times.
inline std::vector<TimedNote> noteOns(const MidiSequence& sequence) {
    std::vector<TimedNote> notes;
    for (const MidiMessage& message : sequence.messages()) {
        if ((message.status & 0xF0) == 0x90 && message.data2 > 0) {
            notes.push_back({message.timeMicros, message.data1});
        }
    }
    return notes;
}

inline Bytes sysexPayload(const MidiSequence& sequence, const MidiMessage& message) {
    const auto payload = sequence.sysexPayload(message);
    return {payload.begin(), payload.end()};
}

} // namespace quavero::midi::test
