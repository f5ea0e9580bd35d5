/*
 * Answers questions about a parsed MIDI file held as one time-ordered message list: which message
 * is first at a given time, which programs and drums it uses, and what must be sent to the
 * synthesizer before playing from the middle. One pass over the messages builds the indexes,
 * feeding each message to both a running chase state and a program finder. A seek then restores
 * the nearest saved state and replays only the messages between it and the target. The indexes
 * hold positions in the message list, so they must be rebuilt whenever that list changes.
 */
#include "media/midi/MidiSequence.h"

#include "media/midi/MidiFileReader.h"

#include <algorithm>
#include <array>

namespace quavero::midi {

namespace {

// A checkpoint every so many messages at least, and never closer than the state is large, so
// that the checkpoints together never hold more entries than the sequence has messages.
constexpr std::size_t checkpointSpacing = 4096;

// The programs a file selects, with the bank selected on the channel at the time, and whether
// the drum channel sounds.
class ProgramsFinder {
public:
    // Messages must arrive in playing order, because a program change takes whatever bank its
    // channel has at that moment.
    void see(const MidiMessage& message, std::span<const std::uint8_t> payload) {
        const std::uint8_t channel = message.status & 0x0F;
        switch (message.status & 0xF0) {
        case 0x90:
            // Channels count from 0, so 9 is the drum channel that musicians call 10. A note-on
            // with velocity 0 is a note-off and doesn't count as sound.
            if (channel == 9 && message.data2 > 0) {
                drumChannelUsed_ = true;
            }
            break;
        case 0xB0:
            if (message.data1 == 0) {
                bankMsb_[channel] = message.data2;
            } else if (message.data1 == 32) {
                bankLsb_[channel] = message.data2;
            }
            break;
        case 0xC0: {
            const ProgramUse use{bankMsb_[channel], bankLsb_[channel], message.data1, channel};
            // One slot for each channel and program: channel 9 with program 5 lands at 9 * 128 + 5
            // = 1157. The program must be below 128, or it would spill into the next channel's
            // slots.
            auto& banks = banksSeen_[std::size_t{channel} * 128 + use.program];
            // Both bank bytes packed into one key, so MSB 121 with LSB 3 gives 121 * 256 + 3 =
            // 30979.
            const auto bank = static_cast<std::uint16_t>(use.bankMsb << 8 | use.bankLsb);
            if (std::find(banks.begin(), banks.end(), bank) == banks.end()) {
                banks.push_back(bank);
                programsUsed_.push_back(use);
            }
            break;
        }
        // The mask brings every SysEx status here, 0xF0 to 0xFF. Its low bits belong to the
        // message number, so the channel computed above means nothing in this case.
        case 0xF0:
            if (ChaseState::isResetSysex(payload)) {
                bankMsb_.fill(0);
                bankLsb_.fill(0);
            }
            break;
        default:
            break;
        }
    }

