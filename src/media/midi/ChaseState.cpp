/*
 * Folds channel messages into one slot per setting and turns those slots back into messages.
 * apply() picks the channel; control changes pass through applyController(), and data entries go
 * on to applyDataEntry(), which finds its target from the selector slots written earlier. A reset
 * SysEx erases nothing: it raises liveFrom_, and collect(), size() and snapshot() pass over
 * whatever isLive() then rejects. A later message simply overwrites its slot, so messages have to
 * be applied in rising index order. restore() replaces the whole state, after which apply() can go
 * on with the messages after the snapshot.
 */
#include "media/midi/ChaseState.h"

#include <algorithm>

namespace quavero::midi {

namespace {

constexpr std::uint8_t controlChange = 0xB0;
constexpr std::uint8_t programChange = 0xC0;
constexpr std::uint8_t channelPressure = 0xD0;
constexpr std::uint8_t pitchBend = 0xE0;

constexpr std::uint8_t bankSelectMsb = 0;
constexpr std::uint8_t dataEntryMsb = 6;
constexpr std::uint8_t bankSelectLsb = 32;
constexpr std::uint8_t dataEntryLsb = 38;
constexpr std::uint8_t dataIncrement = 96;
constexpr std::uint8_t dataDecrement = 97;
constexpr std::uint8_t nonRegisteredLsb = 98;
constexpr std::uint8_t nonRegisteredMsb = 99;
constexpr std::uint8_t registeredLsb = 100;
constexpr std::uint8_t registeredMsb = 101;
constexpr std::uint8_t allSoundOff = 120;
constexpr std::uint8_t resetAllControllers = 121;
constexpr std::uint8_t allNotesOff = 123;
constexpr std::uint8_t omniOff = 124;
constexpr std::uint8_t omniOn = 125;
constexpr std::uint8_t monoOn = 126;
constexpr std::uint8_t polyOn = 127;

// Bit 14, just above the 14-bit parameter number, keeps the two kinds apart: number 0x0088 is key
// 0x0088 as an RPN and 0x4088 as an NRPN.
constexpr std::uint16_t nonRegisteredFlag = 0x4000;
// Bit 19 marks a parameter in a snapshot key, above the channel (bits 15 to 18) and the 15-bit
// parameter key. A setting's key is at most 15 << 8 | 135 = 3975, so it cannot reach this bit.
constexpr std::uint32_t parameterKeyBase = 0x80000;

// The time stays 0: a restoring message takes its place from the order and suborder beside it.
MidiMessage channelMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    return {0, status, data1, data2};
}

} // namespace

ChaseState::ChaseState() = default;

// The payload is matched from the manufacturer or universal ID on, without a leading F0. The
// device number (p[1], or its low four bits for XG) may be anything, and bytes after the compared
// ones are not looked at. Each size test comes first, so a short payload is never read past its
// end.
bool ChaseState::isResetSysex(std::span<const std::uint8_t> payload) {
    const auto& p = payload;
    // Universal non-real-time General MIDI messages: GM System On, GM Off, GM2 System On.
    if (p.size() >= 4 && p[0] == 0x7E && p[2] == 0x09 && p[3] >= 0x01 && p[3] <= 0x03) {
        return true;
    }
    // GS Reset and GS system mode set: data set 1 to address 40 00 7F or 00 00 7F.
    if (p.size() >= 7 && p[0] == 0x41 && p[2] == 0x42 && p[3] == 0x12 && p[5] == 0x00 &&
        p[6] == 0x7F && (p[4] == 0x40 || p[4] == 0x00)) {
        return true;
    }
    // XG System On and XG All Parameter Reset.
    if (p.size() >= 6 && p[0] == 0x43 && (p[1] & 0xF0) == 0x10 && p[2] == 0x4C && p[3] == 0x00 &&
        p[4] == 0x00 && (p[5] == 0x7E || p[5] == 0x7F)) {
        return true;
    }
    return false;
}

