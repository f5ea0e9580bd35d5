/*
 * Reads one track chunk, event by event, into queued messages: channel messages, SysEx payloads
 * and tempo changes. readUntilQueued drives readEvent, which reads a delta time, looks at the next
 * byte and hands over to the method for that kind of event. A SysEx sent in parts stays open
 * between events, until its last packet, another SysEx, a channel message or the end of the track
 * closes it. Tolerated damage becomes a warning in summary_, while an error there ends the
 * reading. Positions count within bytes_; fileOffset_ is added for reports.
 */
#include "media/midi/TrackReader.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace quavero::midi {

namespace {

constexpr std::uint8_t metaEventStatus = 0xFF;
constexpr std::uint8_t sysexStatus = 0xF0;
// This value has two roles: as the first byte of an event it marks an escape or a further SysEx
// packet, and as the last byte of a payload it ends the SysEx.
constexpr std::uint8_t escapeStatus = 0xF7;
constexpr std::uint8_t endOfTrackType = 0x2F;
constexpr std::uint8_t setTempoType = 0x51;

// Meant for channel statuses, 0x80 to 0xEF: program change and channel pressure have one data
// byte, the others two.
int dataByteCount(std::uint8_t status) {
    const std::uint8_t type = status & 0xF0;
    return (type == 0xC0 || type == 0xD0) ? 1 : 2;
}

// System common messages carry data bytes; real-time ones and the undefined ones carry none.
int systemDataByteCount(std::uint8_t status) {
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    default:
        return 0;
    }
}

std::string hexByte(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

} // namespace

// The end is cut to the bytes at hand, so a chunk that claims more than the file holds is read as
// far as it goes.
TrackReader::TrackReader(std::span<const std::uint8_t> bytes, const Chunk& chunk)
    : bytes_(bytes), position_(chunk.begin), end_(std::min(chunk.end, bytes.size())),
      fileOffset_(chunk.fileOffset), trackNumber_(chunk.number), tick_(chunk.startTick) {
    // A track in which no event can be read then reports its start tick as the last one.
    summary_.lastEventTick = chunk.startTick;
}

// Loops because many events queue nothing, such as a text meta event. One event may also queue
// several messages, and finish may add a last SysEx, so ended_ can be set while messages still
// wait.
void TrackReader::readUntilQueued() {
    while (queued_ == 0) {
        if (!readEvent()) {
            finish();
            return;
        }
    }
}

// The view points into payloads_, which may move when it grows, so it must be used before reading
// goes on.
std::span<const std::uint8_t> TrackReader::payload(const TrackMessage& message) const {
    return std::span(payloads_).subspan(message.offset, message.length);
}

void TrackReader::finish() {
    ended_ = true;
    // A SysEx whose closing F7 never came is still delivered, also when an error stopped the
    // track.
    closeOpenSysex();
    summary_.stoppedAt = position_;
}

bool TrackReader::readEvent() {
    // Both states are final: bytes after an error or an End of Track are not read as events.
    if (summary_.error || summary_.endOfTrackFound) {
        return false;
    }
    if (position_ >= end_) {
        // Sloppy writers leave out the End of Track; the chunk's end ends the track as well.
        summary_.warnings.push_back(
            {ParseError::Kind::Truncated, fileOffset_ + position_,
             "Track " + std::to_string(trackNumber_) +
                 " has no End of Track event; it ends with its chunk at byte " +
                 std::to_string(fileOffset_ + position_)});
        return false;
    }
    const std::size_t deltaAt = position_;
    const VariableLength delta = readVariableLength();
    if (!delta.ok) {
        return false;
    }
    // Held apart from tick_ until the event has been read whole, so a failed event does not
    // lengthen the track.
    const std::uint64_t tick = tick_ + delta.value;
    if (position_ >= end_) {
        fail(ParseError::Kind::Truncated, deltaAt,
             "the track ends between a delta time and its event");
        return false;
    }
    const std::uint8_t first = bytes_[position_];
    bool ok = true;
    // The order of these tests matters: 0xFF and 0xF7 are also above 0xF0, so they must be picked
    // out before the general test for system messages.
    if (first == metaEventStatus) {
        ++position_;
        ok = readMetaEvent(tick);
    } else if (first == sysexStatus) {
        ++position_;
        ok = readSysexEvent(tick);
    } else if (first == escapeStatus) {
        ++position_;
        // An open SysEx is not closed here, since this event may carry its next packet.
        ok = readEscapeEvent(tick);
    } else if (first > sysexStatus) {
        ++position_;
        skipSystemMessage(first);
    } else if ((first & 0x80) != 0) {
        ++position_;
        closeOpenSysex();
        runningStatus_ = first;
        // The second value is where errors are reported: the status byte, or under running status
        // the first data byte.
        ok = readChannelMessage({tick, position_ - 1}, first);
    } else if (runningStatus_ == 0) {
        fail(ParseError::Kind::BadTrack, position_,
             "a data byte comes where a status byte belongs (running status with no status "
             "before it)");
        return false;
    } else {
        // Running status: the status of the previous channel message applies. Meta and
        // SysEx events in between do not cancel it, as real files need.
        closeOpenSysex();
        // The byte just looked at is already the first data byte, so position_ has not moved past
        // it.
        ok = readChannelMessage({tick, position_}, runningStatus_);
    }
    if (!ok) {
        return false;
    }
    tick_ = tick;
    // Also reached for an End of Track, so the delta time before it counts towards the length of
    // the track.
    summary_.lastEventTick = tick;
    return !summary_.endOfTrackFound;
}

