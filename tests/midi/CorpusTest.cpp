// The shared corpus of real test files: each one plays with the length an independent analyser
// measured, or is refused with a clear message; and the files that say what a player must do
// (in their own text events) are played that way.
#include "SequenceLookup.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace quavero::midi::test {
namespace {

const std::filesystem::path corpusDirectory =
    std::filesystem::path(QUAVERO_CORPUS_DIR) / "midi-jazz-soft";

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// File name -> length in ms from the manifest, or nullopt where the analyser read none.
std::map<std::string, std::optional<long>> manifestLengths() {
    std::map<std::string, std::optional<long>> lengths;
    std::ifstream manifest(corpusDirectory / "MANIFEST.txt");
    std::string line;
    while (std::getline(manifest, line)) {
        // A line counts only if it holds both the " | " after the file name and the words "our
        // length ", so headings and notes in the manifest are passed over. With no manifest at all
        // the loop never runs and the map stays empty, which the first test checks for.
        const auto bar = line.find(" | ");
        const auto marker = line.find("our length ");
        if (bar == std::string::npos || marker == std::string::npos) {
            continue;
        }
        // 11 is the length of "our length ", so reading starts at the number itself. "our length
        // 1500 ms" gives 1500; text that is not a number fails to read and is stored as nullopt,
        // so the file is still listed.
        std::istringstream value(line.substr(marker + 11));
        long milliseconds = 0;
        lengths[line.substr(0, bar)] =
            (value >> milliseconds) ? std::optional<long>(milliseconds) : std::nullopt;
    }
    return lengths;
}

class Corpus : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so a machine without the corpus reports
    // these tests as skipped, not failed.
    void SetUp() override {
        if (!std::filesystem::is_directory(corpusDirectory)) {
            GTEST_SKIP() << "The MIDI corpus is not there: " << corpusDirectory;
        }
    }
};

TEST_F(Corpus, EveryFilePlaysWithTheMeasuredLengthOrIsRefusedClearly) {
    const auto lengths = manifestLengths();
    ASSERT_FALSE(lengths.empty()) << "no lengths in the manifest";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpusDirectory)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        // The comparison is case-sensitive, so a name ending in ".MID" is not counted.
        if (extension != ".mid" && extension != ".rmi") {
            continue;
        }
        // Counted before parsing, refused files included, so that a directory with no MIDI files
        // fails at the end of the test.
        ++files;
        const auto result = MidiSequence::parse(readFile(entry.path()));
        const auto measured = lengths.find(name);
        // A file the manifest does not name and a file listed without a length both become
        // nullopt, and both must then be refused.
        const std::optional<long> expected =
            measured != lengths.end() ? measured->second : std::nullopt;
        if (const auto* error = std::get_if<ParseError>(&result)) {
            // The streamed text is evaluated only when the check fails, that is when expected has
            // a value, so *expected is valid there.
            EXPECT_FALSE(expected.has_value()) << name << " is refused (" << error->message
                                               << ") but lasts " << *expected << " ms";
            EXPECT_GT(error->message.size(), 10u) << name;
            continue;
        }
        const auto& sequence = std::get<MidiSequence>(result);
        // This has to be fatal because the next check reads *expected. It ends the whole test, so
        // files later in the directory are not looked at.
        ASSERT_TRUE(expected.has_value()) << name << " is played but the manifest has no length";
        // The manifest holds whole milliseconds, so a difference of up to 1 ms passes: 1500600
        // microseconds is 1500.6 ms and agrees with either 1500 or 1501.
        EXPECT_NEAR(static_cast<double>(sequence.lengthMicros()) / 1000.0,
                    static_cast<double>(*expected), 1.0)
            << name;
    }
    EXPECT_GT(files, 0);
}

