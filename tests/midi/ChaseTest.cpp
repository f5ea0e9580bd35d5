// The state restored after a seek: what it holds, its order, and that the fast path through
// checkpoints gives what a replay from the start gives.
#include "ModelSynthesizer.h"
#include "SequenceLookup.h"
#include "fixtures/MidiFile.h"
#include "fixtures/RiffChunk.h"

#include <gtest/gtest.h>
#include <random>

namespace quavero::midi::test {
namespace {

using namespace quavero::fixtures;

// The three bytes of a message without its time or sysex payload, so that an expected chase can be
// written as a plain list and compared with ==.
struct Short {
    std::uint8_t status, data1, data2;
    friend bool operator==(const Short&, const Short&) = default;
};

// Found by GoogleTest when a comparison fails. The casts to int matter: a uint8_t would be printed
// as a character. The stream goes back to decimal so that later output is not left in hex.
std::ostream& operator<<(std::ostream& out, const Short& m) {
    return out << std::hex << int(m.status) << ' ' << int(m.data1) << ' ' << int(m.data2)
               << std::dec;
}

// Drops the time and any sysex payload. Tests that care about those look at the MidiMessage
// itself.
std::vector<Short> shortMessages(const std::vector<MidiMessage>& messages) {
    std::vector<Short> result;
    result.reserve(messages.size());
    for (const MidiMessage& m : messages) {
        result.push_back({m.status, m.data1, m.data2});
    }
    return result;
}

// The chase for the message after all those of the track (its last note-on, the target).
std::vector<MidiMessage> chaseBeforeLast(const MidiSequence& sequence) {
    // Needs at least one message, as size() - 1 would wrap on an empty sequence. The target itself
    // is not part of its chase.
    return sequence.chaseMessages(sequence.messages().size() - 1);
}

// A program change takes up the bank selected at that moment, so bank 1/2 must go out before
// program 5. The later bank select of 3 must follow the program: sent earlier, it would put
// program 5 in the wrong bank.
TEST(Chase, RestoresTheProgramWithItsBankAndABankSelectedAfterIt) {
    MidiTrack track;
    track.controller(0, 0, 0, 1)
        .controller(0, 0, 32, 2)
        .program(0, 0, 5)
        .noteOn(0, 0, 60)
        .controller(10, 0, 0, 3) // waits for the next program change
        .noteOn(10, 0, 62)
        .endOfTrack();
    const MidiSequence sequence = parsed(smfFile(0, 96, {track}));
    const std::vector<Short> expected{{0xB0, 0, 1}, {0xB0, 32, 2}, {0xC0, 5, 0}, {0xB0, 0, 3}};
    EXPECT_EQ(shortMessages(chaseBeforeLast(sequence)), expected);
}

// A controller set twice is sent once, at the place of its last setting: volume 100 is gone and 90
// comes after the mode messages. Controllers 120 and 123 only silence notes, so they are dropped.
// The bend 0x3000 splits into the 7-bit halves 0x00 and 0x60, low half first.
TEST(Chase, RestoresControllersModesPitchBendAndPressureButNoNoteOrSoundOff) {
    MidiTrack track;
    track.controller(0, 0, 7, 100)
        .controller(0, 0, 10, 30)
        .controller(0, 0, 64, 127)
        .noteOn(0, 0, 60)
        .controller(0, 0, 123, 0)
        .controller(0, 0, 120, 0)
        .controller(0, 0, 126, 1)
        .controller(0, 0, 124, 0)
        .controller(5, 0, 7, 90)
        .controller(0, 0, 121, 0)
        .controller(0, 0, 11, 80)
        .event(0, {0xA0, 60, 50}) // key pressure belongs to a note
        .pitchBend(0, 0, 0x3000)
        .channelPressure(0, 0, 50)
        .noteOn(7, 0, 64)
        .endOfTrack();
    const MidiSequence sequence = parsed(smfFile(0, 96, {track}));
    // In the order the file set them, so that the Reset All Controllers acts on what came before.
    const std::vector<Short> expected{{0xB0, 10, 30}, {0xB0, 64, 127}, {0xB0, 126, 1},
                                      {0xB0, 124, 0}, {0xB0, 7, 90},   {0xB0, 121, 0},
                                      {0xB0, 11, 80}, {0xE0, 0, 0x60}, {0xD0, 50, 0}};
    EXPECT_EQ(shortMessages(chaseBeforeLast(sequence)), expected);
}

// Each parameter is selected again before its data, since a data entry acts on whatever is
// selected at the time. RPN 0/1 got no data, so it appears only in the closing selection. There
// the NRPN numbers go first and the RPN numbers last, which leaves the RPN as the active one, as
// in the file.
TEST(Chase, RestoresParametersThatGotDataThenTheLastSelection) {
    MidiTrack track;
    track.controller(0, 2, 101, 0)
        .controller(0, 2, 100, 0)
        .controller(0, 2, 6, 12) // pitch bend range: an octave
        .controller(0, 2, 38, 0)
        .controller(0, 2, 99, 1)
        .controller(0, 2, 98, 8)
        .controller(0, 2, 6, 64)
        .controller(0, 2, 101, 0)
        .controller(0, 2, 100, 1) // fine tuning selected, never given data
        .noteOn(0, 2, 60)
        .endOfTrack();
    const MidiSequence sequence = parsed(smfFile(0, 96, {track}));
    const std::vector<Short> expected{
        {0xB2, 101, 0}, {0xB2, 100, 0}, {0xB2, 6, 12},  {0xB2, 38, 0},  // RPN 0/0
        {0xB2, 99, 1},  {0xB2, 98, 8},  {0xB2, 6, 64},                  // NRPN 1/8
        {0xB2, 99, 1},  {0xB2, 98, 8},  {0xB2, 101, 0}, {0xB2, 100, 1}, // the file's selection
    };
    EXPECT_EQ(shortMessages(chaseBeforeLast(sequence)), expected);
}

// All three data entries are dropped, each for a different reason. The selection of 0/0 is not
// restored either, because the Reset All Controllers after it cancels it; that reset is all that
// remains.
TEST(Chase, DataEntriesWithoutASelectedParameterGoNowhere) {
    MidiTrack track;
    track
        .controller(0, 0, 6, 5) // nothing selected yet
        .controller(0, 0, 101, 127)
        .controller(0, 0, 100, 127)
        .controller(0, 0, 6, 5) // the null parameter
        .controller(0, 0, 101, 0)
        .controller(0, 0, 100, 0)
        .controller(0, 0, 121, 0) // deselects
        .controller(0, 0, 6, 5)
        .noteOn(0, 0, 60)
        .endOfTrack();
    const MidiSequence sequence = parsed(smfFile(0, 96, {track}));
    EXPECT_EQ(shortMessages(chaseBeforeLast(sequence)), (std::vector<Short>{{0xB0, 121, 0}}));
}

// The steps are folded into an absolute value instead of being repeated. Coarse 2 with fine 0 is 2
// * 128 = 256; two increments and one decrement give 257, which is sent as coarse 2, fine 1.
TEST(Chase, DataIncrementStepsFromTheEnteredValue) {
    MidiTrack track;
    track.controller(0, 0, 101, 0)
        .controller(0, 0, 100, 0)
        .controller(0, 0, 6, 2)
        .controller(0, 0, 96, 0)
        .controller(0, 0, 96, 0)
        .controller(0, 0, 97, 0)
        .noteOn(0, 0, 60)
        .endOfTrack();
    const MidiSequence sequence = parsed(smfFile(0, 96, {track}));
    const std::vector<Short> expected{{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 2},
                                      {0xB0, 38, 1},  {0xB0, 101, 0}, {0xB0, 100, 0}};
    EXPECT_EQ(shortMessages(chaseBeforeLast(sequence)), expected);
}

// The reset wipes program 5 and the volume on the other channel, so neither is sent. What follows
// it stays, in file order: the drum part sysex, then program 7.
TEST(Chase, SendsEverySysexBeforeTheTargetAndForgetsWhatAResetUndid) {
    const Bytes gmOn{0x7E, 0x7F, 0x09, 0x01, 0xF7};
    const Bytes drumPart{0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x02, 0x0F, 0xF7};
    MidiTrack track;
    track.program(0, 0, 5)
        .controller(0, 1, 7, 20)
        .sysex(0, gmOn)
        .sysex(10, drumPart)
        .program(0, 1, 7)
        .noteOn(0, 1, 60)
        .sysex(10, {0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7}) // after the target: not sent
        .endOfTrack();
    const MidiSequence sequence = parsed(smfFile(0, 96, {track}));
    const std::size_t target = 5;
    // Guards the index written by hand above: if the messages were counted differently, the checks
    // below would be about another target.
    ASSERT_EQ(sequence.messages()[target].status, 0x91);

    const std::vector<MidiMessage> chase = sequence.chaseMessages(target);
    ASSERT_EQ(chase.size(), 3u);
    // The stored payload ends before the closing F7, hence the end() - 1 here and below.
    EXPECT_EQ(sysexPayload(sequence, chase[0]), Bytes(gmOn.begin(), gmOn.end() - 1));
    EXPECT_EQ(sysexPayload(sequence, chase[1]), Bytes(drumPart.begin(), drumPart.end() - 1));
    EXPECT_EQ((Short{chase[2].status, chase[2].data1, chase[2].data2}), (Short{0xC1, 7, 0}));
}

// The same master volume stands on both sides of the reset, so only its place decides: the first
// is dropped, the second kept. The reset itself must still be sent, ahead of what came after it.
TEST(Chase, LeavesOutTheSysexThatALaterResetUndid) {
    const Bytes masterVolume{0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7};
    const Bytes gsReset{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    MidiTrack track;
    track.sysex(0, masterVolume)
        .sysex(0, gsReset)
        .sysex(0, masterVolume)
        .noteOn(0, 0, 60)
        .endOfTrack();
    const MidiSequence sequence = parsed(smfFile(0, 96, {track}));
    const std::vector<MidiMessage> chase = chaseBeforeLast(sequence);
    ASSERT_EQ(chase.size(), 2u);
    EXPECT_EQ(sysexPayload(sequence, chase[0]), Bytes(gsReset.begin(), gsReset.end() - 1));
    EXPECT_EQ(sysexPayload(sequence, chase[1]),
              Bytes(masterVolume.begin(), masterVolume.end() - 1));
}

// At 96 ticks to the quarter and the default tempo of 500000 microseconds a quarter, the
// controller falls at 0.5 s, the note at 1 s and the end of the track at 1.5 s. The restored
// messages take the target's time, not their own.
TEST(Chase, EveryMessageCarriesTheTargetTime) {
    MidiTrack track;
    track.program(0, 0, 5).controller(96, 0, 7, 80).noteOn(96, 0, 60).endOfTrack(96);
    const MidiSequence sequence = parsed(smfFile(0, 96, {track}));

    // Nothing comes before the first message, so there is nothing to restore.
    EXPECT_TRUE(sequence.chaseMessages(0).empty());
    for (const MidiMessage& message : sequence.chaseMessages(2)) {
        EXPECT_EQ(message.timeMicros, 1000000);
    }
    // Past the last message: the state at the end, at the length.
    const std::vector<MidiMessage> atEnd = sequence.chaseMessages(99);
    // The program and the volume; the note is left out here too.
    ASSERT_EQ(atEnd.size(), 2u);
    for (const MidiMessage& message : atEnd) {
        EXPECT_EQ(message.timeMicros, 1500000);
    }
}

// A long file with everything the chase keeps, on few channels so that states collide.
Bytes generatedBusyFile(std::uint32_t seed, int eventsPerTrack) {
    // The standard fixes the sequence of mt19937, so a failure can be repeated with the same seed.
    std::mt19937 random(seed);
    // Gives 0 to below - 1; below must be positive. The slight bias of the remainder does not
    // matter here.
    const auto pick = [&](int below) {
        return static_cast<int>(random() % static_cast<unsigned>(below));
    };
    // Bank select, data entry, increment and decrement, parameter selection and the mode messages
    // are mixed with ordinary controllers, as these are the ones whose order matters.
    const int controllers[] = {0,  1,  6,   7,   10,  11,  32,  38,  64,  65,  96,  97,
                               98, 99, 100, 101, 120, 121, 122, 123, 124, 125, 126, 127};
    std::vector<MidiTrack> tracks(3);
    for (MidiTrack& track : tracks) {
        for (int event = 0; event < eventsPerTrack; ++event) {
            // Steps of 0 to 2 ticks put many events of the three tracks on the same tick.
            const std::uint32_t delta = static_cast<std::uint32_t>(pick(3));
            const int channel = pick(4);
            const int kind = pick(100);
            // The bounds are running percentages: 30 % notes, 40 % controllers, 10 % programs and
            // so on down to the last 2 %.
            if (kind < 30) {
                track.noteOn(delta, channel, 40 + pick(40), pick(128));
            } else if (kind < 70) {
                const int number = controllers[pick(std::size(controllers))];
                // A quarter of the values are 127 and the rest 0 to 3. With so few, the same
                // parameters are selected again and again, and the null parameter 127/127 turns up
                // as well.
                const int value = pick(4) == 0 ? 127 : pick(4);
                track.controller(delta, channel, number, value);
            } else if (kind < 80) {
                track.program(delta, channel, pick(128));
            } else if (kind < 87) {
                track.pitchBend(delta, channel, pick(0x4000));
            } else if (kind < 93) {
                track.channelPressure(delta, channel, pick(128));
            } else if (kind < 96) {
                track.event(delta, {static_cast<std::uint8_t>(0xA0 | channel), 60, 20});
            } else if (kind < 98) {
                // The random byte tells these sysexes apart, so a lost or swapped one can show.
                track.sysex(delta, {0x43, 0x10, static_cast<std::uint8_t>(pick(128)), 0xF7});
            } else if (pick(20) == 0) {
                // A reset is one event in a thousand on average (2 % of 1 in 20). More of them
                // would keep clearing the state before much had built up.
                track.sysex(delta, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
            } else {
                track.noteOff(delta, channel, 60);
            }
        }
        track.endOfTrack();
    }
    return smfFile(1, 96, tracks);
}

// The fixed indices cover both ends and the surroundings of 4096; count itself asks for the state
// after the last message. The file must hold more than 8192 messages for all of them to lie within
// it. The result is unsorted and may hold duplicates.
std::vector<std::size_t> interestingIndices(std::size_t count, std::uint32_t seed) {
    std::vector<std::size_t> indices{0, 1, 4095, 4096, 4097, 8192, count - 1, count};
    std::mt19937 random(seed);
    for (int i = 0; i < 150; ++i) {
        indices.push_back(random() % count);
    }
    return indices;
}

// Compares whole messages, times included, so the two ways must agree in order and content and not
// just in effect.
TEST(ChaseCheckpoints, GiveExactlyWhatAReplayFromTheStartGives) {
    const MidiSequence sequence = parsed(generatedBusyFile(7, 20000));
    ASSERT_GT(sequence.messages().size(), 50000u);
    for (const std::size_t index : interestingIndices(sequence.messages().size(), 11)) {
        ASSERT_EQ(sequence.chaseMessages(index),
                  sequence.chaseMessages(index, ChaseReplay::FromStart))
            << "at index " << index;
    }
}

TEST(ChaseCheckpoints, RebuildTheStateTheFileHadSetOnAModelSynthesizer) {
    const MidiSequence sequence = parsed(generatedBusyFile(3, 8000));
    const auto& messages = sequence.messages();
    std::vector<std::size_t> indices = interestingIndices(messages.size(), 5);
    // The model that follows the file can only move forward, so the indices must ascend.
    std::sort(indices.begin(), indices.end());

    // One model follows the file; at each index a fresh one gets the chase.
    ModelSynthesizer followsFile;
    // Both the number of messages sent so far and the index of the next one.
    std::size_t played = 0;
    for (const std::size_t index : indices) {
        // Stops short of the message at index, just as the chase does. A repeated index sends
        // nothing more, and index == count plays the whole file without reading past it.
        for (; played < index; ++played) {
            followsFile.send(messages[played], sequence.sysexPayload(messages[played]));
        }
        // Made anew for each index, so that nothing left from an earlier chase can hide a message
        // missing from this one.
        ModelSynthesizer afterSeek;
        for (const MidiMessage& message : sequence.chaseMessages(index)) {
            // Masks off the channel. A sysex becomes 0xF0 and passes the check below.
            const std::uint8_t type = message.status & 0xF0;
            ASSERT_TRUE(type != 0x80 && type != 0x90 && type != 0xA0) << "a note in the chase";
            afterSeek.send(message, sequence.sysexPayload(message));
        }
        // The chase sends far fewer messages than the file did; what counts is that both models
        // end in the same state.
        ASSERT_TRUE(afterSeek == followsFile) << "state differs at index " << index;
    }
}

} // namespace
} // namespace quavero::midi::test