// With a reset at index 50, liveFrom_ becomes 51: a volume set at 49 no longer counts, one set at
// 51 does. Other SysEx messages change nothing here.
void ChaseState::apply(const MidiMessage& message, std::uint32_t index,
                       std::span<const std::uint8_t> sysexPayload) {
    if (message.isSysex()) {
        if (isResetSysex(sysexPayload)) {
            // Everything set before is gone; marking it so costs nothing, unlike clearing it,
            // which matters for files that send resets over and over.
            liveFrom_ = index + 1;
        }
        return;
    }
    Channel& channel = channels_[message.status & 0x0F];
    switch (message.status & 0xF0) {
    case controlChange:
        applyController(channel, {message.data1, message.data2}, index);
        break;
    case programChange:
        // The bank selects in force now decide which instrument this program is.
        channel.settings[bankMsbAtProgramSlot] = channel.settings[bankSelectMsb];
        channel.settings[bankLsbAtProgramSlot] = channel.settings[bankSelectLsb];
        channel.settings[programSlot] = {index, message.data1};
        break;
    case channelPressure:
        channel.settings[channelPressureSlot] = {index, message.data1};
        break;
    case pitchBend:
        // Both data bytes make one 14-bit value, low seven bits first: 0x00 and 0x40 give 0x2000,
        // the centre. collect() splits it the same way.
        channel.settings[pitchBendSlot] = {
            index, static_cast<std::uint16_t>(message.data1 | (message.data2 << 7))};
        break;
    default:
        break; // notes and key pressure belong to notes, which a chase never sends
    }
}

// Sorts control changes by how they must be restored: data entries belong to the selected
// parameter, mode messages get special slots, and the rest use the slot of their own number.
void ChaseState::applyController(Channel& channel, Control control, std::uint32_t index) {
    const auto [controller, value] = control;
    switch (controller) {
    case dataEntryMsb:
    case dataEntryLsb:
    case dataIncrement:
    case dataDecrement:
        applyDataEntry(channel, control, index);
        break;
    // These silence notes and leave no setting behind, so there is nothing to restore.
    case allSoundOff:
    case allNotesOff:
        break;
    case resetAllControllers:
        // Controllers set earlier keep their slots: collect() sends them with their lower indices,
        // and the reset after them acts on them as it did in playback.
        channel.settings[resetAllControllersSlot] = {index, value};
        // It also deselects the parameter, so later data entries go nowhere until a new one
        // is selected.
        for (std::uint8_t selector = nonRegisteredLsb; selector <= registeredMsb; ++selector) {
            channel.settings[selector] = {};
        }
        break;
    case omniOff:
    case omniOn:
        // On and off share a slot because the later one replaces the earlier; the high byte
        // remembers which it was, so 125 with data 0 is stored as 0x7D00.
        channel.settings[omniModeSlot] = {index,
                                          static_cast<std::uint16_t>(controller << 8 | value)};
        break;
    case monoOn:
    case polyOn:
        channel.settings[monoPolyModeSlot] = {index,
                                              static_cast<std::uint16_t>(controller << 8 | value)};
        break;
    default:
        channel.settings[controller] = {index, value};
        break;
    }
}

// The result is signed and 64 bits wide so that -1 sorts below every real index, 0 included.
std::int64_t ChaseState::indexIfLive(const Slot& slot) const {
    return isLive(slot) ? static_cast<std::int64_t>(slot.index) : -1;
}

// The newest selector of either kind decides. With none live both sides are -1, and the answer
// falls to the registered kind.
bool ChaseState::nonRegisteredSelectedLast(const Channel& channel) const {
    const std::int64_t registered = std::max(indexIfLive(channel.settings[registeredMsb]),
                                             indexIfLive(channel.settings[registeredLsb]));
    const std::int64_t nonRegistered = std::max(indexIfLive(channel.settings[nonRegisteredMsb]),
                                                indexIfLive(channel.settings[nonRegisteredLsb]));
    return nonRegistered > registered;
}

