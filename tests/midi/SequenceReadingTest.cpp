// Reading well-formed files: formats, timing, running status, meta and SysEx events, RMID.
#include "SequenceLookup.h"
#include "fixtures/MidiFile.h"
#include "fixtures/RiffChunk.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace quavero::midi::test {
namespace {

using namespace quavero::fixtures;

TEST(SequenceTiming, FormatZeroUsesTheDefaultTempoAndCountsEndOfTrackInTheLength) {
    MidiTrack track;
    // Deltas add up to ticks 0, 96, 96 and 144. At 96 ticks a quarter and the default 500000
    // microseconds a quarter, tick 144 is 750000.
    track.noteOn(0, 0, 60).noteOff(96, 0, 60).noteOn(0, 0, 62).noteOff(48, 0, 62).endOfTrack(240);
    const MidiSequence sequence = parsed(smfFile(0, 96, {track}));

    EXPECT_EQ(sequence.format(), 0);
    EXPECT_EQ(sequence.trackCount(), 1);
    EXPECT_EQ(sequence.timeDivision().kind, TimeDivision::Kind::TicksPerQuarterNote);
    EXPECT_EQ(sequence.timeDivision().ticksPerQuarterNote, 96);
    ASSERT_EQ(sequence.messages().size(), 4u);
    EXPECT_EQ(sequence.messages()[0].timeMicros, 0);
    EXPECT_EQ(sequence.messages()[1].timeMicros, 500000);
    EXPECT_EQ(sequence.messages()[2].timeMicros, 500000);
    EXPECT_EQ(sequence.messages()[3].timeMicros, 750000);
    // The End of Track comes 240 ticks (1.25 s) after the last note-off.
    EXPECT_EQ(sequence.lengthMicros(), 2000000);
    EXPECT_TRUE(sequence.warnings().empty());
}

TEST(SequenceTiming, FormatOneAppliesTempoOfTrackZeroToAllTracksAndMergesStably) {
    MidiTrack conductor;
    // The tempo and a note of the same track share tick 96, where the melody has events as well,
    // so this one tick tests both the tempo change and the merge order.
    conductor.tempo(96, 250000).noteOn(0, 1, 50).endOfTrack(0);
    MidiTrack melody;
    melody.noteOn(0, 0, 60)
        .noteOn(96, 0, 62)
        .controller(0, 0, 7, 90)
        .noteOn(96, 0, 64)
        .endOfTrack(96);
    const MidiSequence sequence = parsed(smfFile(1, 96, {conductor, melody}));

    const auto& messages = sequence.messages();
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0].timeMicros, 0);
    // At tick 96 track 0 comes before track 1; inside a track the file's order holds.
    EXPECT_EQ(messages[1].status, 0x91);
    EXPECT_EQ(messages[2].data1, 62);
    EXPECT_EQ(messages[3].status, 0xB0);
    // A new tempo counts only from its own tick onwards: the 96 ticks before it still last 500000
    // microseconds, whichever track the event is in.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(messages[static_cast<std::size_t>(i)].timeMicros, 500000);
    }
    // After the tempo change a quarter note lasts 250 ms.
    EXPECT_EQ(messages[4].timeMicros, 750000);
    // The melody ends at tick 288: 500000 for the first quarter and 250000 for each of the two
    // after it.
    EXPECT_EQ(sequence.lengthMicros(), 1000000);
}

