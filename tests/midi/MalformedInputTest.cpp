// Damaged and hostile input: every case gets a clear refusal or is played as far as it goes,
// and nothing crashes, hangs or reads outside the bytes.
#include "SequenceLookup.h"
#include "fixtures/MidiFile.h"
#include "fixtures/RiffChunk.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace quavero::midi::test {
namespace {

using namespace quavero::fixtures;

using Kind = ParseError::Kind;

// Chooses which alternative of the parse result a case expects: Refused a ParseError, Played a
// MidiSequence, perhaps with warnings. It also decides how kind and number are read.
enum class Outcome { Refused, Played };

struct MalformedCase {
    const char* name;
    Bytes bytes;
    Outcome outcome;
    // Refused: the error's kind. Played: the kind of a warning that must be among the warnings.
    std::optional<Kind> kind;
    // Refused: the error's byte offset. Played: how many messages were kept.
    std::size_t number;
    // Compared with the beginning of the error text, and only for refused cases; played ones do
    // not read it.
    const char* messageStart = "";
};

// One note, on at tick 0 and off 96 ticks later, without End of Track so that cases can add their
// own ending. It makes two messages, which is why so many played cases expect 2.
Bytes goodEvents() {
    MidiTrack track;
    track.noteOn(0, 0, 60).noteOff(96, 0, 60);
    return track.bytes();
}

Bytes goodTrack() {
    MidiTrack track;
    track.raw(goodEvents()).endOfTrack();
    return smfChunk("MTrk", track.bytes());
}

// The chunk length matches the bytes given, so the damage lies in the events alone. They begin at
// offset 22, after 14 bytes of file header and 8 of chunk header; an error at 23 therefore points
// to the second byte of the track.
Bytes fileWithTrack(const Bytes& trackBytes) {
    return concatenate({smfHeader(0, 1, 96), smfChunk("MTrk", trackBytes)});
}

// Each row damages one thing in an otherwise sound file, so that the expected kind and offset can
// have only that cause. The pieces shared by several rows are built first.
std::vector<MalformedCase> malformedCases() {
    const Bytes goodFile = concatenate({smfHeader(0, 1, 96), goodTrack()});
    // The length claims far more than the six bytes that follow, so a reader that adds it to an
    // offset or allocates by it would go wrong. The error is expected at byte 4, where the length
    // field starts.
    const Bytes headerWithHugeLength = smfChunkClaiming("MThd", 0x7FFFFFFF, {0, 0, 0, 1, 0, 96});
    Bytes cutAfterNote = goodEvents();
    // A delta time and a note-on status with no data bytes after them. The two messages before are
    // complete and must be kept.
    cutAfterNote.insert(cutAfterNote.end(), {0x00, 0x90});
    Bytes noteThenLongLength = goodEvents();
    // A text event whose length runs to five bytes: 0x81 four times, each with the continuation
    // bit set, then 0x01. A variable-length number in a MIDI file has at most four bytes, so this
    // is damage even though the value could be worked out.
    noteThenLongLength.insert(noteThenLongLength.end(),
                              {0x00, 0xFF, 0x01, 0x81, 0x81, 0x81, 0x81, 0x01});
    Bytes completeEvents = goodEvents();
    // With End of Track present, the events show where the track really ends even if the chunk
    // length is wrong. A claimed length of 4 covers just the note-on, yet both messages are
    // expected; the same claim over events without End of Track, followed by junk, keeps only 1.
    MidiTrack withEnd;
    withEnd.raw(goodEvents()).endOfTrack();
    MidiTrack zeroDivisionTrack;
    // The track itself is well formed, so only the division of 0 given to smfFile can cause the
    // refusal.
    zeroDivisionTrack.noteOn(0, 0, 60).endOfTrack();

    // Header offsets: length at 4, format at 8, track count at 10, division at 12, first chunk at
    // 14. Inside a RIFF file the MIDI data starts 20 bytes later, so a bad division is reported at
    // 12 + 20 = 32. A division with its top bit set is SMPTE time: 0xE928 has the high byte 0xE9,
    // or -23, for 23 frames a second, which is not a standard rate, while 0xE700 has the valid 25
    // frames but 0 ticks, so its error is at the low byte, 13.
    return {
        {"empty file", {}, Outcome::Refused, Kind::Empty, 0, "The file is empty"},
        {"text, not MIDI",
         {'n', 'o', 't', ' ', 'a', ' ', 'm', 'i', 'd', 'i', ' ', 'f', 'i', 'l', 'e'},
         Outcome::Refused,
         Kind::NotMidi,
         0,
         "This is not a MIDI file (no MThd header)"},
        {"header cut short", Bytes(goodFile.begin(), goodFile.begin() + 10), Outcome::Refused,
         Kind::Truncated, 10, "The MIDI header is cut short"},
        {"header length below 6", concatenate({smfChunk("MThd", {0, 0, 0, 1, 0}), goodTrack()}),
         Outcome::Refused, Kind::BadHeader, 4, "The MIDI header is damaged at byte 4"},
        {"header length past the end", headerWithHugeLength, Outcome::Refused, Kind::BadHeader, 4,
         "The MIDI header is damaged at byte 4"},
        {"format 3", concatenate({smfHeader(3, 1, 96), goodTrack()}), Outcome::Refused,
         Kind::BadHeader, 8, "The MIDI header is damaged at byte 8"},
        {"division 0", concatenate({smfHeader(0, 1, 0), goodTrack()}), Outcome::Refused,
         Kind::BadHeader, 12, "The MIDI header is damaged at byte 12"},
        {"SMPTE rate of 23 frames", concatenate({smfHeader(0, 1, 0xE928), goodTrack()}),
         Outcome::Refused, Kind::BadHeader, 12},
        {"SMPTE with 0 ticks a frame", concatenate({smfHeader(0, 1, 0xE700), goodTrack()}),
         Outcome::Refused, Kind::BadHeader, 13},
        {"zero tracks", smfHeader(1, 0, 96), Outcome::Refused, Kind::NoTracks, 14,
         "The MIDI file has no tracks"},
        {"file ends after the header", smfHeader(0, 1, 96), Outcome::Refused, Kind::Truncated, 14},
        {"only an alien chunk", concatenate({smfHeader(0, 1, 96), smfChunk("XFIH", {1, 2, 3})}),
         Outcome::Refused, Kind::NoTracks, 25},
        {"track cut in its first event",
         concatenate({smfHeader(0, 1, 96), smfChunkClaiming("MTrk", 10, {0x00, 0x90, 0x3C})}),
         Outcome::Refused, Kind::Truncated, 23, "Track 1 is cut short at byte 23"},
        {"track cut after a note",
         concatenate({smfHeader(0, 1, 96), smfChunkClaiming("MTrk", 100, cutAfterNote)}),
         Outcome::Played, Kind::Truncated, 2},
        {"track length past the end, events complete",
         concatenate({smfHeader(0, 1, 96), smfChunkClaiming("MTrk", 1000, withEnd.bytes())}),
         Outcome::Played, Kind::Truncated, 2},
        {"alien chunk length past the end",
         concatenate({goodFile, smfChunkClaiming("MTrk", 1000, {1, 2, 3})}),
         Outcome::Played,
         {},
         2},
        {"no End of Track", fileWithTrack(completeEvents), Outcome::Played, Kind::Truncated, 2},
        {"running status with no status", fileWithTrack({0x00, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00}),
         Outcome::Refused, Kind::BadTrack, 23, "Track 1 is damaged at byte 23"},
        {"SysEx length past the end", fileWithTrack({0x00, 0xF0, 0x81, 0x00, 0x01, 0x02, 0x03}),
         Outcome::Refused, Kind::Truncated, 23},
        {"meta length past the end", fileWithTrack({0x00, 0xFF, 0x01, 0x7F, 0x41, 0x41}),
         Outcome::Refused, Kind::Truncated, 23},
        {"delta time of 5 bytes", fileWithTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x64}),
         Outcome::Refused, Kind::BadTrack, 22},
        {"meta length of 5 bytes after a note", fileWithTrack(noteThenLongLength), Outcome::Played,
         Kind::BadTrack, 2},
        // The velocity 0x90 is read as 127; then 0x3C is a delta time and 0x64 a running-status
        // message cut off by the end.
        {"status byte where a data byte belongs",
         fileWithTrack({0x00, 0x90, 0x3C, 0x90, 0x3C, 0x64}), Outcome::Played, Kind::BadTrack, 1},
        {"track chunk shorter than its events",
         concatenate({smfHeader(0, 1, 96), smfChunkClaiming("MTrk", 4, withEnd.bytes())}),
         Outcome::Played, Kind::BadTrack, 2},
        {"track chunk longer than its events, swallowing the next track",
         concatenate(
             {smfHeader(1, 2, 96),
              smfChunkClaiming("MTrk", static_cast<std::uint32_t>(withEnd.bytes().size() + 6),
                               withEnd.bytes()),
              goodTrack()}),
         Outcome::Played, Kind::BadTrack, 4},
        {"track chunk shorter than its events, junk without End of Track after it",
         concatenate(
             {smfHeader(0, 1, 96), smfChunkClaiming("MTrk", 4, goodEvents()), Bytes{0x01, 0x02}}),
         Outcome::Played, Kind::Truncated, 1},
        {"damaged track before a good one",
         concatenate({smfHeader(1, 2, 96), smfChunk("MTrk", noteThenLongLength), goodTrack()}),
         Outcome::Played, Kind::BadTrack, 4},
        {"RIFF size too large",
         rmidFile({riffChunk("data", goodFile)}, 0x7FFFFFF0),
         Outcome::Played,
         {},
         2},
        {"RIFF size too small", rmidFile({riffChunk("data", goodFile)}, 4), Outcome::Played, {}, 2},
        {"RIFF data chunk longer than the file",
         concatenate({rmidFile({smfChunkClaiming("MTrk", 0, {})}),
                      Bytes{'d', 'a', 't', 'a', 0xFF, 0xFF, 0, 0}, goodFile}),
         Outcome::Played,
         {},
         2},
        {"RIFF of another kind", riffFile("WAVE", {}), Outcome::Refused, Kind::NotMidi, 8},
        {"RIFF MIDI without data", rmidFile({riffChunk("LIST", {'I', 'N', 'F', 'O'})}),
         Outcome::Refused, Kind::NotMidi, 12},
        {"RIFF cut in its header",
         {'R', 'I', 'F', 'F', 0x10, 0, 0},
         Outcome::Refused,
         Kind::Truncated,
         7},
        {"RIFF data that is not MIDI", rmidFile({riffChunk("data", {'h', 'e', 'l', 'l', 'o'})}),
         Outcome::Refused, Kind::NotMidi, 20},
        {"RIFF data with a damaged header",
         rmidFile({riffChunk("data", smfFile(0, 0, {zeroDivisionTrack}))}), Outcome::Refused,
         Kind::BadHeader, 32, "The MIDI header is damaged at byte 32"},
    };
}