    // Moves the list out, so it is good for one call, after the last message has been seen.
    std::vector<ProgramUse> programsUsed() {
        std::sort(programsUsed_.begin(), programsUsed_.end());
        return std::move(programsUsed_);
    }
    bool drumChannelUsed() const { return drumChannelUsed_; }

private:
    std::array<std::uint8_t, 16> bankMsb_{};
    std::array<std::uint8_t, 16> bankLsb_{};
    // The banks already seen with each (channel, program): mostly one, so a short list each.
    std::vector<std::vector<std::uint16_t>> banksSeen_ =
        std::vector<std::vector<std::uint16_t>>(std::size_t{16} * 128);
    std::vector<ProgramUse> programsUsed_;
    bool drumChannelUsed_ = false;
};

} // namespace

std::variant<MidiSequence, ParseError> MidiSequence::parse(std::span<const std::uint8_t> bytes,
                                                           const ParseLimits& limits) {
    return MidiFileReader(bytes, limits).read();
}

std::span<const std::uint8_t> MidiSequence::sysexPayloadOf(std::uint32_t number) const {
    if (number >= sysexRanges_.size()) {
        return {};
    }
    const SysexRange& range = sysexRanges_[number];
    return std::span(sysexData_).subspan(range.offset, range.length);
}

// The first message at or after the time, found by binary search; the message count when all are
// earlier. Of several messages at the same time it gives the first.
std::size_t MidiSequence::indexAtTime(std::int64_t micros) const {
    const auto found = std::lower_bound(
        messages_.begin(), messages_.end(), micros,
        [](const MidiMessage& message, std::int64_t time) { return message.timeMicros < time; });
    return static_cast<std::size_t>(found - messages_.begin());
}

void MidiSequence::buildIndexes() {
    ProgramsFinder programs;
    checkpoints_.clear();
    sysexMessageIndices_.clear();
    resetSysexIndices_.clear();
    // The empty state at message 0 ensures that a seek to any index finds a checkpoint at or
    // before it.
    checkpoints_.push_back({0, {}});
    ChaseState state;
    std::size_t lastCheckpoint = 0;
    std::size_t spacing = checkpointSpacing;
    for (std::size_t index = 0; index < messages_.size(); ++index) {
        if (index - lastCheckpoint >= spacing) {
            const std::size_t stateSize = state.size();
            if (index - lastCheckpoint >= stateSize) {
                // Saved before the message at this index is applied, so a snapshot covers exactly
                // the messages ahead of its index.
                checkpoints_.push_back({index, state.snapshot()});
                lastCheckpoint = index;
                spacing = checkpointSpacing;
            } else {
                // The state is too large for a checkpoint yet, so wait until the distance matches
                // its size. With 10000 entries at distance 4096, the next check comes at 10000,
                // and is put off again if the state has grown past that.
                spacing = stateSize;
            }
        }
        const MidiMessage& message = messages_[index];
        const std::span<const std::uint8_t> payload = sysexPayload(message);
        if (message.isSysex()) {
            sysexMessageIndices_.push_back(static_cast<std::uint32_t>(index));
            if (ChaseState::isResetSysex(payload)) {
                resetSysexIndices_.push_back(static_cast<std::uint32_t>(index));
            }
        }
        state.apply(message, static_cast<std::uint32_t>(index), payload);
        programs.see(message, payload);
    }
    programsUsed_ = programs.programsUsed();
    drumChannelUsed_ = programs.drumChannelUsed();
}

// Gathers what the synthesizer needs to stand as if everything before the index had been played;
// the message at the index itself is left out.
std::vector<MidiMessage> MidiSequence::chaseMessages(std::size_t index, ChaseReplay replay) const {
    index = std::min(index, messages_.size());
    const std::int64_t targetTime =
        index < messages_.size() ? messages_[index].timeMicros : lengthMicros_;

    ChaseState state;
    std::size_t replayFrom = 0;
    if (replay == ChaseReplay::FromNearestCheckpoint && !checkpoints_.empty()) {
        const auto after = std::upper_bound(
            checkpoints_.begin(), checkpoints_.end(), index,
            [](std::size_t value, const Checkpoint& c) { return value < c.messageIndex; });
        // With checkpoints at 0, 4096 and 8192, index 8192 picks the last and replays nothing,
        // while 8191 picks 4096 and replays 4095 messages.
        const Checkpoint& nearest = *(after - 1);
        state.restore(nearest.snapshot);
        replayFrom = nearest.messageIndex;
    }
    for (std::size_t position = replayFrom; position < index; ++position) {
        state.apply(messages_[position], static_cast<std::uint32_t>(position),
                    sysexPayload(messages_[position]));
    }

    std::vector<ChaseState::OrderedMessage> ordered;
    state.collect(ordered);
    // A GM, GS or XG reset returns the synthesizer to its defaults, so the SysEx messages
    // before the last such reset need not be sent again.
    const auto resetsBefore =
        std::lower_bound(resetSysexIndices_.begin(), resetSysexIndices_.end(), index);
    // The reset itself is kept: with resets at 100 and 500 and a target of 600, SysEx messages are
    // sent from 500 on.
    const std::size_t firstNeeded =
        resetsBefore == resetSysexIndices_.begin() ? 0 : *(resetsBefore - 1);
    const auto sysexBegin =
        std::lower_bound(sysexMessageIndices_.begin(), sysexMessageIndices_.end(), firstNeeded);
    const auto sysexEnd = std::lower_bound(sysexBegin, sysexMessageIndices_.end(), index);
    for (auto sysex = sysexBegin; sysex != sysexEnd; ++sysex) {
        ordered.push_back({*sysex, 0, messages_[*sysex]});
    }
    // Puts the SysEx messages back among the channel messages by their place in the file, since a
    // reset sent late would wipe out settings made after it.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.order != b.order ? a.order < b.order : a.suborder < b.suborder;
    });

    std::vector<MidiMessage> result;
    result.reserve(ordered.size());
    for (const ChaseState::OrderedMessage& entry : ordered) {
        MidiMessage message = entry.message;
        // All messages get the same time, so from here only their position in the result keeps the
        // order.
        message.timeMicros = targetTime;
        result.push_back(message);
    }
    return result;
}

} // namespace quavero::midi
