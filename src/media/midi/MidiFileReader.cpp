#include "media/midi/MidiFileReader.h"

#include "media/midi/TempoMap.h"
#include "media/midi/TrackReader.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quavero::midi {

namespace {

constexpr std::size_t chunkHeaderSize = 8;
constexpr std::size_t smallestHeaderLength = 6;
constexpr std::size_t riffHeaderSize = 12;

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

std::uint16_t bigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::uint32_t littleEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at + 3]} << 24 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 1]} << 8 | bytes[at];
}

bool hasTag(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
    return at + tag.size() <= bytes.size() &&
           std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char t, std::uint8_t b) { return static_cast<std::uint8_t>(t) == b; });
}

// Chunk names are four printable ASCII characters; anything else means the chunk lengths
// before it were wrong.
bool looksLikeChunkId(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at + 4 > bytes.size()) {
        return false;
    }
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       [](std::uint8_t b) { return b >= 0x20 && b <= 0x7E; });
}

std::string printableTag(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::string tag;
    for (std::size_t i = at; i < at + 4 && i < bytes.size(); ++i) {
        tag += bytes[i] >= 0x20 && bytes[i] <= 0x7E ? static_cast<char>(bytes[i]) : '?';
    }
    return tag;
}

std::string mebibytes(std::size_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

ParseError error(ParseError::Kind kind, std::size_t at, std::string message) {
    return {kind, at, std::move(message)};
}

std::string headerDamage(std::size_t at, const std::string& what) {
    return "The MIDI header is damaged at byte " + std::to_string(at) + ": " + what;
}

// A chunk length that is too small cuts a track short: when no chunk follows where the track is
// said to end, and its End of Track lies before the next track chunk, the track is read on to
// there, as TiMidity++ does. Anything else keeps the chunk's own end.
std::size_t trackEndBeyondChunk(std::span<const std::uint8_t> smf, std::size_t declaredEnd) {
    if (declaredEnd >= smf.size() || looksLikeChunkId(smf, declaredEnd)) {
        return declaredEnd;
    }
    const std::string_view trackTag = "MTrk";
    const auto from = smf.begin() + static_cast<std::ptrdiff_t>(declaredEnd);
    const auto nextTrack =
        std::search(from, smf.end(), trackTag.begin(), trackTag.end(),
                    [](std::uint8_t b, char t) { return b == static_cast<std::uint8_t>(t); });
    constexpr std::array<std::uint8_t, 3> endOfTrack = {0xFF, 0x2F, 0x00};
    const auto found = std::search(from, nextTrack, endOfTrack.begin(), endOfTrack.end());
    if (found == nextTrack) {
        return declaredEnd;
    }
    return static_cast<std::size_t>(found - smf.begin()) + endOfTrack.size();
}

// A chunk length that is too large swallows the next track: when the End of Track is followed
// at once by a track chunk, and where the chunk is said to end no chunk begins, the next track
// is read from there.
bool nextTrackRightAfter(std::span<const std::uint8_t> smf, const TrackSummary& summary,
                         std::size_t declaredEnd, bool chunkPastTheFile) {
    if (!summary.endOfTrackFound || summary.stoppedAt >= declaredEnd ||
        !hasTag(smf, summary.stoppedAt, "MTrk")) {
        return false;
    }
    return chunkPastTheFile || !looksLikeChunkId(smf, declaredEnd);
}
// The first "MTrk" at or after position; smf.size() when there is none.
std::size_t findTrackTag(std::span<const std::uint8_t> smf, std::size_t position) {
    const std::string_view trackTag = "MTrk";
    const auto found = std::search(
        smf.begin() + static_cast<std::ptrdiff_t>(position), smf.end(), trackTag.begin(),
        trackTag.end(), [](std::uint8_t b, char t) { return b == static_cast<std::uint8_t>(t); });
    return static_cast<std::size_t>(found - smf.begin());
}

} // namespace

MidiFileReader::MidiFileReader(std::span<const std::uint8_t> bytes, const ParseLimits& limits)
    : bytes_(bytes), limits_(limits) {}