TEST(SequenceTiming, TracksMergeByTickAndAtEqualTicksByTrackInEitherOrderOfComparison) {
    // Tracks whose events take turns at random, many at the same tick, with stretches of one
    // track between; 3, 16 and 300 tracks (the merge packs tick and track into one number,
    // with more bits for the track the more tracks there are). The expected order: by tick,
    // then track, then the track's own order.
    for (const int trackCount : {3, 16, 300}) {
        SCOPED_TRACE(trackCount);
        // A fixed seed per track count makes a failing run repeat exactly, as the standard fixes
        // the numbers mt19937 yields.
        std::mt19937 random(static_cast<unsigned>(trackCount));
        struct Event {
            std::uint32_t tick;
            int track;
            int index;
            std::uint8_t key;
        };
        std::vector<Event> events;
        std::vector<MidiTrack> tracks(static_cast<std::size_t>(trackCount));
        std::vector<std::uint32_t> lastTick(static_cast<std::size_t>(trackCount), 0);
        std::uint32_t tick = 0;
        for (int index = 0; index < 3000; ++index) {
            // Now and then one track keeps the turn for a while.
            const int track = index % 50 < 10 ? 0 : static_cast<int>(random() % trackCount);
            // The tick moves in at most one event of three, and then by 0 to 4, so long runs share
            // a tick and the order among tracks is put to the test.
            tick += random() % 3 == 0 ? static_cast<std::uint32_t>(random() % 5) : 0;
            const auto key = static_cast<std::uint8_t>(index % 128);
            auto& last = lastTick[static_cast<std::size_t>(track)];
            // A delta counts from the track's own previous event, not from the previous event
            // overall, hence one lastTick for each track.
            tracks[static_cast<std::size_t>(track)].noteOn(tick - last, track % 16, key, 1);
            last = tick;
            events.push_back({tick, track, index, key});
        }
        for (MidiTrack& track : tracks) {
            track.endOfTrack();
        }
        // Events were added in the order they were written, so a stable sort keeps each track's
        // own order among equal ticks. A plain sort could swap them and make the expectation
        // wrong.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
        });
        const Bytes file = smfFile(1, 96, tracks);
        ParseLimits pairs;
        // Turns off the packed number, so the same file also goes through the other way of
        // comparing and must give the same order.
        pairs.packedMergeOrder = false;
        for (const ParseLimits& limits : {ParseLimits{}, pairs}) {
            SCOPED_TRACE(limits.packedMergeOrder ? "packed" : "pairs");
            const MidiSequence sequence = parsed(file, limits);
            ASSERT_EQ(sequence.messages().size(), events.size());
            for (std::size_t i = 0; i < events.size(); ++i) {
                const MidiMessage& message = sequence.messages()[i];
                // The channel holds only the track number modulo 16, so with 300 tracks many share
                // a status. The key, which runs through 0 to 127 by event index, helps tell those
                // events apart.
                ASSERT_EQ(message.status, 0x90 | (events[i].track % 16)) << i;
                ASSERT_EQ(message.data1, events[i].key) << i;
            }
        }
    }
}

TEST(SequenceTiming, FormatTwoPlaysPatternsOneAfterAnotherWithTheirOwnTempoChanges) {
    MidiTrack first;
    // The pattern is 192 ticks long at 1 s a quarter: the note ends at 1 s, but End of Track holds
    // the next pattern back until 2 s.
    first.tempo(0, 1000000).noteOn(0, 0, 60).noteOff(96, 0, 60).endOfTrack(96);
    MidiTrack second;
    second.noteOn(0, 0, 62).tempo(48, 250000).noteOff(48, 0, 62).endOfTrack(0);
    const MidiSequence sequence = parsed(smfFile(2, 96, {first, second}));

    const std::vector<TimedNote> expected{{0, 60}, {2000000, 62}};
    EXPECT_EQ(noteOns(sequence), expected);
    // The second pattern starts where the first ended (2 s) at the tempo in force there, half
    // a quarter at 1 s, then half a quarter at 250 ms.
    ASSERT_EQ(sequence.messages().size(), 4u);
    EXPECT_EQ(sequence.messages()[3].timeMicros, 2625000);
    EXPECT_EQ(sequence.lengthMicros(), 2625000);
}

TEST(SequenceTiming, FormatZeroWithSeveralTracksPlaysThemTogether) {
    MidiTrack first;
    first.noteOn(0, 0, 60).noteOff(192, 0, 60).endOfTrack();
    MidiTrack second;
    second.noteOn(96, 1, 64).noteOff(96, 1, 64).endOfTrack();
    const MidiSequence sequence = parsed(smfFile(0, 96, {first, second}));

    // Key 64 at tick 96 of its own track sounds at 500000. Played one after another, as in format
    // 2, it would come at 1500000.
    const std::vector<TimedNote> expected{{0, 60}, {500000, 64}};
    EXPECT_EQ(noteOns(sequence), expected);
    EXPECT_EQ(sequence.lengthMicros(), 1000000);
}

// Time at a tick computed the slow, obvious way: the exact sum over every tick before it.
std::int64_t exactMicros(const std::vector<std::uint32_t>& tempoOfTick, std::size_t tick,
                         std::uint64_t ticksPerQuarter) {
    // Tempos are summed undivided, so no fraction is lost on the way. The sum passes 4.5 thousand
    // million over the 6000 ticks of the test below, more than 32 bits hold.
    std::uint64_t numerator = 0;
    for (std::size_t t = 0; t < tick; ++t) {
        numerator += tempoOfTick[t];
    }
    // Adding half the divisor rounds to the nearest microsecond. With 3 ticks a quarter, a sum of
    // 4555556 becomes 4555557 / 3 = 1518519, where plain division would give 1518518.
    return static_cast<std::int64_t>((numerator + ticksPerQuarter / 2) / ticksPerQuarter);
}