TEST(MalformedInput, EachCaseIsRefusedClearlyOrPlayedAsFarAsItGoes) {
    for (const MalformedCase& c : malformedCases()) {
        SCOPED_TRACE(c.name);
        auto result = MidiSequence::parse(c.bytes);
        if (c.outcome == Outcome::Refused) {
            const auto* error = std::get_if<ParseError>(&result);
            // Fatal, since error is dereferenced next. It leaves the test, so the cases after a
            // wrongly accepted one do not run.
            ASSERT_NE(error, nullptr) << "was accepted";
            // Reading *c.kind needs a value, so a refused row must always name a kind; only played
            // rows may leave it out.
            EXPECT_EQ(error->kind, *c.kind) << error->message;
            EXPECT_EQ(error->byteOffset, c.number) << error->message;
            EXPECT_FALSE(error->message.empty());
            // rfind with position 0 can match only at the very start, which makes this a
            // starts-with test without searching the rest of the text.
            EXPECT_EQ(error->message.rfind(c.messageStart, 0), 0u) << error->message;
            continue;
        }
        const auto* sequence = std::get_if<MidiSequence>(&result);
        // The message is fetched only if the check fails, when the result does hold a ParseError,
        // so std::get does not throw.
        ASSERT_NE(sequence, nullptr) << std::get<ParseError>(result).message;
        EXPECT_EQ(sequence->messages().size(), c.number);
        // A played row without a kind makes no claim about warnings, neither that there are some
        // nor that there are none.
        if (c.kind) {
            const auto& warnings = sequence->warnings();
            EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                                    [&](const ParseError& w) { return w.kind == *c.kind; }))
                << "no warning of the expected kind among " << warnings.size();
        }
    }
}