std::variant<MidiSequence, ParseError> MidiFileReader::read() {
    if (bytes_.empty()) {
        return error(ParseError::Kind::Empty, 0, "The file is empty");
    }
    // Offsets into the SysEx bytes are 32-bit, so no input may be larger than that either.
    const std::size_t maxBytes =
        std::min<std::size_t>(limits_.maxInputBytes, std::numeric_limits<std::uint32_t>::max());
    if (bytes_.size() > maxBytes) {
        return error(ParseError::Kind::TooLarge, maxBytes,
                     "The file is too large for a MIDI file (" + mebibytes(bytes_.size()) +
                         "; at most " + mebibytes(maxBytes) + " are read)");
    }
    if (hasTag(bytes_, 0, "RIFF")) {
        auto data = findRiffMidiData();
        if (auto* failure = std::get_if<ParseError>(&data)) {
            return std::move(*failure);
        }
        const ByteRange range = std::get<ByteRange>(data);
        if (!hasTag(bytes_, range.begin, "MThd")) {
            return error(ParseError::Kind::NotMidi, range.begin,
                         "The RIFF MIDI file's data is not a MIDI file (no MThd header at byte " +
                             std::to_string(range.begin) + ")");
        }
        return readStandardFile(range);
    }
    if (!hasTag(bytes_, 0, "MThd")) {
        return error(ParseError::Kind::NotMidi, 0, "This is not a MIDI file (no MThd header)");
    }
    return readStandardFile({0, bytes_.size()});
}

std::variant<MidiFileReader::ByteRange, ParseError> MidiFileReader::findRiffMidiData() const {
    if (bytes_.size() < riffHeaderSize) {
        return error(ParseError::Kind::Truncated, bytes_.size(),
                     "The RIFF file is cut short at byte " + std::to_string(bytes_.size()) +
                         " (its header needs 12 bytes)");
    }
    if (!hasTag(bytes_, 8, "RMID")) {
        return error(ParseError::Kind::NotMidi, 8,
                     "This is a RIFF file, but not a MIDI file (its type is \"" +
                         printableTag(bytes_, 8) + "\")");
    }
    // The RIFF size is not trusted: writers get it wrong both ways, so the chunks are walked
    // to the end of the file instead.
    std::size_t position = riffHeaderSize;
    while (position + chunkHeaderSize <= bytes_.size()) {
        const std::size_t length = littleEndian32(bytes_, position + 4);
        const std::size_t dataBegin = position + chunkHeaderSize;
        const std::size_t available = bytes_.size() - dataBegin;
        if (hasTag(bytes_, position, "data")) {
            return ByteRange{dataBegin, dataBegin + std::min(length, available)};
        }
        if (length >= available) {
            break;
        }
        // Chunks are padded to an even length with a zero byte, except by writers that forget
        // to: a chunk name where the pad byte belongs shows which kind wrote the file.
        std::size_t next = dataBegin + length;
        if ((length & 1) != 0 && !(bytes_[next] != 0 && looksLikeChunkId(bytes_, next))) {
            ++next;
        }
        position = next;
    }
    return error(ParseError::Kind::NotMidi, riffHeaderSize,
                 "The RIFF MIDI file holds no MIDI data (it has no \"data\" chunk)");
}

std::variant<MidiSequence, ParseError> MidiFileReader::readStandardFile(ByteRange range) {
    const std::span<const std::uint8_t> smf = bytes_.subspan(range.begin, range.end - range.begin);
    const std::size_t base = range.begin;
    MidiSequence sequence;
    auto header = readHeader(smf, base, sequence);
    if (auto* failure = std::get_if<ParseError>(&header)) {
        return std::move(*failure);
    }
    const std::size_t headerLength = std::get<std::size_t>(header);
    const std::vector<TrackChunk> tracks = findTracks(smf, base, headerLength, sequence);
    if (tracks.empty()) {
        const bool nothingAfterHeader =
            smf.size() - (chunkHeaderSize + headerLength) < chunkHeaderSize;
        if (sequence.declaredTrackCount_ > 0 && nothingAfterHeader) {
            return error(ParseError::Kind::Truncated, base + smf.size(),
                         "The MIDI file ends after its header: its tracks are missing");
        }
        return error(ParseError::Kind::NoTracks, base + smf.size(), "The MIDI file has no tracks");
    }
    if (auto failure = readTracks(smf, base, tracks, sequence)) {
        return std::move(*failure);
    }
    return sequence;
}