// Works out which parameter a data entry would reach now, and leaves key untouched when it returns
// false. NRPN selectors 1 and 8, for example, give 0x4000 | 1 << 7 | 8 = 0x4088.
bool ChaseState::selectedParameter(const Channel& channel, std::uint16_t& key) const {
    const bool nonRegistered = nonRegisteredSelectedLast(channel);
    const Slot& msbSlot = channel.settings[nonRegistered ? nonRegisteredMsb : registeredMsb];
    const Slot& lsbSlot = channel.settings[nonRegistered ? nonRegisteredLsb : registeredLsb];
    // A number never set is 127, the null value a reset leaves; 127/127 selects nothing.
    const std::uint16_t msb = isLive(msbSlot) ? msbSlot.value : 127;
    const std::uint16_t lsb = isLive(lsbSlot) ? lsbSlot.value : 127;
    if (msb == 127 && lsb == 127) {
        return false;
    }
    key = static_cast<std::uint16_t>((nonRegistered ? nonRegisteredFlag : 0) | msb << 7 | lsb);
    return true;
}

// Changes the stored value of the selected parameter; without a selection the message has no
// effect.
void ChaseState::applyDataEntry(Channel& channel, Control control, std::uint32_t index) {
    const auto [controller, value] = control;
    std::uint16_t key = 0;
    if (!selectedParameter(channel, key)) {
        return;
    }
    if (controller == dataIncrement || controller == dataDecrement) {
        // A step from a value never entered cannot be known (the synthesizer's default is its
        // own), so only steps from an entered value are followed.
        const auto found = channel.parameters.find(key);
        if (found == channel.parameters.end() || !isLive(found->second) || !found->second.msbSet) {
            return;
        }
        Parameter& parameter = found->second;
        // The two halves count as one 14-bit number, so steps carry over: MSB 1, LSB 127 is 255,
        // and an increment makes it 256, stored as MSB 2, LSB 0. A missing LSB counts as 0. The
        // message's own data byte is not used.
        int combined = parameter.msb << 7 | (parameter.lsbSet ? parameter.lsb : 0);
        // The value stops at either end, 0 or 16383, instead of wrapping round.
        combined = std::clamp(combined + (controller == dataIncrement ? 1 : -1), 0, 0x3FFF);
        parameter.msb = static_cast<std::uint8_t>(combined >> 7);
        parameter.lsb = static_cast<std::uint8_t>(combined & 0x7F);
        parameter.lsbSet = true;
        parameter.index = index;
        return;
    }
    Parameter& parameter = channel.parameters[key];
    // An entry from before a reset SysEx is emptied first. Otherwise its old MSB or LSB would come
    // back to life beside the new half, since both halves share the index set below.
    if (!isLive(parameter)) {
        parameter = Parameter{};
    }
    if (controller == dataEntryMsb) {
        parameter.msb = value;
        parameter.msbSet = true;
    } else {
        parameter.lsb = value;
        parameter.lsbSet = true;
    }
    parameter.index = index;
}

