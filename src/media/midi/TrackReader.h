#pragma once

#include "media/midi/TrackSink.h"
#include "media/midi/TrackSummary.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quavero::midi {

// Reads the events of one MTrk chunk. Every read is checked against the end of the chunk; a
// bad event ends the track (keeping what came before), never the process.
class TrackReader {
public:
    // bytes: the standard MIDI file; [begin, end): the track's data inside it; fileOffset: where
    // bytes[0] lies in the file, for the offsets in messages; trackNumber counts from 1.
    TrackReader(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end,
                std::size_t fileOffset, int trackNumber, std::uint64_t startTick, TrackSink sink);

    TrackSummary read();

private:
    struct VariableLength {
        std::uint32_t value = 0;
        bool ok = false;
    };

    VariableLength readVariableLength();
    bool readMetaEvent(std::uint64_t tick);
    bool readSysexEvent(std::uint64_t tick);
    bool readEscapeEvent(std::uint64_t tick);
    bool readChannelMessage(std::uint64_t tick, std::uint8_t status, std::size_t eventAt);
    void reportHighDataBytes(std::size_t at);
    void skipSystemMessage(std::uint8_t status);
    void unpackEscapedBytes(std::uint64_t tick, std::span<const std::uint8_t> bytes);
    void closeOpenSysex();
    bool pushMessage(const MidiMessage& message);
    void appendSysexPayload(std::span<const std::uint8_t> payload, std::uint64_t tick);
    void fail(ParseError::Kind kind, std::size_t at, const std::string& what);

    std::span<const std::uint8_t> bytes_;
    std::size_t position_;
    std::size_t end_;
    std::size_t fileOffset_;
    int trackNumber_;
    std::uint64_t startTick_;
    TrackSink sink_;
    TrackSummary summary_;
    std::uint8_t runningStatus_ = 0;

    // A SysEx sent in packets: an F0 event without its closing F7, continued by F7 events.
    // It becomes one message, at the time of its first packet, once it is complete.
    bool sysexOpen_ = false;
    std::uint64_t openSysexTick_ = 0;
    std::size_t openSysexStart_ = 0;
    bool illegalBytesReported_ = false;
    bool highDataBytesReported_ = false;
};

} // namespace quavero::midi