std::variant<std::size_t, ParseError> MidiFileReader::readHeader(std::span<const std::uint8_t> smf,
                                                                 std::size_t base,
                                                                 MidiSequence& sequence) const {
    if (smf.size() < chunkHeaderSize + smallestHeaderLength) {
        return error(ParseError::Kind::Truncated, base + smf.size(),
                     "The MIDI header is cut short at byte " + std::to_string(base + smf.size()));
    }
    const std::size_t headerLength = bigEndian32(smf, 4);
    if (headerLength < smallestHeaderLength) {
        return error(ParseError::Kind::BadHeader, base + 4,
                     headerDamage(base + 4, "its length is " + std::to_string(headerLength) +
                                                " bytes, at least 6 are needed"));
    }
    if (headerLength > smf.size() - chunkHeaderSize) {
        return error(ParseError::Kind::BadHeader, base + 4,
                     headerDamage(base + 4, "its length of " + std::to_string(headerLength) +
                                                " bytes runs past the end of the file"));
    }
    const int format = bigEndian16(smf, 8);
    if (format > 2) {
        return error(ParseError::Kind::BadHeader, base + 8,
                     headerDamage(base + 8, "format " + std::to_string(format) +
                                                " does not exist (only 0, 1 and 2 do)"));
    }
    sequence.format_ = format;
    sequence.declaredTrackCount_ = bigEndian16(smf, 10);

    const std::uint16_t division = bigEndian16(smf, 12);
    TimeDivision& timeDivision = sequence.timeDivision_;
    if ((division & 0x8000) != 0) {
        const int framesPerSecond = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
        const int ticksPerFrame = division & 0xFF;
        if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 &&
            framesPerSecond != 30) {
            return error(ParseError::Kind::BadHeader, base + 12,
                         headerDamage(base + 12, "a SMPTE rate of " +
                                                     std::to_string(framesPerSecond) +
                                                     " frames per second does not exist"));
        }
        if (ticksPerFrame == 0) {
            return error(ParseError::Kind::BadHeader, base + 13,
                         headerDamage(base + 13, "the time division has 0 ticks per frame"));
        }
        timeDivision = {TimeDivision::Kind::SmpteFrames, 0, framesPerSecond, ticksPerFrame};
    } else {
        if (division == 0) {
            return error(ParseError::Kind::BadHeader, base + 12,
                         headerDamage(base + 12, "the time division is 0"));
        }
        timeDivision = {TimeDivision::Kind::TicksPerQuarterNote, division, 0, 0};
    }
    return headerLength;
}

