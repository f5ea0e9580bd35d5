#pragma once

#include "media/midi/ChaseState.h"
#include "media/midi/MidiMessage.h"
#include "media/midi/ParseError.h"
#include "media/midi/ParseLimits.h"
#include "media/midi/ProgramUse.h"
#include "media/midi/TimeDivision.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace quavero::midi {

// How chaseMessages finds the state: from the nearest checkpoint (fast), or by replaying every
// message from the start (slow; a reference for tests).
enum class ChaseReplay { FromNearestCheckpoint, FromStart };

// A MIDI file read into the messages a synthesizer needs, in time order, with what a player
// needs around them: the length, a seek by time, and the state to restore after a seek.
// It never changes once read: its const members may be called from several threads at once.
class MidiSequence {
public:
    // No time goes beyond this (about 6.4 days, what a message's 40 bits hold): a damaged delta
    // time cannot push the length out to centuries, and a time times any sample rate stays far
    // inside 64 bits.
    static constexpr std::int64_t maxTimeMicros = (std::int64_t{1} << 39) - 1;
    // A message numbers its SysEx in 20 bits: a file with more is refused as too large.
    static constexpr std::size_t maxSysexMessages = std::size_t{1} << 20;

    // Reads a standard MIDI file or a RIFF MIDI file (RMID), whatever the file's name says.
    // Never throws: returns the sequence, or the reason it cannot be played.
    static std::variant<MidiSequence, ParseError> parse(std::span<const std::uint8_t> bytes,
                                                        const ParseLimits& limits = {});

    // Sorted by time; at equal times in file order, the tracks merged stably (track 0 first).
    const std::vector<MidiMessage>& messages() const { return messages_; }
    // The bytes of a SysEx message (after F0, without a trailing F7); also of one from
    // chaseMessages().
    std::span<const std::uint8_t> sysexPayload(const MidiMessage& message) const {
        return message.isSysex() ? sysexPayloadOf(message.sysexNumber())
                                 : std::span<const std::uint8_t>();
    }
    // Where a SysEx's payload lies in sysexData().
    struct SysexRange {
        std::uint32_t offset;
        std::uint32_t length;
    };
    // All SysEx payloads, one after another.
    const std::vector<std::uint8_t>& sysexData() const { return sysexData_; }
    // The time of the last event of any kind in any track, End of Track included.
    std::int64_t lengthMicros() const { return lengthMicros_; }
    // The first message whose time is at or after micros; messages().size() if none is.
    std::size_t indexAtTime(std::int64_t micros) const;

    // The messages that, sent in order to a freshly reset synthesizer, give it the state the
    // file had set before messages()[index] (or at the end, for index >= messages().size()):
    // bank selects and programs, controllers (not the note- and sound-off ones), channel mode
    // messages, pitch bend, channel pressure, the RPN/NRPN parameters that received data with
    // the file's last selection restored after them, and the SysEx messages before index, all
    // in the order the file sent them. Never a note. A GM, GS or XG reset SysEx undoes all
    // before it: nothing set before the last such reset is sent, and the SysEx messages are
    // sent from that reset on. Every message's time is the target time. Costs a checkpoint
    // lookup, the restore of a snapshot and the replay of at most 4096 messages (or of as many
    // as the state holds things, for a file that sets more), never a replay from the start.
    std::vector<MidiMessage>
    chaseMessages(std::size_t index, ChaseReplay replay = ChaseReplay::FromNearestCheckpoint) const;

    // Every (bank, program, channel) the file selects, sorted, each once.
    const std::vector<ProgramUse>& programsUsed() const { return programsUsed_; }
    // Whether any note plays on channel 10 (index 9), the General MIDI drum channel.
    bool drumChannelUsed() const { return drumChannelUsed_; }

    int format() const { return format_; }
    // The track chunks read, which may differ from the number the header announces.
    int trackCount() const { return trackCount_; }
    int declaredTrackCount() const { return declaredTrackCount_; }
    const TimeDivision& timeDivision() const { return timeDivision_; }

    // Damage that was tolerated while reading (a missing End of Track, a track cut short,
    // system bytes that do not belong in a file...): for a log or an information box.
    const std::vector<ParseError>& warnings() const { return warnings_; }

private:
    friend class MidiFileReader;

    struct Checkpoint {
        std::size_t messageIndex; // the snapshot is the state before this message
        ChaseState::Snapshot snapshot;
    };

    MidiSequence() = default;
    std::span<const std::uint8_t> sysexPayloadOf(std::uint32_t number) const;
    // In one pass over the messages: the chase checkpoints, where the SysEx messages and the
    // resets among them are, and the programs used.
    void buildIndexes();

    std::vector<MidiMessage> messages_;
    std::vector<std::uint8_t> sysexData_;
    std::vector<SysexRange> sysexRanges_; // by SysEx number
    std::vector<std::uint32_t> sysexMessageIndices_;
    std::vector<std::uint32_t> resetSysexIndices_;
    std::vector<Checkpoint> checkpoints_;
    std::vector<ProgramUse> programsUsed_;
    std::vector<ParseError> warnings_;
    std::int64_t lengthMicros_ = 0;
    bool drumChannelUsed_ = false;
    int format_ = 0;
    int trackCount_ = 0;
    int declaredTrackCount_ = 0;
    TimeDivision timeDivision_;
};

} // namespace quavero::midi