// Values above 127 in data bytes are read as FluidSynth's player reads them: the bytes are
// consumed, values held at 127, and a message naming a key, controller or program beyond 127 is
// left out. The track goes on after each of them.
TEST(MalformedInput, DataBytesAbove127AreReadAsThePeersReadThem) {
    struct DataCase {
        const char* name;
        Bytes event;
        std::optional<MidiMessage> read; // none: left out
    };
    const std::vector<DataCase> cases = {
        {"note-on velocity 0xFF", {0x90, 0x3C, 0xFF}, MidiMessage{0, 0x90, 0x3C, 0x7F}},
        {"note-on velocity 0xC0", {0x91, 0x40, 0xC0}, MidiMessage{0, 0x91, 0x40, 0x7F}},
        {"note-off velocity 0x80", {0x80, 0x3C, 0x80}, MidiMessage{0, 0x80, 0x3C, 0x7F}},
        {"note-on key 0xC0", {0x90, 0xC0, 0x40}, std::nullopt},
        {"controller value 0xE4", {0xB0, 0x07, 0xE4}, MidiMessage{0, 0xB0, 0x07, 0x7F}},
        {"controller number 0x87", {0xB0, 0x87, 0x40}, std::nullopt},
        {"program 0x98", {0xC0, 0x98}, std::nullopt},
        {"channel pressure 0x90", {0xD3, 0x90}, MidiMessage{0, 0xD3, 0x7F, 0}},
        {"key pressure 0xFF", {0xA0, 0x3C, 0xFF}, MidiMessage{0, 0xA0, 0x3C, 0x7F}},
        {"pitch bend 0xFF 0xFF", {0xE0, 0xFF, 0xFF}, MidiMessage{0, 0xE0, 0x7F, 0x7F}},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.name);
        MidiTrack track;
        // The event under test sits between two good notes with a delta time of 0. If too few or
        // too many of its bytes were consumed, the note-off after it would be misread.
        track.noteOn(0, 0, 60).raw({0x00}).raw(c.event).noteOff(96, 0, 60).endOfTrack();
        const MidiSequence sequence = parsed(smfFile(0, 96, {track}));
        std::vector<MidiMessage> expected = {{0, 0x90, 60, 100}};
        if (c.read) {
            expected.push_back(*c.read);
        }
        // 96 ticks at division 96 are one quarter note, which lasts 500000 microseconds at the
        // default tempo of 120 beats a minute.
        expected.push_back({500000, 0x80, 60, 0});
        EXPECT_EQ(sequence.messages(), expected);
        // One warning even where two bytes are too high, as in the pitch bend case.
        ASSERT_EQ(sequence.warnings().size(), 1u);
        EXPECT_EQ(sequence.warnings()[0].kind, Kind::BadTrack);
        // Header and chunk header, the first note-on and the delta time come before the event.
        const auto firstHigh = std::find_if(c.event.begin() + 1, c.event.end(),
                                            [](std::uint8_t b) { return b > 0x7F; });
        // 22 is 14 + 8 and 5 is 4 + 1. For {0x90, 0x3C, 0xFF} the high byte is at index 2, so the
        // warning must point to 22 + 5 + 2 = 29. With two high bytes the first one is reported.
        EXPECT_EQ(sequence.warnings()[0].byteOffset,
                  22u + 5u + static_cast<std::size_t>(firstHigh - c.event.begin()));
    }
}