// The file's offset, then the header's length: a swap misplaces every offset and track, which
// the malformed-input tests' offsets show.
std::vector<MidiFileReader::TrackChunk>
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
MidiFileReader::findTracks(std::span<const std::uint8_t> smf, std::size_t base,
                           std::size_t headerLength, MidiSequence& sequence) const {
    std::vector<TrackChunk> tracks;
    std::vector<ParseError>& warnings = sequence.warnings_;
    const auto tracksFound = [&] { return static_cast<int>(tracks.size()); };
    std::size_t position = chunkHeaderSize + headerLength;
    while (position + chunkHeaderSize <= smf.size()) {
        if (!looksLikeChunkId(smf, position)) {
            // A chunk length was wrong. While tracks are still missing, look for the next one.
            const auto found = sequence.declaredTrackCount_ > tracksFound()
                                   ? findTrackTag(smf, position)
                                   : smf.size();
            warnings.push_back({ParseError::Kind::BadTrack, base + position,
                                "Unreadable data from byte " + std::to_string(base + position) +
                                    " to byte " + std::to_string(base + found) + " was skipped"});
            if (found == smf.size()) {
                break;
            }
            position = found;
            continue;
        }
        const std::size_t length = bigEndian32(smf, position + 4);
        const std::size_t dataBegin = position + chunkHeaderSize;
        const std::size_t available = smf.size() - dataBegin;
        if (hasTag(smf, position, "MTrk")) {
            const int number = tracksFound() + 1;
            if (length > available) {
                warnings.push_back({ParseError::Kind::Truncated, base + position + 4,
                                    "Track " + std::to_string(number) +
                                        " is cut short: its chunk announces " +
                                        std::to_string(length) + " bytes, the file holds " +
                                        std::to_string(available)});
            }
            const std::size_t declaredEnd = dataBegin + std::min(length, available);
            TrackChunk track{dataBegin, declaredEnd, number};
            // Where no chunk follows the one the chunk announces, its length may be wrong: its
            // events tell where the track really ends (a rare case, worth reading twice).
            if (declaredEnd < smf.size() && !looksLikeChunkId(smf, declaredEnd)) {
                const std::size_t readEnd = trackEndBeyondChunk(smf, declaredEnd);
                TrackReader reader(
                    smf,
                    {.begin = dataBegin, .end = readEnd, .fileOffset = base, .number = number});
                while (reader.front() != nullptr) {
                    reader.pop();
                }
                const TrackSummary& summary = reader.summary();
                if (summary.stoppedAt > declaredEnd) {
                    warnings.push_back({ParseError::Kind::BadTrack, base + position + 4,
                                        "Track " + std::to_string(number) +
                                            " goes on after the end its chunk announces (byte " +
                                            std::to_string(base + declaredEnd) +
                                            "); it was read to its End of Track at byte " +
                                            std::to_string(base + readEnd)});
                    track.end = readEnd;
                    tracks.push_back(track);
                    position = readEnd;
                    continue;
                }
                if (nextTrackRightAfter(smf, summary, declaredEnd, length > available)) {
                    warnings.push_back({ParseError::Kind::BadTrack, base + position + 4,
                                        "Track " + std::to_string(number) +
                                            " announces more bytes than it holds; the next track "
                                            "follows its End of Track at byte " +
                                            std::to_string(base + summary.stoppedAt)});
                    tracks.push_back(track);
                    position = summary.stoppedAt;
                    continue;
                }
            }
            tracks.push_back(track);
        }
        if (length > available) {
            break;
        }
        position = dataBegin + length;
    }
    return tracks;
}

namespace {

// The order of the tracks' next messages in the merge: by tick, at equal ticks by track. Where
// every tick the file can hold fits beside the track number, both go into one number, so that a
// comparison is one instruction (a large share of the reading time of a file whose tracks take
// turns at every event); otherwise they are compared as a pair.
struct PackedOrder {
    using Key = std::uint64_t;
    unsigned trackBits;
    Key key(std::uint64_t tick, std::size_t track) const { return tick << trackBits | track; }
    std::size_t track(Key key) const {
        return static_cast<std::size_t>(key & ((Key{1} << trackBits) - 1));
    }
    Key ended(std::size_t track) const { return ~Key{0} << trackBits | track; }
    bool isEnded(Key key) const { return key >> trackBits == ~Key{0} >> trackBits; }
};

struct PairOrder {
    using Key = std::pair<std::uint64_t, std::size_t>;
    static Key key(std::uint64_t tick, std::size_t track) { return {tick, track}; }
    static std::size_t track(const Key& key) { return key.second; }
    static Key ended(std::size_t track) {
        return {std::numeric_limits<std::uint64_t>::max(), track};
    }
    static bool isEnded(const Key& key) {
        return key.first == std::numeric_limits<std::uint64_t>::max();
    }
};

// Where the merged messages go: the sequence's messages and SysEx bytes, with the times the
// tempo changes met so far give, and the limits.
class MessageWriter {
public:
    MessageWriter(std::vector<MidiMessage>& messages, std::vector<std::uint8_t>& sysexData,
                  std::vector<MidiSequence::SysexRange>& sysexRanges, std::size_t maxMessages)
        : messages_(messages), sysexData_(sysexData), sysexRanges_(sysexRanges),
          maxMessages_(maxMessages) {}