// Each byte gives 7 bits, highest first, and a set top bit says that more follow. The bytes 83 60
// give 3 * 128 + 96 = 480. Four bytes make at most 28 bits, so the value cannot overflow.
TrackReader::VariableLength TrackReader::readVariableLength() {
    const std::size_t start = position_;
    std::uint32_t value = 0;
    for (int count = 0; count < 4; ++count) {
        if (position_ >= end_) {
            fail(ParseError::Kind::Truncated, start,
                 "a variable-length number is cut off by the end of the track");
            return {};
        }
        const std::uint8_t byte = bytes_[position_++];
        value = (value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) {
            return {value, true};
        }
    }
    fail(ParseError::Kind::BadTrack, start, "a variable-length number is longer than 4 bytes");
    return {};
}

bool TrackReader::readMetaEvent(std::uint64_t tick) {
    const std::size_t eventAt = position_ - 1;
    if (position_ >= end_) {
        fail(ParseError::Kind::Truncated, eventAt,
             "a meta event is cut off by the end of the track");
        return false;
    }
    const std::uint8_t type = bytes_[position_++];
    const VariableLength length = readVariableLength();
    if (!length.ok) {
        return false;
    }
    // Compared with what is left, not added to position_, so a huge length cannot overflow the
    // sum.
    if (length.value > end_ - position_) {
        fail(ParseError::Kind::Truncated, eventAt,
             "a meta event of " + std::to_string(length.value) +
                 " bytes runs past the end of the track");
        return false;
    }
    const std::span<const std::uint8_t> data = bytes_.subspan(position_, length.value);
    position_ += length.value;
    if (type == endOfTrackType) {
        summary_.endOfTrackFound = true;
    } else if (type == setTempoType && data.size() >= 3) {
        const std::uint32_t microsPerQuarterNote =
            (std::uint32_t{data[0]} << 16) | (std::uint32_t{data[1]} << 8) | data[2];
        // A tempo of zero would stop the clock for the rest of the file: it is ignored.
        if (microsPerQuarterNote > 0) {
            TrackMessage change;
            change.tick = tick;
            change.kind = TrackMessage::Kind::tempo;
            change.length = microsPerQuarterNote;
            queue(change);
        }
    }
    return true;
}

bool TrackReader::readSysexEvent(std::uint64_t tick) {
    const std::size_t eventAt = position_ - 1;
    // A new F0 ends a SysEx still open, which is queued first with its own earlier tick.
    closeOpenSysex();
    const VariableLength length = readVariableLength();
    if (!length.ok) {
        return false;
    }
    if (length.value > end_ - position_) {
        fail(ParseError::Kind::Truncated, eventAt,
             "a SysEx event of " + std::to_string(length.value) +
                 " bytes runs past the end of the track");
        return false;
    }
    std::span<const std::uint8_t> payload = bytes_.subspan(position_, length.value);
    position_ += length.value;
    // A final F7 means the message is whole, and it is queued without that byte. Otherwise, also
    // for an empty payload, it is kept open for the packets that may follow.
    const bool complete = !payload.empty() && payload.back() == escapeStatus;
    if (complete) {
        queueSysex(tick, payload.first(payload.size() - 1));
        return true;
    }
    sysexOpen_ = true;
    openSysexTick_ = tick;
    openSysex_.assign(payload.begin(), payload.end());
    return true;
}

