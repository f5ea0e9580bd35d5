// Writes the MIDI fuzzer's seeds: one small file per feature of the reader.
// Usage: quavero_midi_seeds [FOLDER]   (default: midi-seeds)
#include "fixtures/MidiFile.h"
#include "fixtures/RiffChunk.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>

namespace {

using namespace quavero::fixtures;

MidiTrack scale() {
    MidiTrack track;
    bool first = true;
    for (const int key : {60, 62, 64, 65, 67, 69, 71, 72}) {
        track.noteOn(first ? 0 : 96, 0, key).noteOff(96, 0, key);
        first = false;
    }
    return track;
}

MidiTrack ended(MidiTrack track) {
    return track.endOfTrack();
}

// Notes in running status, broken by a meta event.
MidiTrack runningStatus() {
    return MidiTrack()
        .noteOn(0, 0, 60)
        .event(96, {62, 100})
        .text(0, "break")
        .event(96, {64, 100})
        .endOfTrack();
}

MidiTrack tempoChanges() {
    return MidiTrack().tempo(0, 500000).noteOn(96, 0, 60, 1).tempo(48, 250000);
}

// What a seek chases: banks, programs, RPN and NRPN data, pitch bend, pressure, modes.
MidiTrack chased() {
    return MidiTrack()
        .controller(0, 0, 0, 1)
        .controller(0, 0, 32, 2)
        .program(0, 0, 5)
        .controller(0, 0, 101, 0)
        .controller(0, 0, 100, 0)
        .controller(0, 0, 6, 12)
        .controller(0, 0, 38, 0)
        .pitchBend(10, 0, 0x50 << 7)
        .channelPressure(0, 0, 30)
        .controller(0, 0, 121, 0)
        .controller(0, 0, 99, 1)
        .controller(0, 0, 98, 8)
        .controller(0, 0, 6, 64)
        .controller(0, 0, 96, 0)
        .controller(0, 0, 126, 1);
}

MidiTrack generalMidiOn() {
    return MidiTrack().sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
}

// A SysEx in two packets, escapes, and status bytes a file may not hold.
MidiTrack packetsAndOddities() {
    return MidiTrack()
        .sysex(0, {0x41, 0x10, 0x42})
        .escape(5, {0x12, 0x40, 0x00, 0x7F, 0x00, 0xF7})
        .escape(0, {0x90, 60, 100})
        .escape(0, {0xF0, 0x7E, 0x7F, 0xF7})
        .event(0, {0xF1, 0x7F})
        .event(0, {0xF2, 0x7F, 0x7F})
        .event(0, {0xF8})
        .event(0, {0xFE});
}

MidiTrack join(std::initializer_list<MidiTrack> parts) {
    MidiTrack track;
    for (const MidiTrack& part : parts)
        track.raw(part.bytes());
    return track;
}

std::map<std::string, Bytes> seeds() {
    const MidiTrack end = MidiTrack().endOfTrack();
    const Bytes plain = smfFile(0, 96, {ended(scale())});
    // A chunk before the data, of odd size: the reader must skip its pad byte.
    const Bytes odd = riffChunk("LIST", {'x'});
    return {
        {"format0-scale.mid", plain},
        {"format1-tempo.mid", smfFile(1, 96, {ended(tempoChanges()), ended(scale())})},
        {"format2-patterns.mid",
         smfFile(2, 96, {ended(scale()), ended(join({tempoChanges(), scale()}))})},
        {"smpte.mid", smfFile(0, 0xE728, {ended(scale())})},
        {"running-status.mid", smfFile(0, 96, {runningStatus()})},
        {"chase.mid",
         smfFile(1, 480, {ended(join({generalMidiOn(), chased(), scale()})), ended(chased())})},
        {"sysex-packets.mid", smfFile(0, 96, {ended(join({packetsAndOddities(), scale()}))})},
        {"no-end-of-track.mid", smfFile(0, 96, {scale()})},
        {"rmid.rmi", rmidFile({odd, riffChunk("data", plain)})},
    };
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : "midi-seeds";
    try {
        std::filesystem::create_directories(folder);
        const auto all = seeds();
        for (const auto& [name, bytes] : all)
            writeFile(folder / name, bytes);
        std::printf("%zu seeds written to %s\n", all.size(), folder.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quavero_midi_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