    // False once the sequence is full.
    bool write(const TrackReader& reader, const TrackMessage& message, TempoMap& tempo);
    std::size_t sysexCount() const { return sysexCount_; }

private:
    std::vector<MidiMessage>& messages_;
    std::vector<std::uint8_t>& sysexData_;
    std::vector<MidiSequence::SysexRange>& sysexRanges_;
    std::size_t maxMessages_;
    std::size_t sysexCount_ = 0;
};

bool MessageWriter::write(const TrackReader& reader, const TrackMessage& message, TempoMap& tempo) {
    if (message.kind == TrackMessage::Kind::tempo) {
        tempo.append({message.tick, message.length});
        return true;
    }
    if (messages_.size() >= maxMessages_ || (message.kind == TrackMessage::Kind::sysex &&
                                             sysexCount_ >= MidiSequence::maxSysexMessages)) {
        return false;
    }
    const std::int64_t time = tempo.microsAtLatest(message.tick);
    if (message.kind == TrackMessage::Kind::sysex) {
        const std::span<const std::uint8_t> payload = reader.payload(message);
        sysexRanges_.push_back({static_cast<std::uint32_t>(sysexData_.size()),
                                static_cast<std::uint32_t>(payload.size())});
        sysexData_.insert(sysexData_.end(), payload.begin(), payload.end());
        messages_.push_back(MidiMessage::sysex(time, static_cast<std::uint32_t>(sysexCount_++)));
        return true;
    }
    messages_.push_back({time, message.status, message.data1, message.data2});
    return true;
}

} // namespace