bool TrackReader::readEscapeEvent(std::uint64_t tick) {
    const std::size_t eventAt = position_ - 1;
    const VariableLength length = readVariableLength();
    if (!length.ok) {
        return false;
    }
    if (length.value > end_ - position_) {
        fail(ParseError::Kind::Truncated, eventAt,
             "an escaped event of " + std::to_string(length.value) +
                 " bytes runs past the end of the track");
        return false;
    }
    std::span<const std::uint8_t> payload = bytes_.subspan(position_, length.value);
    position_ += length.value;
    if (sysexOpen_) {
        // The next packet of a SysEx sent in parts.
        const bool complete = !payload.empty() && payload.back() == escapeStatus;
        if (complete) {
            payload = payload.first(payload.size() - 1);
        }
        openSysex_.insert(openSysex_.end(), payload.begin(), payload.end());
        if (complete) {
            // The joined message gets the tick of its first packet, not of this last one.
            closeOpenSysex();
        }
    } else {
        unpackEscapedBytes(tick, payload);
    }
    return true;
}

// An escape holds bytes to be sent as they are: read them as the messages they are on a wire.
void TrackReader::unpackEscapedBytes(std::uint64_t tick, std::span<const std::uint8_t> bytes) {
    std::size_t index = 0;
    // Running status inside an escape is kept apart from runningStatus_, so neither affects the
    // other.
    std::uint8_t status = 0;
    while (index < bytes.size()) {
        const std::uint8_t byte = bytes[index];
        if (byte == sysexStatus) {
            const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(index) + 1;
            const auto stop = std::find(begin, bytes.end(), escapeStatus);
            queueSysex(tick, {begin, stop});
            // Without an F7 the SysEx takes all the remaining bytes; index then ends up one past
            // the size, which ends the loop.
            index = static_cast<std::size_t>(stop - bytes.begin()) + 1;
            status = 0;
            continue;
        }
        if (byte >= 0xF8) {
            ++index; // real-time bytes mean nothing to a synthesizer playing a file
            continue;
        }
        if (byte > sysexStatus) {
            // May step past the end when data bytes are lacking; the loop condition catches that.
            // Unlike a real-time byte, a system message here cancels the running status.
            index += 1 + static_cast<std::size_t>(systemDataByteCount(byte));
            status = 0;
            continue;
        }
        if ((byte & 0x80) != 0) {
            status = byte;
            ++index;
        } else if (status == 0) {
            ++index; // a stray data byte
            continue;
        }
        const std::size_t needed = static_cast<std::size_t>(dataByteCount(status));
        // A message cut off by the end of the escape is dropped without a warning.
        if (index + needed > bytes.size()) {
            break;
        }
        std::size_t good = 0;
        while (good < needed && (bytes[index + good] & 0x80) == 0) {
            ++good;
        }
        // In 90 3C 80 40 00 the first message breaks off after 3C: index moves to 80, and the
        // note-off 80 40 00 is read whole. The loop cannot stall, because either a status or a
        // data byte was passed in this round.
        if (good < needed) {
            index += good; // the byte that broke the message is read again as a status
            continue;
        }
        queue({tick, TrackMessage::Kind::channel, status, bytes[index],
               needed == 2 ? bytes[index + 1] : std::uint8_t{0}, 0, 0});
        index += needed;
    }
}