TEST(MalformedInput, LimitsRefuseTooManyBytesOrEventsAsTooLarge) {
    MidiTrack track;
    // Four note-ons and no note-offs give exactly four messages; End of Track is not counted, as
    // the last check shows.
    for (int i = 0; i < 4; ++i) {
        track.noteOn(0, 0, 60 + i);
    }
    track.endOfTrack();
    const Bytes file = smfFile(0, 96, {track});

    ParseLimits fewBytes;
    // One byte less than the file needs, so the refusal comes from the size and not from the
    // content.
    fewBytes.maxInputBytes = file.size() - 1;
    auto refused = MidiSequence::parse(file, fewBytes);
    ASSERT_TRUE(std::holds_alternative<ParseError>(refused));
    EXPECT_EQ(std::get<ParseError>(refused).kind, Kind::TooLarge);

    ParseLimits fewMessages;
    fewMessages.maxMessages = 3;
    refused = MidiSequence::parse(file, fewMessages);
    ASSERT_TRUE(std::holds_alternative<ParseError>(refused));
    EXPECT_EQ(std::get<ParseError>(refused).kind, Kind::TooLarge);

    // The same file passes with a limit equal to its message count, so the limit is the highest
    // number allowed: 3 refuses, 4 accepts.
    fewMessages.maxMessages = 4;
    EXPECT_EQ(parsed(file, fewMessages).messages().size(), 4u);
}