std::optional<ParseError> MidiFileReader::readTracks(std::span<const std::uint8_t> smf,
                                                     std::size_t base,
                                                     const std::vector<TrackChunk>& tracks,
                                                     MidiSequence& sequence) const {
    std::vector<ParseError>& warnings = sequence.warnings_;
    const int format = sequence.format_;
    // Message indices are 32-bit in the chase state.
    const std::size_t maxMessages =
        std::min<std::size_t>(limits_.maxMessages, std::numeric_limits<std::uint32_t>::max() - 1);
    // Every message takes at least two bytes of the file (a delta time and a data byte), so
    // this is never too little; pages never written are never given memory.
    sequence.messages_.reserve(std::min(smf.size() / 2, maxMessages));
    MessageWriter writer(sequence.messages_, sequence.sysexData_, sequence.sysexRanges_,
                         maxMessages);
    TempoMap tempo(sequence.timeDivision_, MidiSequence::maxTimeMicros);
    std::uint64_t lastTick = 0;
    std::optional<ParseError> firstTrackError;
    auto collect = [&](const TrackReader& reader) {
        const TrackSummary& summary = reader.summary();
        lastTick = std::max(lastTick, summary.lastEventTick);
        if (summary.error) {
            if (!firstTrackError) {
                firstTrackError = summary.error;
            }
            warnings.push_back(*summary.error);
        }
        warnings.insert(warnings.end(), summary.warnings.begin(), summary.warnings.end());
    };
    auto tooLarge = [&](const TrackChunk& track) {
        return error(ParseError::Kind::TooLarge, base + track.begin,
                     writer.sysexCount() >= MidiSequence::maxSysexMessages
                         ? "The MIDI file has too many SysEx messages (more than " +
                               std::to_string(MidiSequence::maxSysexMessages) + ")"
                         : "The MIDI file has too many events (more than " +
                               std::to_string(maxMessages) + ")");
    };
    if (format == 2) {
        // Format 2 tracks are patterns played one after another.
        std::uint64_t startTick = 0;
        for (const TrackChunk& track : tracks) {
            TrackReader reader(smf, {.begin = track.begin,
                                     .end = track.end,
                                     .fileOffset = base,
                                     .number = track.number,
                                     .startTick = startTick});
            for (const TrackMessage* message; (message = reader.front()) != nullptr; reader.pop()) {
                if (!writer.write(reader, *message, tempo)) {
                    return tooLarge(track);
                }
            }
            collect(reader);
            startTick = reader.summary().lastEventTick;
        }
    } else {
        // All tracks at once (a format 0 file with several as well), merged as they are read:
        // the message due first goes next, at equal ticks the earlier track's, so that every
        // track keeps its own order and nothing is held twice.
        std::vector<TrackReader> readers;
        readers.reserve(tracks.size());
        for (const TrackChunk& track : tracks) {
            readers.emplace_back(smf, TrackReader::Chunk{.begin = track.begin,
                                                         .end = track.end,
                                                         .fileOffset = base,
                                                         .number = track.number});
        }
        // A tournament of the tracks by their next message (a loser tree): the earliest wins,
        // at equal ticks the earlier track. Each inner node keeps the key of the track that lost
        // there, so putting the winner back with its next message costs one comparison a level,
        // without a branch.
        const auto merge = [&](auto order) -> std::optional<ParseError> {
            using Key = typename decltype(order)::Key;
            const std::size_t count = readers.size();
            if (count == 1) {
                // A single track needs no order: the common file of format 0.
                TrackReader& reader = readers[0];
                for (const TrackMessage* message; (message = reader.front()) != nullptr;
                     reader.pop()) {
                    if (!writer.write(reader, *message, tempo)) {
                        return tooLarge(tracks[0]);
                    }
                }
                collect(reader);
                return std::nullopt;
            }
            if (count == 0) {
                return std::nullopt;
            }
            std::vector<Key> keys(count);
            for (std::size_t i = 0; i < count; ++i) {
                if (const TrackMessage* message = readers[i].front()) {
                    keys[i] = order.key(message->tick, i);
                } else {
                    keys[i] = order.ended(i);
                    collect(readers[i]);
                }
            }
            // Leaves count..2 count - 1 stand for the tracks; node n plays its children 2n and
            // 2n + 1; losers[0] holds the overall winner.
            std::vector<Key> losers(count);
            const auto play = [&](auto&& self, std::size_t node) -> Key {
                if (node >= count) {
                    return keys[node - count];
                }
                const Key left = self(self, 2 * node);
                const Key right = self(self, 2 * node + 1);
                losers[node] = std::max(left, right);
                return std::min(left, right);
            };
            losers[0] = count > 1 ? play(play, 1) : keys[0];
            while (!order.isEnded(losers[0])) {
                const std::size_t i = order.track(losers[0]);
                TrackReader& reader = readers[i];
                const TrackMessage* message = reader.front();
                if (!writer.write(reader, *message, tempo)) {
                    return tooLarge(tracks[i]);
                }
                reader.pop();
                message = reader.front();
                Key winner = message != nullptr ? order.key(message->tick, i) : order.ended(i);
                if (message == nullptr) {
                    collect(reader);
                }
                for (std::size_t node = (i + count) / 2; node > 0; node /= 2) {
                    const Key loser = losers[node];
                    const bool lost = loser < winner;
                    losers[node] = lost ? winner : loser;
                    winner = lost ? loser : winner;
                }
                losers[0] = winner;
            }
            return std::nullopt;
        };
        // A delta time adds at most 0x0FFFFFFF and takes a byte at least, beside an event's byte
        // at least: no tick of the file can be larger than this.
        const std::uint64_t largestTick = std::uint64_t{0x0FFFFFFF} * (smf.size() / 2 + 1);
        unsigned trackBits = 1;
        while ((std::size_t{1} << trackBits) < readers.size()) {
            ++trackBits;
        }
        // The largest tick that packs stands for a track that has ended.
        const bool packs =
            limits_.packedMergeOrder && largestTick < (std::uint64_t{1} << (64 - trackBits)) - 1;
        if (auto failure = packs ? merge(PackedOrder{trackBits}) : merge(PairOrder{})) {
            return failure;
        }
    }
    if (sequence.messages_.empty() && firstTrackError) {
        // Nothing at all is playable: the damage is the answer.
        return firstTrackError;
    }
    const int trackCount = static_cast<int>(tracks.size());
    if (trackCount != sequence.declaredTrackCount_) {
        warnings.push_back({ParseError::Kind::BadHeader, base + 10,
                            "The MIDI header announces " +
                                std::to_string(sequence.declaredTrackCount_) +
                                " tracks, the file holds " + std::to_string(trackCount)});
    }
    sequence.trackCount_ = trackCount;
    if (format == 0 && trackCount > 1) {
        warnings.push_back({ParseError::Kind::BadHeader, base + 8,
                            "A format 0 MIDI file has one track; its " +
                                std::to_string(trackCount) + " tracks are played together"});
    }
    sequence.lengthMicros_ = tempo.microsAt(lastTick);
    if (sequence.lengthMicros_ >= MidiSequence::maxTimeMicros) {
        warnings.push_back({ParseError::Kind::BadTrack, base,
                            "The MIDI file lasts implausibly long; times past 6 days were cut "
                            "to 6 days"});
    }
    sequence.buildIndexes();
    return std::nullopt;
}

} // namespace quavero::midi