TEST(SequenceTiming, TempoChangesGiveExactTimesThatNeverDrift) {
    // Three ticks a quarter and tempos that do not divide by three: every tick ends on a
    // fraction of a microsecond. Rounding per event or per segment would drift by a third of a
    // microsecond each time and be milliseconds off by the end.
    const std::size_t ticks = 6000;
    std::vector<std::uint32_t> tempoOfTick(ticks);
    MidiTrack track;
    for (std::size_t tick = 0; tick < ticks; ++tick) {
        const std::uint32_t tempo = tick % 3 == 0 ? 1000000 : (tick % 3 == 1 ? 500001 : 777777);
        tempoOfTick[tick] = tempo;
        // Each tick gets a tempo and then one note at the same tick, so the index of a message is
        // also its tick. The tempo events themselves are not in messages().
        track.tempo(tick == 0 ? 0 : 1, tempo).noteOn(0, 0, 60, 1);
    }
    track.endOfTrack(1);
    const MidiSequence sequence = parsed(smfFile(0, 3, {track}));

    const auto& messages = sequence.messages();
    ASSERT_EQ(messages.size(), ticks);
    // Each exactMicros() call sums from the start, so checking every tick would cost far more. A
    // step of 7 is not a multiple of 3 and so still lands on all three tempos.
    for (std::size_t tick = 0; tick < ticks; tick += 7) {
        ASSERT_EQ(messages[tick].timeMicros, exactMicros(tempoOfTick, tick, 3)) << "tick " << tick;
    }
    EXPECT_EQ(sequence.lengthMicros(), exactMicros(tempoOfTick, ticks, 3));
}

TEST(SequenceTiming, SmpteDivisionGivesEveryTickTheSameTimeAndIgnoresTempo) {
    struct Case {
        std::uint16_t division;
        int framesPerSecond;
        int ticksPerFrame;
        std::uint32_t tick;
        std::int64_t expectedMicros;
    };
    // The high byte of the division is the negated frame rate and the low byte the ticks per
    // frame: 0xE7 is -25 and 0x28 is 40. The 29 in the last two rows stands for 30000/1001 frames
    // a second, so one frame is 33366.67 microseconds, rounded to 33367.
    const Case cases[] = {
        {0xE728, 25, 40, 1000, 1000000}, // 25 fps, 40 ticks a frame: a millisecond a tick
        {0xE801, 24, 1, 1, 41667},       // 1/24 s, rounded
        {0xE250, 30, 80, 2400, 1000000}, // 30 fps, 80 ticks a frame
        {0xE301, 29, 1, 3, 100100},      // 29.97 fps: 3 frames last 3 * 1001/30000 s
        {0xE301, 29, 1, 1, 33367},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.framesPerSecond);
        MidiTrack track;
        // This tempo is half the default, so a reader that applied tempo to SMPTE ticks would give
        // a wrong time in each row.
        track.tempo(0, 250000).noteOn(c.tick, 0, 60).endOfTrack();
        const MidiSequence sequence = parsed(smfFile(0, c.division, {track}));
        EXPECT_EQ(sequence.timeDivision().kind, TimeDivision::Kind::SmpteFrames);
        EXPECT_EQ(sequence.timeDivision().framesPerSecond, c.framesPerSecond);
        EXPECT_EQ(sequence.timeDivision().ticksPerFrame, c.ticksPerFrame);
        ASSERT_EQ(sequence.messages().size(), 1u);
        EXPECT_EQ(sequence.messages()[0].timeMicros, c.expectedMicros);
    }
}

TEST(SequenceTiming, LongestVariableLengthDeltaIsRead) {
    MidiTrack track;
    // The largest delta four bytes can hold, written FF FF FF 7F. Multiplied by the tempo it is
    // about 1.3e14, so the time has to be computed in 64 bits.
    track.noteOn(0x0FFFFFFF, 0, 60).endOfTrack();
    // 0x7FFF is the highest division in ticks per quarter; with the top bit set it would be read
    // as SMPTE.
    const MidiSequence sequence = parsed(smfFile(0, 0x7FFF, {track}));
    ASSERT_EQ(sequence.messages().size(), 1u);
    // 268435455 ticks of 500000/32767 microseconds.
    EXPECT_EQ(sequence.messages()[0].timeMicros, 4096124989);
}

