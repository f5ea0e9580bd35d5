// Feeds arbitrary bytes to the MIDI reader, then seeks and chases in what it accepted, and
// checks the promises the player relies on. A broken promise aborts, so the fuzzer keeps it.
#include "media/midi/MidiSequence.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

namespace {

using quavero::midi::ChaseReplay;
using quavero::midi::MidiMessage;
using quavero::midi::MidiSequence;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkSequence(const MidiSequence& sequence) {
    const auto& messages = sequence.messages();
    std::int64_t previous = 0;
    for (const MidiMessage& message : messages) {
        require(message.timeMicros >= previous);
        require(message.timeMicros <= sequence.lengthMicros());
        previous = message.timeMicros;
        require(message.status >= 0x80);
        if (message.isSysex()) {
            require(!sequence.sysexPayload(message).empty());
        } else {
            require(message.data1 < 0x80 && message.data2 < 0x80);
        }
    }
    require(sequence.lengthMicros() >= 0 && sequence.lengthMicros() <= MidiSequence::maxTimeMicros);
    require(sequence.indexAtTime(-1) == 0);
    require(sequence.indexAtTime(sequence.lengthMicros() + 1) == messages.size());

    const std::size_t count = messages.size();
    for (const std::size_t index :
         {std::size_t{0}, count / 3, count / 2, count ? count - 1 : 0, count, count + 5}) {
        const auto chase = sequence.chaseMessages(index);
        for (const MidiMessage& message : chase) {
            const std::uint8_t type = message.status & 0xF0;
            require(type != 0x80 && type != 0x90 && type != 0xA0);
        }
        // Small inputs afford the full replay: the checkpoints must give the same answer.
        if (count < 20000) {
            require(chase == sequence.chaseMessages(index, ChaseReplay::FromStart));
        }
    }
    const std::size_t middle = sequence.indexAtTime(sequence.lengthMicros() / 2);
    require(middle <= count);
    require(middle == count || messages[middle].timeMicros >= sequence.lengthMicros() / 2);
    require(middle == 0 || messages[middle - 1].timeMicros < sequence.lengthMicros() / 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Smaller limits than the player's, so that the fuzzer also reaches the refusals.
    quavero::midi::ParseLimits limits;
    limits.maxInputBytes = std::size_t{1} << 20;
    limits.maxMessages = std::size_t{1} << 16;
    auto result = MidiSequence::parse(std::span(data, size), limits);
    if (const auto* sequence = std::get_if<MidiSequence>(&result)) {
        checkSequence(*sequence);
    } else {
        require(!std::get<quavero::midi::ParseError>(result).message.empty());
    }
    return 0;
}