// Messages are appended channel by channel; the caller has to sort them by order, then suborder,
// before sending. Messages that share an index are told apart by suborder.
void ChaseState::collect(std::vector<OrderedMessage>& out) const {
    for (std::uint8_t number = 0; number < 16; ++number) {
        const Channel& channel = channels_[number];
        const auto& settings = channel.settings;
        const std::uint8_t control = controlChange | number;
        const Slot& program = settings[programSlot];

        for (std::uint8_t controller = 0; controller < 128; ++controller) {
            const Slot& slot = settings[controller];
            // The four selectors (98 to 101) are held back to the end of the channel, because
            // restoring the parameters below changes the selection.
            if (!isLive(slot) || (controller >= nonRegisteredLsb && controller <= registeredMsb)) {
                continue;
            }
            // A bank select before the last program change goes out with that program.
            const bool isBankSelect = controller == bankSelectMsb || controller == bankSelectLsb;
            // With bank 1 at index 5, a program at 7 and bank 2 at 9, the program goes out with
            // bank 1 from its copied slot, and bank 2 follows from here. Without the copy the
            // program would be restored from the wrong bank. If 9 never came, this test keeps bank
            // 1 from being sent twice.
            if (isBankSelect && isLive(program) && slot.index < program.index) {
                continue;
            }
            out.push_back(
                {slot.index, 0,
                 channelMessage(control, controller, static_cast<std::uint8_t>(slot.value))});
        }
        if (isLive(program)) {
            for (const auto& [slotNumber, controller] :
                 {std::pair{bankMsbAtProgramSlot, bankSelectMsb},
                  std::pair{bankLsbAtProgramSlot, bankSelectLsb}}) {
                const Slot& bank = settings[slotNumber];
                // A copy that was unset, or set before the last reset SysEx, is not live, and the
                // program then goes out without that bank select.
                if (isLive(bank)) {
                    out.push_back({bank.index, 0,
                                   channelMessage(control, controller,
                                                  static_cast<std::uint8_t>(bank.value))});
                }
            }
            out.push_back({program.index, 0,
                           channelMessage(programChange | number,
                                          static_cast<std::uint8_t>(program.value), 0)});
        }
        if (const Slot& slot = settings[pitchBendSlot]; isLive(slot)) {
            out.push_back(
                {slot.index, 0,
                 channelMessage(pitchBend | number, static_cast<std::uint8_t>(slot.value & 0x7F),
                                static_cast<std::uint8_t>(slot.value >> 7))});
        }
        if (const Slot& slot = settings[channelPressureSlot]; isLive(slot)) {
            out.push_back({slot.index, 0,
                           channelMessage(channelPressure | number,
                                          static_cast<std::uint8_t>(slot.value), 0)});
        }
        if (const Slot& slot = settings[resetAllControllersSlot]; isLive(slot)) {
            out.push_back({slot.index, 0,
                           channelMessage(control, resetAllControllers,
                                          static_cast<std::uint8_t>(slot.value))});
        }
        for (const SpecialSlot mode : {omniModeSlot, monoPolyModeSlot}) {
            // The high byte is the controller number that was stored with the data, so the mode
            // goes out just as it came in.
            if (const Slot& slot = settings[mode]; isLive(slot)) {
                out.push_back({slot.index, 0,
                               channelMessage(control, static_cast<std::uint8_t>(slot.value >> 8),
                                              static_cast<std::uint8_t>(slot.value & 0x7F))});
            }
        }
        for (const auto& [key, parameter] : channel.parameters) {
            if (!isLive(parameter)) {
                continue;
            }
            const bool nonRegistered = (key & nonRegisteredFlag) != 0;
            const auto msbNumber = static_cast<std::uint8_t>((key >> 7) & 0x7F);
            const auto lsbNumber = static_cast<std::uint8_t>(key & 0x7F);
            // All messages for a parameter carry the index of its last data entry, and the
            // suborder puts the selection (0, 1) ahead of the data (2, 3). One message changes at
            // most one parameter, so no two parameters share an index and their groups do not mix
            // when sorted.
            out.push_back({parameter.index, 0,
                           channelMessage(control, nonRegistered ? nonRegisteredMsb : registeredMsb,
                                          msbNumber)});
            out.push_back({parameter.index, 1,
                           channelMessage(control, nonRegistered ? nonRegisteredLsb : registeredLsb,
                                          lsbNumber)});
            // A half that was never entered is not sent, which leaves the synthesizer's own value
            // for it alone.
            if (parameter.msbSet) {
                out.push_back(
                    {parameter.index, 2, channelMessage(control, dataEntryMsb, parameter.msb)});
            }
            if (parameter.lsbSet) {
                out.push_back(
                    {parameter.index, 3, channelMessage(control, dataEntryLsb, parameter.lsb)});
            }
        }
        // Restoring parameters selected each one in turn: select the file's own choice again,
        // the kind it selected last going last.
        const bool nonRegisteredLast = nonRegisteredSelectedLast(channel);
        const std::array<std::uint8_t, 4> selectors =
            nonRegisteredLast ? std::array<std::uint8_t, 4>{registeredMsb, registeredLsb,
                                                            nonRegisteredMsb, nonRegisteredLsb}
                              : std::array<std::uint8_t, 4>{nonRegisteredMsb, nonRegisteredLsb,
                                                            registeredMsb, registeredLsb};
        // Eight places for each channel, of which at most four are used, keep the channels apart
        // under the shared finalOrder: channel number 1 starts at 8, number 2 at 16.
        std::uint32_t suborder = number * 8u;
        for (const std::uint8_t selector : selectors) {
            if (const Slot& slot = settings[selector]; isLive(slot)) {
                out.push_back(
                    {finalOrder, suborder++,
                     channelMessage(control, selector, static_cast<std::uint8_t>(slot.value))});
            }
        }
    }
}