TEST(SequenceEvents, RunningStatusContinuesAcrossMetaAndSysexEvents) {
    MidiTrack track;
    // The events starting with 62, 64 and 65 have no status byte and must take 0x90 from the first
    // note, past the text and the SysEx. After the program change the running status is 0xC3,
    // which takes a single data byte, so the lone 6 is a complete message.
    track.noteOn(0, 0, 60)
        .event(96, {62, 100})
        .text(0, "break")
        .event(96, {64, 100})
        .sysex(0, {0x7E, 0x7F, 0x06, 0x01, 0xF7})
        .event(96, {65, 100})
        .program(0, 3, 5)
        .event(0, {6})
        .endOfTrack();
    const MidiSequence sequence = parsed(smfFile(0, 96, {track}));

    const std::vector<TimedNote> expected{{0, 60}, {500000, 62}, {1000000, 64}, {1500000, 65}};
    EXPECT_EQ(noteOns(sequence), expected);
    const auto& messages = sequence.messages();
    // Four notes, the SysEx and two program changes; the text and End of Track are not kept as
    // messages.
    ASSERT_EQ(messages.size(), 7u);
    EXPECT_EQ(messages[3].status, 0xF0);
    EXPECT_EQ(messages[5].status, 0xC3);
    EXPECT_EQ(messages[5].data1, 5);
    EXPECT_EQ(messages[6].status, 0xC3);
    EXPECT_EQ(messages[6].data1, 6);
}

TEST(SequenceEvents, LongMetaAndSysexLengthsAreSkippedAndKeptExactly) {
    // Lengths above 127 need two bytes: 200 is written 81 48, and the 301 bytes of SysEx with its
    // F7 are written 82 2D.
    Bytes longText(200, 'x');
    Bytes longSysex(300);
    for (std::size_t i = 0; i < longSysex.size(); ++i) {
        // SysEx data bytes stay below 0x80, so the F7 added afterwards is the only end mark.
        longSysex[i] = static_cast<std::uint8_t>(i % 128);
    }
    Bytes written = longSysex;
    written.push_back(0xF7);
    MidiTrack track;
    track.meta(0, 0x01, longText).noteOn(0, 0, 60).sysex(10, written).noteOn(0, 0, 62).endOfTrack();
    const MidiSequence sequence = parsed(smfFile(0, 96, {track}));

    const auto& messages = sequence.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].data1, 60);
    ASSERT_EQ(messages[1].status, 0xF0);
    // The payload without F0 and without the closing F7.
    EXPECT_EQ(sysexPayload(sequence, messages[1]), longSysex);
    // This note is read correctly only if the reader resumed at the exact byte after the SysEx.
    EXPECT_EQ(messages[2].data1, 62);
}

TEST(SequenceEvents, SysexSentInPacketsBecomesOneMessageAtItsFirstPacket) {
    MidiTrack track;
    // The first packet has no closing F7, which leaves the message open. Each F7 event adds to it
    // until one ends in F7.
    track.sysex(0, {0x41, 0x10, 0x42})
        .escape(5, {0x12, 0x40, 0x00})
        .escape(5, {0x7F, 0x00, 0x41, 0xF7})
        .noteOn(0, 0, 60)
        .endOfTrack();
    const MidiSequence sequence = parsed(smfFile(0, 96, {track}));

    const auto& messages = sequence.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].status, 0xF0);
    // The last packet comes at tick 10, yet the joined message keeps the time of the first, so it
    // stands before the note.
    EXPECT_EQ(messages[0].timeMicros, 0);
    const Bytes expected{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};
    EXPECT_EQ(sysexPayload(sequence, messages[0]), expected);
    EXPECT_EQ(messages[1].data1, 60);
}

TEST(SequenceEvents, EscapedBytesAreReadAsTheMessagesTheyHold) {
    MidiTrack track;
    track
        .escape(0, {0x91, 60, 100, 62, 101})             // a note and a running-status note
        .escape(0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}) // a whole SysEx
        .escape(0, {0xF8, 0xFA})                         // real-time bytes, meaningless in a file
        .endOfTrack();
    const MidiSequence sequence = parsed(smfFile(0, 96, {track}));

    const auto& messages = sequence.messages();
    // Two notes and one SysEx; the two real-time bytes add nothing.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].status, 0x91);
    EXPECT_EQ(messages[1].status, 0x91);
    // The second note has no status byte inside the escape and takes the 0x91 before it.
    EXPECT_EQ(messages[1].data1, 62);
    EXPECT_EQ(messages[1].data2, 101);
    EXPECT_EQ(messages[2].status, 0xF0);
    EXPECT_EQ(sysexPayload(sequence, messages[2]), (Bytes{0x7E, 0x7F, 0x09, 0x01}));
}