TEST_F(Corpus, FilesThatMustSoundACMajorScaleDo) {
    const char* const files[] = {
        "test-c-major-scale.mid",
        "test-corrupt-file-extra-byte.mid",
        "test-corrupt-file-missing-byte.mid",
        "test-running-status-metaevent.mid",
        "test-running-status-sysex.mid",
        "test-non-midi-track.mid",
        "test-vlq-2-byte.mid",
        "test-vlq-3-byte.mid",
        "test-vlq-4-byte.mid",
        "test-illegal-message-all.mid",
        "test-illegal-message-f1-xx.mid",
        "test-illegal-message-f2-xx-xx.mid",
        "test-illegal-message-f3-xx.mid",
        "test-illegal-message-f4.mid",
        "test-illegal-message-f5.mid",
        "test-illegal-message-f6.mid",
        "test-illegal-message-f8.mid",
        "test-illegal-message-f9.mid",
        "test-illegal-message-fa.mid",
        "test-illegal-message-fb.mid",
        "test-illegal-message-fc.mid",
        "test-illegal-message-fd.mid",
        "test-illegal-message-fe.mid",
    };
    const std::vector<int> scale{60, 62, 64, 65, 67, 69, 71, 72};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const MidiSequence sequence = parsed(readFile(corpusDirectory / name));
        std::vector<int> keys;
        std::vector<std::int64_t> times;
        for (const TimedNote& note : noteOns(sequence)) {
            keys.push_back(note.key);
            times.push_back(note.timeMicros);
        }
        EXPECT_EQ(keys, scale);
        // One note every half second, the first at the start.
        for (std::size_t i = 0; i < times.size(); ++i) {
            // The fourth note, i = 3, must start at 1500000 microseconds. A file with no notes
            // would skip this loop, but the comparison with the scale has already failed it.
            EXPECT_EQ(times[i], static_cast<std::int64_t>(i) * 500000) << "note " << i;
        }
    }
}

TEST_F(Corpus, FormatTwoPlaysItsTracksOneAfterTheOther) {
    const MidiSequence together = parsed(readFile(corpusDirectory / "test-2-tracks-type-1.mid"));
    const MidiSequence inTurn = parsed(readFile(corpusDirectory / "test-2-tracks-type-2.mid"));
    const auto notesTogether = noteOns(together);
    const auto notesInTurn = noteOns(inTurn);
    ASSERT_EQ(notesTogether.size(), notesInTurn.size());
    // The sizes are equal by now, so this one check covers both lists before back() is called on
    // them.
    ASSERT_FALSE(notesInTurn.empty());
    EXPECT_EQ(notesTogether.back().timeMicros, 4000000);
    EXPECT_EQ(notesInTurn.back().timeMicros, 8500000);
}

TEST_F(Corpus, ProgramsAndDrumsAreFoundForPreloading) {
    const MidiSequence gm = parsed(readFile(corpusDirectory / "test-all-gm-sounds.mid"));
    // A set counts a program once however often it is used, so 128 means that many different
    // programs.
    std::set<int> programs;
    for (const ProgramUse& use : gm.programsUsed()) {
        programs.insert(use.program);
    }
    EXPECT_EQ(programs.size(), 128u);
    EXPECT_TRUE(parsed(readFile(corpusDirectory / "test-all-gm-percussion.mid")).drumChannelUsed());
}

TEST_F(Corpus, PitchBendRangeIsRestoredWhenSeekingIntoTheRpnTest) {
    const MidiSequence sequence =
        parsed(readFile(corpusDirectory / "test-rpn-00-00-pitch-bend-range.mid"));
    // Seeks to two seconds before the end, so the messages that set the range should lie behind
    // the seek point and can come back only through the chase.
    const std::size_t index = sequence.indexAtTime(sequence.lengthMicros() - 2000000);
    bool rangeRestored = false;
    std::uint8_t lastRegistered = 127;
    for (const MidiMessage& message : sequence.chaseMessages(index)) {
        // Masking with 0xF0 drops the channel, so 0xB3 is taken as a control change just like
        // 0xB0. Controller 100 picks the registered parameter that a later data entry changes.
        if ((message.status & 0xF0) == 0xB0 && message.data1 == 100) {
            lastRegistered = message.data2;
        }
        // Controller 6 is data entry, and it sets the bend range only while parameter 0 is
        // selected. The order therefore matters: a value chased before its selection is not
        // accepted, as lastRegistered starts at 127.
        if ((message.status & 0xF0) == 0xB0 && message.data1 == 6 && lastRegistered == 0) {
            rangeRestored = true;
        }
    }
    EXPECT_TRUE(rangeRestored);
}

} // namespace
} // namespace quavero::midi::test
