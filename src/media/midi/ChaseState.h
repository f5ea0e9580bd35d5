#pragma once

#include "media/midi/MidiMessage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace quavero::midi {

// The state a file has put the synthesizer into, kept as "the last message that set each
// thing" with that message's index in the sequence. Sending those messages again in the order
// of their indices rebuilds the state on a freshly reset synthesizer: whatever the synthesizer
// makes of a Reset All Controllers, a bank select after a program change or a SysEx, it sees
// them in the same order as during playback.
//
// SysEx messages are not kept here (the sequence sends all of those before the target in
// order), but the reset ones (GM, GM2, GS, XG) are recognised: they clear the state, since
// nothing set before them survives on the synthesizer.
class ChaseState {
public:
    // One message that restores part of the state, with the place it takes among the others.
    struct OrderedMessage {
        std::uint64_t order;    // the index of the message that set the state
        std::uint32_t suborder; // orders several messages made from one state
        MidiMessage message;
    };

    // The state in a compact form, for checkpoints every few thousand messages.
    struct Snapshot {
        struct Entry {
            std::uint32_t key;
            std::uint32_t index;
            std::uint16_t value;
            std::uint8_t flags;
        };
        std::vector<Entry> entries;
    };

    // The order given to the messages that restore the selected RPN/NRPN: after all others.
    static constexpr std::uint64_t finalOrder = std::uint64_t{1} << 40;

    ChaseState();

    // index: the message's position in the sequence; sysexPayload: a SysEx message's bytes.
    void apply(const MidiMessage& message, std::uint32_t index,
               std::span<const std::uint8_t> sysexPayload = {});

    // Appends the messages that restore this state, in no particular order (see OrderedMessage).
    void collect(std::vector<OrderedMessage>& out) const;

    // How many things the state holds: a checkpoint costs that much to take and to restore.
    std::size_t size() const;

    Snapshot snapshot() const;
    void restore(const Snapshot& snapshot);
    void clear();

    static bool isResetSysex(std::span<const std::uint8_t> payload);

private:
    // Message indices stay below this; MidiSequence caps the number of messages to it.
    static constexpr std::uint32_t unset = 0xFFFFFFFF;

    struct Slot {
        std::uint32_t index = unset;
        std::uint16_t value = 0;
    };

    // A registered or non-registered parameter that received data entries.
    struct Parameter {
        std::uint32_t index = unset;
        std::uint8_t msb = 0;
        std::uint8_t lsb = 0;
        bool msbSet = false;
        bool lsbSet = false;
    };

    // Slots beyond the 128 controller numbers.
    enum SpecialSlot : std::uint32_t {
        programSlot = 128,
        bankMsbAtProgramSlot,
        bankLsbAtProgramSlot,
        pitchBendSlot,
        channelPressureSlot,
        resetAllControllersSlot,
        omniModeSlot,     // value: controller number (124 or 125) << 8 | data
        monoPolyModeSlot, // value: controller number (126 or 127) << 8 | data
        slotCount
    };

    struct Channel {
        std::array<Slot, slotCount> settings;
        // Key: 0x4000 for an NRPN, plus the 14-bit parameter number.
        std::unordered_map<std::uint16_t, Parameter> parameters;
    };

    // A control change's two data bytes.
    struct Control {
        std::uint8_t controller = 0;
        std::uint8_t value = 0;
    };

    void applyController(Channel& channel, Control control, std::uint32_t index);
    void applyDataEntry(Channel& channel, Control control, std::uint32_t index);
    bool selectedParameter(const Channel& channel, std::uint16_t& key) const;
    bool nonRegisteredSelectedLast(const Channel& channel) const;
    std::int64_t indexIfLive(const Slot& slot) const;

    // Whether a thing was set, and not before the last reset SysEx.
    template <typename Thing> bool isLive(const Thing& thing) const {
        return thing.index != unset && thing.index >= liveFrom_;
    }

    std::array<Channel, 16> channels_;
    std::uint32_t liveFrom_ = 0;
};

} // namespace quavero::midi
