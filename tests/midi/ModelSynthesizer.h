/*
 * Replays MIDI messages into per-channel state plus one list of SysEx payloads, so that two
 * replays can be compared with ==. A message enters through send(), which handles SysEx itself and
 * passes controllers to control(), which in turn leaves data entry to dataEntry(). Order matters:
 * a program change captures the bank set before it, and a data entry lands on whichever parameter
 * was selected last. Note messages leave no trace.
 */
#pragma once

#include "media/midi/MidiSequence.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <vector>

namespace quavero::midi::test {

// A synthesizer reduced to the state a chase must restore, written from the General MIDI
// rules without looking at how the sequence keeps its state: two of them, one fed the file up
// to a point and one fed the chase for that point, must end up equal.
class ModelSynthesizer {
public:
    ModelSynthesizer() { reset(); }

    // payload: a SysEx message's bytes.
    void send(const MidiMessage& message, std::span<const std::uint8_t> payload) {
        if (message.isSysex()) {
            // GM System On, the only reset the generated files use, undoes everything before,
            // SysEx settings included.
            if (payload.size() >= 4 && payload[0] == 0x7E && payload[2] == 0x09 &&
                payload[3] == 0x01) {
                reset();
            }
            // The reset message is itself appended after the list is cleared, so a replay that got
            // it differs from a fresh object, even with equal channels.
            sysexInEffect_.emplace_back(payload.begin(), payload.end());
            return;
        }
        Channel& channel = channels_[message.status & 0x0F];
        switch (message.status & 0xF0) {
        case 0xB0:
            control(channel, message.data1, message.data2);
            break;
        case 0xC0:
            channel.program = message.data1;
            // The bank is copied at the program change, because a later bank select must not alter
            // the program already chosen. Controller 0 = 8, program 5, controller 0 = 0 leaves
            // this field at 8 and controllers[0] at 0.
            channel.bankMsbOfProgram = channel.controllers[0];
            channel.bankLsbOfProgram = channel.controllers[32];
            break;
        case 0xD0:
            channel.pressure = message.data1;
            break;
        case 0xE0:
            // The low seven bits come first: data bytes 0 and 64 give 64 << 7 = 8192, the centre.
            channel.pitchBend = message.data1 | message.data2 << 7;
            break;
        default:
            break;
        }
    }

    // Selectors and modes are compared too, so ending on a different selected parameter makes two
    // objects unequal even if all values match.
    friend bool operator==(const ModelSynthesizer&, const ModelSynthesizer&) = default;

private:
    struct Channel {
        std::array<int, 128> controllers{};
        int program = 0;
        int bankMsbOfProgram = 0;
        int bankLsbOfProgram = 0;
        int pitchBend = 8192;
        int pressure = 0;
        int omniMode = -1;
        int monoPolyMode = -1;
        bool nonRegisteredSelected = false;
        std::map<int, std::pair<int, int>> parameters; // number -> (msb, lsb); -1 = never set
        friend bool operator==(const Channel&, const Channel&) = default;
    };

    void reset() {
        sysexInEffect_.clear();
        for (Channel& channel : channels_) {
            channel = Channel{};
            channel.controllers[7] = 100;
            channel.controllers[10] = 64;
            channel.controllers[11] = 127;
            // 127 in both halves means no parameter is selected, so dataEntry() drops a value sent
            // before any selection.
            for (int selector = 98; selector <= 101; ++selector) {
                channel.controllers[static_cast<std::size_t>(selector)] = 127;
            }
        }
    }

    static void control(Channel& channel, int number, int value) {
        auto& cc = channel.controllers;
        switch (number) {
        case 120:
        case 123:
            return;
        case 121: // what a Reset All Controllers resets in General MIDI
            // Volume, pan, bank, program and stored parameter values are left as they were; only
            // the selection of a parameter is undone.
            cc[1] = 0;
            cc[11] = 127;
            for (int pedal = 64; pedal <= 67; ++pedal) {
                cc[static_cast<std::size_t>(pedal)] = 0;
            }
            for (int selector = 98; selector <= 101; ++selector) {
                cc[static_cast<std::size_t>(selector)] = 127;
            }
            channel.pitchBend = 8192;
            channel.pressure = 0;
            channel.nonRegisteredSelected = false;
            return;
        case 124:
        case 125:
            channel.omniMode = number;
            return;
        case 126:
        case 127:
            // The controller number is kept with its value, since the value matters in mono mode:
            // 126 with value 4 is stored as 126 * 256 + 4 = 32260.
            channel.monoPolyMode = number << 8 | value;
            return;
        case 98:
        case 99:
            channel.nonRegisteredSelected = true;
            cc[static_cast<std::size_t>(number)] = value;
            return;
        case 100:
        case 101:
            channel.nonRegisteredSelected = false;
            cc[static_cast<std::size_t>(number)] = value;
            return;
        case 6:
        case 38:
        case 96:
        case 97:
            dataEntry(channel, number, value);
            return;
        default:
            cc[static_cast<std::size_t>(number)] = value;
        }
    }

    static void dataEntry(Channel& channel, int number, int value) {
        const auto& cc = channel.controllers;
        const int msb = channel.nonRegisteredSelected ? cc[99] : cc[101];
        const int lsb = channel.nonRegisteredSelected ? cc[98] : cc[100];
        if (msb == 127 && lsb == 127) {
            return; // no parameter selected
        }
        // Bit 14 keeps the two kinds of parameter apart under one key: registered 1/8 is 136,
        // non-registered 1/8 is 16520.
        const int parameter = (channel.nonRegisteredSelected ? 0x4000 : 0) | msb << 7 | lsb;
        if (number == 96 || number == 97) {
            const auto found = channel.parameters.find(parameter);
            if (found == channel.parameters.end() || found->second.first < 0) {
                return; // a step from an unknown value
            }
            // An LSB never set counts as 0, and steps carry between the halves: up from (2, -1) is
            // 257, stored as (2, 1); down from (2, 0) is 255, stored as (1, 127).
            int combined = found->second.first << 7 | std::max(found->second.second, 0);
            combined = std::clamp(combined + (number == 96 ? 1 : -1), 0, 0x3FFF);
            found->second = {combined >> 7, combined & 0x7F};
            return;
        }
        // An existing entry is kept, so writing one half leaves the other alone; in a new entry
        // the unwritten half stays -1.
        auto [entry, inserted] = channel.parameters.try_emplace(parameter, -1, -1);
        (number == 6 ? entry->second.first : entry->second.second) = value;
    }

    std::array<Channel, 16> channels_;
    std::vector<std::vector<std::uint8_t>> sysexInEffect_;
};

} // namespace quavero::midi::test