bool TrackReader::readChannelMessage(EventStart event, std::uint8_t status) {
    const std::size_t needed = static_cast<std::size_t>(dataByteCount(status));
    if (end_ - position_ < needed) {
        fail(ParseError::Kind::Truncated, event.at,
             "a channel message is cut off by the end of the track");
        return false;
    }
    std::uint8_t data1 = bytes_[position_];
    std::uint8_t data2 = needed == 2 ? bytes_[position_ + 1] : 0;
    const std::size_t dataAt = position_;
    position_ += needed;
    if (((data1 | data2) & 0x80) != 0) {
        // Some writers put values above 127 into data bytes (a velocity of 0xFF is common). The
        // event is still there, delta times keep the bytes in step, and the byte cannot be the
        // next status since a delta time comes first: the message is read as FluidSynth's
        // player reads it, with the value held at 127, and one that names a key, controller
        // or program beyond 127 is left out.
        reportHighDataBytes((data1 & 0x80) != 0 ? dataAt : dataAt + 1);
        const std::uint8_t type = status & 0xF0;
        // In these messages the first data byte is a number, not an amount: 90 3C FF becomes
        // velocity 127, but 90 FF 40 is left out, since holding it at 127 would play another key.
        // For channel pressure and pitch bend it is a value and can be held.
        const bool firstNamesSomething =
            type == 0x80 || type == 0x90 || type == 0xA0 || type == 0xB0 || type == 0xC0;
        if (firstNamesSomething && (data1 & 0x80) != 0) {
            // Still a success: the bytes were consumed, so the tick advances and reading goes on.
            return true;
        }
        data1 = std::min<std::uint8_t>(data1, 0x7F);
        data2 = std::min<std::uint8_t>(data2, 0x7F);
    }
    queue({event.tick, TrackMessage::Kind::channel, status, data1, data2, 0, 0});
    return true;
}

void TrackReader::reportHighDataBytes(std::size_t at) {
    // One warning per track is enough, as a writer that does this may do it in thousands of
    // events.
    if (highDataBytesReported_) {
        return;
    }
    highDataBytesReported_ = true;
    const std::size_t offset = fileOffset_ + at;
    summary_.warnings.push_back(
        {ParseError::Kind::BadTrack, offset,
         "Track " + std::to_string(trackNumber_) + " holds data bytes above 127 (the first, " +
             hexByte(bytes_[at]) + ", at byte " + std::to_string(offset) +
             "); values were read as 127, and notes, controllers and programs numbered beyond "
             "127 were left out"});
}

void TrackReader::skipSystemMessage(std::uint8_t status) {
    if (!illegalBytesReported_) {
        illegalBytesReported_ = true;
        summary_.warnings.push_back(
            {ParseError::Kind::BadTrack, fileOffset_ + position_ - 1,
             "Track " + std::to_string(trackNumber_) +
                 " contains system messages that do not belong in a MIDI file (the first, " +
                 hexByte(status) + ", at byte " + std::to_string(fileOffset_ + position_ - 1) +
                 "); they were skipped"});
    }
    // position_ is already past the status byte. Fewer data bytes are skipped if the track ends or
    // a byte with the top bit set comes first.
    for (int count = systemDataByteCount(status);
         count > 0 && position_ < end_ && (bytes_[position_] & 0x80) == 0; --count) {
        ++position_;
    }
}

// Does nothing when no SysEx is open, so callers need not ask first. The buffer is cleared only
// after queueSysex has copied it.
void TrackReader::closeOpenSysex() {
    if (!sysexOpen_) {
        return;
    }
    sysexOpen_ = false;
    queueSysex(openSysexTick_, openSysex_);
    openSysex_.clear();
}

// An empty payload gives no message at all. The payload must not point into payloads_, because the
// insertion may move those bytes while they are copied.
void TrackReader::queueSysex(std::uint64_t tick, std::span<const std::uint8_t> payload) {
    if (payload.empty()) {
        return;
    }
    TrackMessage message;
    message.tick = tick;
    message.kind = TrackMessage::Kind::sysex;
    message.status = sysexStatus;
    // Taken before the insertion, when the old size is where the new payload will begin.
    message.offset = static_cast<std::uint32_t>(payloads_.size());
    message.length = static_cast<std::uint32_t>(payload.size());
    payloads_.insert(payloads_.end(), payload.begin(), payload.end());
    queue(message);
}

// Only records the error; the caller must return false at once, and readEvent then refuses to go
// on.
void TrackReader::fail(ParseError::Kind kind, std::size_t at, const std::string& what) {
    const std::size_t offset = fileOffset_ + at;
    const std::string how =
        kind == ParseError::Kind::Truncated ? " is cut short at byte " : " is damaged at byte ";
    summary_.error = ParseError{kind, offset,
                                "Track " + std::to_string(trackNumber_) + how +
                                    std::to_string(offset) + ": " + what};
}

} // namespace quavero::midi
