/*
 * Builds RMID files in memory and checks which embedded bank RiffMidiBank::find() reports, where
 * it lies and which bank offset applies. The table covers SoundFont and DLS banks, files with
 * neither, and usable and unusable DBNK values. A second test cuts the file off inside the bank.
 * Expected positions are checked by comparing bytes with the bank that was put in.
 */
#include "media/midi/RiffMidiBank.h"

#include "fixtures/MidiFile.h"
#include "fixtures/RiffChunk.h"

#include <gtest/gtest.h>
#include <optional>

namespace quavero::midi::test {
namespace {

using namespace quavero::fixtures;
using Kind = RiffMidiBank::Kind;

// Builds the two-byte DBNK value, low byte first: 300 becomes 2C 01. The case of the wrong size
// builds its one-byte chunk directly instead.
Bytes bankOffsetChunk(int offset) {
    Bytes value;
    appendLittleEndian(value, static_cast<std::uint64_t>(offset), 2);
    return riffChunk("DBNK", value);
}

TEST(RiffMidiBank, FindsTheBankBesideTheDataWithItsBankOffset) {
    const Bytes smf =
        smfFile(0, 96, {MidiTrack().noteOn(0, 0, 60).noteOff(96, 0, 60).endOfTrack()});
    const Bytes soundFont = riffFile("sfbk", {riffList("INFO", {})});
    const Bytes dls = riffFile("DLS ", {riffChunk("colh", {0, 0, 0, 0})});
    // Standing first in its file, this chunk shifts everything after it by one byte if the reader
    // forgets the pad, and neither the bank nor its offset would be found.
    const Bytes odd = riffChunk("junk", {1, 2, 3}); // padded to even
    struct Case {
        const char* what;
        Bytes file;
        Kind kind;
        int bankOffset;
        bool problem;
    };
    const std::vector<Case> cases = {
        {"a plain RIFF MIDI file", rmidOf(smf), Kind::none, 0, false},
        {"a standard MIDI file", smf, Kind::none, 0, false},
        {"a SoundFont without an offset: one bank up",
         rmidFile({riffChunk("data", smf), soundFont}), Kind::soundFont, 1, false},
        {"a SoundFont with offset 0",
         rmidFile({riffChunk("data", smf), riffList("INFO", {bankOffsetChunk(0)}), soundFont}),
         Kind::soundFont, 0, false},
        {"a SoundFont with offset 2, before the data, after an odd chunk",
         rmidFile({odd, riffList("INFO", {riffChunk("INAM", {'x', 0}), bankOffsetChunk(2)}),
                   soundFont, riffChunk("data", smf)}),
         Kind::soundFont, 2, false},
        {"an offset beyond 127",
         rmidFile({riffChunk("data", smf), riffList("INFO", {bankOffsetChunk(300)}), soundFont}),
         Kind::soundFont, 1, true},
        {"an offset of the wrong size",
         rmidFile({riffChunk("data", smf), riffList("INFO", {riffChunk("DBNK", {1})}), soundFont}),
         Kind::soundFont, 1, true},
        {"a DLS bank ignores the offset",
         rmidFile({riffChunk("data", smf), riffList("INFO", {bankOffsetChunk(3)}), dls}), Kind::dls,
         0, false},
        {"a RIFF chunk of another kind", rmidFile({riffChunk("data", smf), riffFile("WAVE", {})}),
         Kind::none, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RiffMidiBank bank = RiffMidiBank::find(c.file);
        EXPECT_EQ(bank.kind, c.kind);
        // With no bank found, the offset, length and problem are left unchecked.
        if (c.kind == Kind::none) {
            continue;
        }
        EXPECT_EQ(bank.bankOffset, c.bankOffset);
        EXPECT_EQ(!bank.problem.empty(), c.problem) << bank.problem;
        // The expected bytes are the whole RIFF chunk, header included, so bank.offset must point
        // at its "RIFF" tag and not at its contents. The length is asserted first, so the
        // comparison covers exactly the range reported.
        const Bytes& expected = c.kind == Kind::soundFont ? soundFont : dls;
        ASSERT_EQ(bank.length, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                               c.file.begin() + static_cast<std::ptrdiff_t>(bank.offset)));
    }
}

TEST(RiffMidiBank, ABankCutShortIsFoundAsFarAsTheFileHoldsIt) {
    const Bytes smf = smfFile(0, 96, {MidiTrack().endOfTrack()});
    Bytes file =
        rmidFile({riffChunk("data", smf), riffFile("sfbk", {riffChunk("junk", Bytes(100))})});
    // The bank is the last chunk, so the cut leaves 40 of the 100 junk bytes while the size fields
    // still promise them all. The length reported must stop at the end of the file, or a caller
    // using it would read past the buffer.
    file.resize(file.size() - 60);
    const RiffMidiBank bank = RiffMidiBank::find(file);
    EXPECT_EQ(bank.kind, Kind::soundFont);
    EXPECT_EQ(bank.offset + bank.length, file.size());
}

} // namespace
} // namespace quavero::midi::test