// Checks what the player relies on in anything the reader accepts.
void expectConsistent(const MidiSequence& sequence) {
    // Starting from 0 also rules out a negative time on the first message. The fatal checks below
    // return only from this helper, so the calling loop goes on to its next input.
    std::int64_t previous = 0;
    for (const MidiMessage& message : sequence.messages()) {
        ASSERT_GE(message.timeMicros, previous);
        ASSERT_LE(message.timeMicros, sequence.lengthMicros());
        previous = message.timeMicros;
        if (message.isSysex()) {
            ASSERT_FALSE(sequence.sysexPayload(message).empty());
        }
    }
    // Seeking to the middle must give the same messages by the default way as by replaying from
    // the start. An empty sequence gives index 0, so that edge is compared too.
    const std::size_t middle = sequence.messages().size() / 2;
    ASSERT_EQ(sequence.chaseMessages(middle),
              sequence.chaseMessages(middle, ChaseReplay::FromStart));
}

Bytes richFile() {
    MidiTrack conductor;
    // The second tempo comes at tick 200, while the first note of the other track is sounding (on
    // at tick 10, off at 329), so times depend on merging the tracks correctly.
    conductor.tempo(0, 400000).text(0, "title").tempo(200, 700000).endOfTrack(10);
    MidiTrack music;
    // Brings together the forms a damaged byte can upset. The event {62, 90} has no status byte
    // and relies on running status from the note-on before it. The second SysEx has no closing
    // 0xF7 and is continued by the escape, which ends with it. Controllers 101, 100 and 6 must
    // stay in this order to select the bend range and then set it.
    music.sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
        .controller(0, 0, 101, 0)
        .controller(0, 0, 100, 0)
        .controller(0, 0, 6, 12)
        .program(0, 0, 20)
        .noteOn(10, 0, 60)
        .event(10, {62, 90})
        .sysex(5, {0x41, 0x10})
        .escape(1, {0x42, 0xF7})
        .pitchBend(3, 0, 9000)
        .noteOff(300, 0, 60)
        .endOfTrack(5);
    return smfFile(1, 120, {conductor, music});
}

TEST(MalformedInput, EveryPrefixOfAFileIsHandled) {
    for (const Bytes& file : {richFile(), rmidFile({riffChunk("data", richFile())})}) {
        // Runs from the empty file up to and including the whole one, so a cut falls once at each
        // position, in the middle of lengths, tags and events alike.
        for (std::size_t size = 0; size <= file.size(); ++size) {
            SCOPED_TRACE(size);
            // The prefix is copied into a buffer of its own, so a read past its end leaves the
            // buffer instead of quietly finding the rest of the file.
            auto result = MidiSequence::parse(
                Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)));
            if (const auto* sequence = std::get_if<MidiSequence>(&result)) {
                expectConsistent(*sequence);
            } else {
                EXPECT_FALSE(std::get<ParseError>(result).message.empty());
            }
        }
    }
}

TEST(MalformedInput, EveryByteChangedToAnExtremeValueIsHandled) {
    const Bytes file = richFile();
    for (std::size_t position = 0; position < file.size(); ++position) {
        // Values at the edges of what a byte can mean: 0x7F is the highest data byte, 0x80 the
        // lowest with the top bit set, 0xF7 ends or continues a SysEx, and 0xFF starts a meta
        // event. The lengths and tags in the headers are overwritten as well.
        for (const std::uint8_t value : {0x00, 0x7F, 0x80, 0xF7, 0xFF}) {
            SCOPED_TRACE(std::to_string(position) + "=" + std::to_string(value));
            // A fresh copy each time keeps the damage to a single byte, so the trace of position
            // and value is enough to repeat a failure.
            Bytes damaged = file;
            damaged[position] = value;
            auto result = MidiSequence::parse(damaged);
            if (const auto* sequence = std::get_if<MidiSequence>(&result)) {
                expectConsistent(*sequence);
            } else {
                EXPECT_FALSE(std::get<ParseError>(result).message.empty());
            }
        }
    }
}

} // namespace
} // namespace quavero::midi::test
