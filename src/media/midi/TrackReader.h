#pragma once

#include "media/midi/TrackMessage.h"
#include "media/midi/TrackSummary.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quavero::midi {

// Reads the events of one MTrk chunk, as far as the one asking needs them: the file reader reads
// all the tracks of a file side by side and takes their messages in time order, so no track is
// ever held whole in memory. Every read is checked against the end of the chunk; a bad event
// ends the track (keeping what came before), never the process.
class TrackReader {
public:
    // Where a track lies: [begin, end) inside the bytes given; fileOffset: where those bytes
    // begin in the file, for the offsets in messages; number counts from 1; startTick: the tick
    // the track's first delta time counts from (format 2 patterns follow one another).
    struct Chunk {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t fileOffset = 0;
        int number = 1;
        std::uint64_t startTick = 0;
    };

    // bytes: the standard MIDI file.
    TrackReader(std::span<const std::uint8_t> bytes, const Chunk& chunk);

    // The track's next message, reading on as far as that takes; nullptr once the track has
    // ended. It stays valid until pop().
    const TrackMessage* front() {
        if (head_ == queued_ && !ended_) {
            readUntilQueued();
        }
        return head_ < queued_ ? &queue_[head_] : nullptr;
    }
    void pop() {
        if (++head_ == queued_) {
            queued_ = 0;
            head_ = 0;
            payloads_.clear();
        }
    }
    // The bytes of a SysEx message from front(), valid until pop().
    std::span<const std::uint8_t> payload(const TrackMessage& message) const;

    // What reading found; complete once front() has given nullptr.
    const TrackSummary& summary() const { return summary_; }

private:
    struct VariableLength {
        std::uint32_t value = 0;
        bool ok = false;
    };

    // Reads events until one gives a message or the track ends.
    void readUntilQueued();
    // Reads one event; false when the track has ended.
    bool readEvent();
    VariableLength readVariableLength();
    bool readMetaEvent(std::uint64_t tick);
    bool readSysexEvent(std::uint64_t tick);
    bool readEscapeEvent(std::uint64_t tick);
    // Where an event begins: its tick and the offset of its first byte.
    struct EventStart {
        std::uint64_t tick = 0;
        std::size_t at = 0;
    };
    bool readChannelMessage(EventStart event, std::uint8_t status);
    void reportHighDataBytes(std::size_t at);
    void skipSystemMessage(std::uint8_t status);
    void unpackEscapedBytes(std::uint64_t tick, std::span<const std::uint8_t> bytes);
    void closeOpenSysex();
    void queueSysex(std::uint64_t tick, std::span<const std::uint8_t> payload);
    void fail(ParseError::Kind kind, std::size_t at, const std::string& what);
    void finish();

    std::span<const std::uint8_t> bytes_;
    std::size_t position_;
    std::size_t end_;
    std::size_t fileOffset_;
    int trackNumber_;
    std::uint64_t tick_;
    TrackSummary summary_;
    bool ended_ = false;
    std::uint8_t runningStatus_ = 0;

    void queue(const TrackMessage& message) {
        if (queued_ == queue_.size()) {
            queue_.resize(queue_.size() * 2);
        }
        queue_[queued_++] = message;
    }

    // Messages read but not yet taken (queue_[head_, queued_)), and the SysEx payloads they
    // point into. Mostly one at a time; an escaped event may hold many.
    std::vector<TrackMessage> queue_ = std::vector<TrackMessage>(8);
    std::size_t queued_ = 0;
    std::size_t head_ = 0;
    std::vector<std::uint8_t> payloads_;

    // A SysEx sent in packets: an F0 event without its closing F7, continued by F7 events.
    // It becomes one message, at the time of its first packet, once it is complete.
    bool sysexOpen_ = false;
    std::uint64_t openSysexTick_ = 0;
    std::vector<std::uint8_t> openSysex_;
    bool illegalBytesReported_ = false;
    bool highDataBytesReported_ = false;
};

} // namespace quavero::midi