// Counts live slots and parameters alike, by the same test as snapshot(), so the number equals the
// entries a snapshot holds.
std::size_t ChaseState::size() const {
    std::size_t count = 0;
    for (const Channel& channel : channels_) {
        count +=
            static_cast<std::size_t>(std::count_if(channel.settings.begin(), channel.settings.end(),
                                                   [this](const Slot& s) { return isLive(s); }));
        count += static_cast<std::size_t>(
            std::count_if(channel.parameters.begin(), channel.parameters.end(),
                          [this](const auto& entry) { return isLive(entry.second); }));
    }
    return count;
}

// Copies the live things alone, so the result needs no liveFrom_ of its own: whatever a reset
// SysEx cancelled is simply absent.
ChaseState::Snapshot ChaseState::snapshot() const {
    Snapshot result;
    result.entries.reserve(size());
    for (std::uint32_t number = 0; number < 16; ++number) {
        const Channel& channel = channels_[number];
        for (std::uint32_t slot = 0; slot < slotCount; ++slot) {
            if (isLive(channel.settings[slot])) {
                // The slot number stays below 256 (slotCount is 136), so it fits under the channel
                // number in the key.
                result.entries.push_back({number << 8 | slot, channel.settings[slot].index,
                                          channel.settings[slot].value, 0});
            }
        }
        for (const auto& [key, parameter] : channel.parameters) {
            if (!isLive(parameter)) {
                continue;
            }
            // The flags tell an entered 0 from a half never entered: 1 for the MSB, 2 for the LSB.
            // An MSB of 2 alone is value 256 with flags 1.
            result.entries.push_back(
                {parameterKeyBase | number << 15 | key, parameter.index,
                 static_cast<std::uint16_t>(parameter.msb << 7 | parameter.lsb),
                 static_cast<std::uint8_t>((parameter.msbSet ? 1 : 0) |
                                           (parameter.lsbSet ? 2 : 0))});
        }
    }
    return result;
}

// Unpacks the keys as snapshot() built them; the original indices come back too, so collect()
// orders the messages as before.
void ChaseState::restore(const Snapshot& snapshot) {
    // This also puts liveFrom_ back to 0. A limit left over from a later reset SysEx would hide
    // the restored entries, whose indices may lie below it.
    clear();
    for (const Snapshot::Entry& entry : snapshot.entries) {
        if ((entry.key & parameterKeyBase) != 0) {
            Channel& channel = channels_[(entry.key >> 15) & 0x0F];
            Parameter& parameter =
                channel.parameters[static_cast<std::uint16_t>(entry.key & 0x7FFF)];
            parameter.index = entry.index;
            parameter.msb = static_cast<std::uint8_t>(entry.value >> 7);
            parameter.lsb = static_cast<std::uint8_t>(entry.value & 0x7F);
            parameter.msbSet = (entry.flags & 1) != 0;
            parameter.lsbSet = (entry.flags & 2) != 0;
        } else {
            channels_[(entry.key >> 8) & 0x0F].settings[entry.key & 0xFF] = {entry.index,
                                                                             entry.value};
        }
    }
}

void ChaseState::clear() {
    liveFrom_ = 0;
    for (Channel& channel : channels_) {
        channel.settings.fill(Slot{});
        channel.parameters.clear();
    }
}

} // namespace quavero::midi