TEST(SequenceEvents, SystemBytesThatDoNotBelongInAFileAreSkippedWithTheirData) {
    MidiTrack track;
    // Data bytes differ by status: F1 and F3 have one, F2 has two, the others none. A byte left
    // behind would be taken for the start of the next delta time and shift every later event.
    track.event(0, {0xF1, 0x7F})
        .noteOn(0, 0, 60)
        .event(0, {0xF2, 0x7F, 0x7F})
        .noteOn(96, 0, 62)
        .event(0, {0xF3, 0x01})
        .event(0, {0xF6})
        .event(0, {0xF8})
        .event(0, {0xFA})
        .event(0, {0xFE})
        .noteOn(96, 0, 64)
        .endOfTrack();
    const MidiSequence sequence = parsed(smfFile(0, 96, {track}));

    const std::vector<TimedNote> expected{{0, 60}, {500000, 62}, {1000000, 64}};
    EXPECT_EQ(noteOns(sequence), expected);
    EXPECT_EQ(sequence.messages().size(), 3u);
    // Seven stray events give a single warning, so a file full of them does not flood the list.
    ASSERT_EQ(sequence.warnings().size(), 1u);
    EXPECT_EQ(sequence.warnings()[0].kind, ParseError::Kind::BadTrack);
}

TEST(SequenceLength, IsTheLastEventOfAnyKindInAnyTrack) {
    MidiTrack shortTrack;
    shortTrack.noteOn(0, 0, 60).noteOff(96, 0, 60).endOfTrack();
    MidiTrack textLast;
    // The text comes at tick 384, four quarters or 2 s, long after the last note-off at tick 96 of
    // the other track.
    textLast.noteOn(0, 1, 60).text(384, "the end").endOfTrack(0);
    const MidiSequence sequence = parsed(smfFile(1, 96, {shortTrack, textLast}));
    EXPECT_EQ(sequence.lengthMicros(), 2000000);

    MidiTrack silent;
    // A track without messages still has a length: 960 ticks are ten quarters, 5 s.
    silent.endOfTrack(960);
    EXPECT_EQ(parsed(smfFile(0, 96, {silent})).lengthMicros(), 5000000);
}

TEST(SequenceChunks, UnknownChunksAreSkippedAndTheTracksPresentArePlayed) {
    MidiTrack first;
    first.noteOn(0, 0, 60).endOfTrack();
    MidiTrack second;
    second.noteOn(0, 1, 62).endOfTrack();
    // The header announces three tracks; two are there, with an alien chunk between them.
    const Bytes file =
        concatenate({smfHeader(1, 3, 96), smfChunk("MTrk", first.bytes()),
                     smfChunk("XFIH", Bytes(11, 0xAA)), smfChunk("MTrk", second.bytes())});
    // The alien chunk has an odd length of 11. Chunks of a standard MIDI file are not padded,
    // unlike those of RIFF, so the second track starts directly after it.
    const MidiSequence sequence = parsed(file);
    EXPECT_EQ(sequence.trackCount(), 2);
    EXPECT_EQ(sequence.declaredTrackCount(), 3);
    EXPECT_EQ(noteOns(sequence).size(), 2u);
    ASSERT_FALSE(sequence.warnings().empty());
    // A track count that does not match the header is reported as a warning, not refused; parsed()
    // would throw on a refusal.
    EXPECT_EQ(sequence.warnings().back().kind, ParseError::Kind::BadHeader);

    // More tracks than announced: all are played too.
    const Bytes more = concatenate(
        {smfHeader(1, 1, 96), smfChunk("MTrk", first.bytes()), smfChunk("MTrk", second.bytes())});
    EXPECT_EQ(noteOns(parsed(more)).size(), 2u);
}

TEST(SequenceChunks, HeaderLongerThanSixBytesHasItsExtraBytesSkipped) {
    MidiTrack track;
    track.noteOn(0, 0, 60).endOfTrack();
    const Bytes file = concatenate(
        {smfChunk("MThd", {0, 0, 0, 1, 0, 96, 0xAB, 0xCD}), smfChunk("MTrk", track.bytes())});
    EXPECT_EQ(noteOns(parsed(file)).size(), 1u);
}

TEST(SequenceRiff, RmidFileIsUnwrappedWhateverChunksSurroundItsData) {
    MidiTrack track;
    track.program(0, 0, 5).noteOn(0, 0, 60).noteOff(96, 0, 60).endOfTrack(96);
    const Bytes smf = smfFile(0, 96, {track});
    // The same bytes without a wrapper serve as the reference for each RMID variant below.
    const MidiSequence bare = parsed(smf);

    const Bytes list = riffChunk("LIST", {'I', 'N', 'F', 'O', 'x'}); // odd: padded
    const Bytes display = riffChunk("DISP", {1, 0, 0, 0, 'T', 'u', 'n', 'e'});
    const Bytes data = riffChunk("data", smf);
    // Without its pad byte the next chunk starts at an odd offset. A reader that skips the pad
    // blindly would miss the first letter of "data".
    Bytes unpadded = riffChunk("LIST", {'a', 'b', 'c'});
    unpadded.pop_back(); // a writer that forgot the pad byte
    // The second argument of rmidFile() replaces the RIFF size. Neither a size far beyond the file
    // nor one of 4, which covers no chunk at all, may keep the data from being found.
    const std::vector<std::pair<const char*, Bytes>> files{
        {"data only", rmidFile({data})},
        {"chunks before data", rmidFile({list, display, data})},
        {"chunk after data", rmidFile({data, list})},
        {"RIFF size too large", rmidFile({list, data}, 0xFFFFFF00)},
        {"RIFF size too small", rmidFile({list, data}, 4)},
        {"odd chunk without pad", rmidFile({unpadded, data})},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const MidiSequence sequence = parsed(bytes);
        EXPECT_EQ(sequence.messages(), bare.messages());
        EXPECT_EQ(sequence.lengthMicros(), bare.lengthMicros());
    }
}

TEST(SequenceSeek, IndexAtTimeFindsTheFirstMessageAtOrAfterTheTime) {
    MidiTrack track;
    track.noteOn(0, 0, 60).noteOn(96, 0, 62).noteOn(0, 0, 64).noteOn(96, 0, 65).endOfTrack();
    const MidiSequence sequence = parsed(smfFile(0, 96, {track}));
    // Messages at 0, 500000, 500000, 1000000 µs.
    const std::pair<std::int64_t, std::size_t> cases[] = {
        {-5, 0}, {0, 0}, {1, 1}, {500000, 1}, {500001, 3}, {1000000, 3}, {1000001, 4}};
    for (const auto& [time, index] : cases) {
        EXPECT_EQ(sequence.indexAtTime(time), index) << "at " << time;
    }
}

TEST(SequencePrograms, ListsEveryProgramWithItsBankAndSeesTheDrumChannel) {
    const auto file = [](int drumVelocity) {
        MidiTrack track;
        // Channel 3 selects program 7 twice under bank 0/0, which must give one entry, and once
        // more after controller 0 = 8, which gives a second. Channel 0 uses bank 121/1.
        track.controller(0, 0, 0, 121)
            .controller(0, 0, 32, 1)
            .program(0, 0, 40)
            .program(0, 3, 7)
            .program(10, 3, 7)
            .controller(0, 3, 0, 8)
            .program(0, 3, 7)
            .noteOn(0, 9, 36, drumVelocity)
            .endOfTrack();
        return smfFile(0, 96, {track});
    };
    // A note-on of velocity 0 is a note-off: the drums stay silent.
    const MidiSequence silentDrums = parsed(file(0));
    // Fields are bank MSB, bank LSB, program and channel. Entries are ordered by bank, not by
    // their place in the file: channel 0 comes first there but last here.
    const std::vector<ProgramUse> expected{{0, 0, 7, 3}, {8, 0, 7, 3}, {121, 1, 40, 0}};
    EXPECT_EQ(silentDrums.programsUsed(), expected);
    EXPECT_FALSE(silentDrums.drumChannelUsed());

    // Channel 9, counted from zero, is the drum channel. The same file with velocity 90 makes its
    // note sound, and that alone changes the answer.
    EXPECT_TRUE(parsed(file(90)).drumChannelUsed());
}

} // namespace
} // namespace quavero::midi::test
