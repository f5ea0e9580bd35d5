/*
 * Plays MIDI files, mostly built byte by byte in the tests, and checks lengths, positions,
 * notices, refusals and the sound that comes out. Most tests drive a TMediaPlayer on a
 * ManualClockOutput, where advancing the clock renders the sound and delivers the notices, so
 * single milliseconds and samples can be compared; the last two use a NullAudioOutput and wait for
 * a notice. Where the player shows too little, tests ask its FluidSynth synthesizer or build a
 * MidiSource and a PlaybackDevice themselves. The SoundFont search and its setting reader are
 * shared state, which a test that changes them must reset before it can return.
 */
#include "MediaTestSupport.h"
#include "RealTimeAllocationHook.h"
#include "fixtures/DlsFile.h"
#include "fixtures/RiffChunk.h"
#include "fixtures/SoundFontFile.h"
#include "media/device/EMCIDeviceError.h"
#include "media/device/TMediaPlayer.h"
#include "media/engine/NullAudioOutput.h"
#include "media/engine/PlaybackDevice.h"
#include "media/engine/PlaybackSource.h"
#include "media/synth/MidiSource.h"
#include "media/synth/PeakLimiter.h"
#include "media/synth/SoundFontLibrary.h"
#include "media/synth/SoundFontLocator.h"
#include "media/synth/Synthesizer.h"
#include "media/synth/SynthesizerPool.h"

#include <QCoreApplication>
#include <QFile>
#include <cmath>
#include <filesystem>
#include <fluidsynth.h>
#include <fstream>
#include <map>
#include <regex>

using namespace mediatest;
using namespace quavero::fixtures;
using quavero::media::ManualClockOutput;

namespace {

// At 480 ticks a quarter (midiBytes' division) and 480000 µs a quarter, one tick is exactly one
// millisecond.
MidiTrack millisecondTrack() {
    // The track is left open: the caller appends its events, whose delta times now read as
    // milliseconds, and closes it with endOfTrack.
    return MidiTrack().tempo(0, 480000);
}

constexpr int rate = 44100;
std::int64_t frameOf(std::int64_t milliseconds) {
    // Integer division rounds down: 250 ms are frame 11025 exactly, 213 ms are 9393.3 and give
    // 9393.
    return milliseconds * rate / 1000;
}

// Adds MIDI fixtures, access to the synthesizer behind the player and a capture of the next
// stretch of sound. Tests built on it skip where no General MIDI SoundFont is installed.
class MidiDeviceTest : public ManualPlayerFixture {
public:
    void SetUp() override {
        // The base class sets up first, so that the player and the output exist even when the test
        // is then skipped.
        ManualPlayerFixture::SetUp();
        if (!soundFontAvailable()) {
            GTEST_SKIP() << "no General MIDI SoundFont installed (fluid-soundfont-gm)";
        }
    }
    QString midiFile(const QString& name, const std::vector<std::uint8_t>& bytes) {
        QString file = path(name);
        writeBytes(file, bytes);
        return file;
    }
    fluid_synth_t* synth() {
        // Null when the player's source is not a MidiSource. The pointer is only borrowed and is
        // fetched again after a seek, so that the checks look at the synthesizer then in use.
        auto* source =
            dynamic_cast<quavero::media::MidiSource*>(&player->playbackDevice()->source());
        return source ? source->synthesizer() : nullptr;
    }
    // Plays and returns the samples of the next `milliseconds`.
    std::vector<float> capture(std::int64_t milliseconds) {
        output->setCapture(ManualClockOutput::Capture::on);
        // Throws away what was captured before, so the samples returned begin at the present clock
        // time. The capture stays on afterwards, and advancing also delivers the notices that fall
        // due.
        output->takeCapturedSamples();
        advance(milliseconds);
        return output->takeCapturedSamples();
    }
};

// --- Lengths and containers ----------------------------------------------------------------------

TEST_F(MidiDeviceTest, LengthIsTheLastEventEndOfTrackIncluded) {
    // The note ends at 300 ms; the track ends (silently) at 1234 ms.
    MidiTrack track = millisecondTrack();
    // Delta times add up: the note-off comes at 300 ms and the End of Track 934 ms later, at 1234.
    track.noteOn(0, 0, 60, 100).noteOff(300, 0, 60).endOfTrack(934);
    openOrFail(midiFile("long-end.mid", midiBytes(track)));
    EXPECT_EQ(player->Length(), 1234);
    player->Play();
    // One millisecond short of the end nothing may have been reported yet; the single millisecond
    // after it brings the notice.
    advance(1233);
    EXPECT_TRUE(notices.empty()) << "the end came with the last note, not the End of Track";
    EXPECT_EQ(player->Position(), 1233);
    advance(1);
    EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    EXPECT_EQ(player->Position(), 1234);
}

// Plain MIDI data under .rmi and RIFF data under .mid must both open, as must names in capitals,
// with the same length and with sound.
TEST_F(MidiDeviceTest, TheContentDecidesNotTheName) {
    MidiTrack track = millisecondTrack();
    track.noteOn(0, 0, 60, 100).noteOff(200, 0, 60).endOfTrack(0);
    const std::vector<std::pair<QString, std::vector<std::uint8_t>>> cases = {
        {"smf.rmi", midiBytes(track)},           {"riff.mid", rmidOf(midiBytes(track))},
        {"riff.rmi", rmidOf(midiBytes(track))},  {"UPPER.MID", midiBytes(track)},
        {"Mixed.Rmi", rmidOf(midiBytes(track))},
    };
    for (const auto& [name, bytes] : cases) {
        notices.clear();
        openOrFail(midiFile(name, bytes));
        EXPECT_EQ(player->Length(), 200) << name.toStdString();
        // The comma operator runs Play before the capture. 250 ms go past the end at 200 ms, so
        // the notice is there as well when the sound is checked.
        const std::vector<float> sound = (player->Play(), capture(250));
        EXPECT_GT(peakOf(sound), 0.01) << name.toStdString() << " played no sound";
        EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful}) << name.toStdString();
    }
}

// --- Open errors ---------------------------------------------------------------------------------

Bytes withTrack(const Bytes& head, const Bytes& body) {
    // Writes the true length of the body into the track chunk; the overload with a third argument
    // lets the chunk claim another length than it has.
    return concatenate({head, smfChunk("MTrk", body)});
}
Bytes withTrack(const Bytes& head, const Bytes& body, std::uint32_t declaredLength) {
    return concatenate({head, smfChunkClaiming("MTrk", declaredLength, body)});
}

// What a damaged file must do: be refused as no MIDI file, or open and play to its end.
enum class Outcome { refused, plays };
struct MalformedCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Outcome outcome;
};

// The line is drawn at what can still be read: a wrong length around whole events is tolerated,
// data that cannot be parsed into events is refused.
TEST_F(MidiDeviceTest, MalformedFilesAreRefusedClearlyOrPlayWhatIsReadable) {
    // A delta time of 0 and the End of Track meta event, FF 2F with length 0: the smallest
    // complete track.
    const std::vector<std::uint8_t> endOfTrack = {0x00, 0xFF, 0x2F, 0x00};
    // Two cases claim more track bytes than there are. "truncated track" stops inside its first
    // note-on and is refused; "track length beyond the end" holds a whole note-on and, 0x60 = 96
    // ticks later, its note-off, and plays.
    const std::vector<MalformedCase> cases = {
        {"empty file", {}, Outcome::refused},
        {"text", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'i', 'd', 'i'}, Outcome::refused},
        {"truncated header", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, Outcome::refused},
        {"zero tracks", smfHeader(0, 0, 96), Outcome::refused},
        {"division 0", withTrack(smfHeader(0, 1, 0), endOfTrack), Outcome::refused},
        {"truncated track", withTrack(smfHeader(0, 1, 96), {0x00, 0x90, 0x3C}, 100),
         Outcome::refused},
        {"track length beyond the end",
         withTrack(smfHeader(0, 1, 96), {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00}, 100000),
         Outcome::plays},
        {"running status with no status",
         withTrack(smfHeader(0, 1, 96), {0x00, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}),
         Outcome::refused},
        {"SysEx length beyond the end",
         withTrack(smfHeader(0, 1, 96), {0x00, 0xF0, 0x7F, 0x01, 0x02}), Outcome::refused},
        {"meta length beyond the end",
         withTrack(smfHeader(0, 1, 96), {0x00, 0xFF, 0x01, 0x7F, 'a', 'b'}), Outcome::refused},
        {"variable-length number of five bytes",
         withTrack(smfHeader(0, 1, 96), {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40}),
         Outcome::refused},
        {"RIFF size that lies",
         [] {
             MidiTrack track;
             track.noteOn(0, 0, 60, 100).noteOff(96, 0, 60).endOfTrack(0);
             auto bytes = rmidOf(midiBytes(track, 96));
             // The RIFF size is little-endian in bytes 4 to 7, so this claims 0x7FFFFFFF bytes,
             // far beyond the end. The MIDI data inside is untouched.
             bytes[4] = bytes[5] = bytes[6] = 0xFF;
             bytes[7] = 0x7F;
             return bytes;
         }(),
         Outcome::plays},
        {"RIFF without a data chunk",
         {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'},
         Outcome::refused},
    };
    for (const MalformedCase& testCase : cases) {
        notices.clear();
        // The case's label becomes the file name, with hyphens for spaces, so each case has a file
        // of its own.
        const QString file =
            midiFile(QString::fromLatin1(testCase.what).replace(' ', '-') + ".mid", testCase.bytes);
        const std::string error = openFile(file);
        if (testCase.outcome == Outcome::refused) {
            // Being refused is not enough: the text must be the one for a file that is not MIDI,
            // and the player must be left with nothing open.
            EXPECT_NE(error.find("» — не файл MIDI"), std::string::npos)
                << testCase.what << ": \"" << error << "\"";
            EXPECT_EQ(player->Mode(), mpNotReady) << testCase.what;
        } else {
            ASSERT_EQ(error, "") << testCase.what;
            player->Play();
            // Ten milliseconds past the length, so the notice of the end must have come whatever
            // the length turned out to be.
            advance(player->Length() + 10);
            EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful}) << testCase.what;
        }
    }
}

// Three notes of a second each (C, E, G), in one track or, with splitAt, in two: the damage of
// each case is done to these bytes.
std::vector<std::uint8_t> threeNotes(std::uint8_t middleVelocity = 100, int format = 0) {
    MidiTrack first = millisecondTrack();
    first.noteOn(0, 0, 60, 100).noteOff(1000, 0, 60);
    // Written as raw bytes so that the velocity can be one that MIDI does not allow, such as 0xFF
    // with its high bit set.
    first.event(0, {0x90, 64, middleVelocity}).noteOff(1000, 0, 64);
    if (format == 1) {
        MidiTrack second;
        // The times of a second track start from 0 again, so the third note needs a delta of 2000
        // ms. It has no tempo of its own: in format 1 the tempo of the first track holds for both.
        second.event(2000, {0x91, 67, 100}).noteOff(1000, 1, 67).endOfTrack(0);
        return smfFile(1, 480, {first.endOfTrack(0), second});
    }
    first.noteOn(0, 0, 67, 100).noteOff(1000, 0, 67).endOfTrack(0);
    return midiBytes(first);
}

// The length field of the track chunk at `track` (from 0) changed by `change` bytes.
std::vector<std::uint8_t> withTrackLengthChanged(std::vector<std::uint8_t> bytes, int track,
                                                 int change) {
    // The first track chunk starts behind the header chunk: 4 bytes of name, 4 of length and 6 of
    // data.
    std::size_t at = 14;
    for (int skipped = 0;; ++skipped) {
        // The length follows the four letters of the chunk's name, highest byte first.
        const std::uint32_t length = std::uint32_t{bytes[at + 4]} << 24 |
                                     std::uint32_t{bytes[at + 5]} << 16 |
                                     std::uint32_t{bytes[at + 6]} << 8 | bytes[at + 7];
        if (skipped == track) {
            // Added as signed numbers, because the change may be negative, as in the case that
            // shortens a chunk by 20.
            const auto changed = static_cast<std::uint32_t>(static_cast<int>(length) + change);
            for (int i = 0; i < 4; ++i) {
                bytes[at + 4 + static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(changed >> (24 - 8 * i));
            }
            return bytes;
        }
        // On to the next chunk, past 8 bytes of name and length and the data. The loop has no
        // other end than the track asked for, so the file must contain it.
        at += 8 + length;
    }
}

// Damage that peers play through is played through here too: each fixture plays its three
// seconds, with sound in each of them.
TEST_F(MidiDeviceTest, ToleratedDamagePlaysForTheWholeLengthWithSound) {
    std::vector<std::uint8_t> highKey = threeNotes();
    // A note-on with the key 0xC0 on channel 2, among the first note's events.
    const std::vector<std::uint8_t> highKeyEvent = {0x00, 0x92, 0xC0, 0x40};
    // 14 bytes of file header, 8 of chunk header and 7 of the tempo event (delta, FF 51 03 and
    // three data bytes) lead to the place just before the first note-on. The new event's delta is
    // 0, so it shifts nothing in time.
    highKey.insert(highKey.begin() + 14 + 8 + 7, highKeyEvent.begin(), highKeyEvent.end());
    // The chunk has grown by the inserted bytes. Without this correction the case would test a
    // wrong track length as well.
    highKey = withTrackLengthChanged(highKey, 0, static_cast<int>(highKeyEvent.size()));
    std::vector<std::uint8_t> highVolume = threeNotes();
    // Controller 7, the channel volume, with the value 0xE4 = 228, where MIDI allows up to 127.
    const std::vector<std::uint8_t> volumeEvent = {0x00, 0xB0, 0x07, 0xE4};
    highVolume.insert(highVolume.begin() + 14 + 8 + 7, volumeEvent.begin(), volumeEvent.end());
    highVolume = withTrackLengthChanged(highVolume, 0, static_cast<int>(volumeEvent.size()));
    // A chunk shortened by 20 bytes ends before the third note, which must sound all the same. One
    // lengthened by 11 reaches over the 8-byte header of the second track and 3 bytes into its
    // events, yet that track must still be found.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"a note-on with the velocity 0xFF", threeNotes(0xFF)},
        {"a note-on with a key beyond 127", highKey},
        {"a controller value beyond 127", highVolume},
        {"a track chunk shorter than its events", withTrackLengthChanged(threeNotes(), 0, -20)},
        {"a track chunk longer than its events", withTrackLengthChanged(threeNotes(100, 1), 0, 11)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        notices.clear();
        const std::string error = openFile(midiFile("tolerated.mid", bytes));
        if (!error.empty()) {
            ADD_FAILURE() << error;
            // Goes on to the next case instead of ending the test, so that one run tells of all
            // the damage that is not tolerated.
            continue;
        }
        EXPECT_EQ(player->Length(), 3000);
        player->Play();
        for (int second = 0; second < 3; ++second) {
            // Measured second by second, because a length of 3000 alone would not show that a note
            // was lost.
            EXPECT_GT(rmsOf(capture(1000)), 0.003) << "second " << second << " is silent";
        }
        deliverNotices();
        EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    }
}

// With the search limited to the setting and the setting empty, no SoundFont can be found,
// although the fixture has made sure that one is installed.
TEST_F(MidiDeviceTest, WithoutASoundFontTheErrorNamesWhatToInstall) {
    quavero::media::setSoundFontSearch(quavero::media::SoundFontSearch::settingOnly);
    quavero::media::setSoundFontSettingReader([] { return std::string(); });
    MidiTrack track = millisecondTrack();
    track.endOfTrack(100);
    const std::string error = openFile(midiFile("nofont.mid", midiBytes(track)));
    // Reset before the checks, so that the following tests find the installed SoundFont again
    // whatever comes out here.
    quavero::media::setSoundFontSearch(quavero::media::SoundFontSearch::settingThenSystem);
    quavero::media::setSoundFontSettingReader(nullptr);
    EXPECT_NE(error.find("Не найден банк инструментов General MIDI (SoundFont), чтобы проиграть «"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("fluid-soundfont-gm"), std::string::npos) << error;
    EXPECT_EQ(player->Mode(), mpNotReady);
}

TEST_F(MidiDeviceTest, ASoundFontThatCannotBeLoadedIsSaidOnceItsLoadHasFailed) {
    const QString broken = path("broken.sf2");
    // A RIFF header that announces a SoundFont and holds nothing further: the file can be found,
    // but not loaded.
    writeBytes(broken, {'R', 'I', 'F', 'F', 4, 0, 0, 0, 's', 'f', 'b', 'k'});
    quavero::media::setSoundFontSearch(quavero::media::SoundFontSearch::settingOnly);
    // The reader refers to a local variable, so it must be taken out again before this test ends.
    quavero::media::setSoundFontSettingReader([&] { return broken.toStdString(); });
    MidiTrack track = millisecondTrack();
    track.noteOn(0, 0, 60, 100).noteOff(100, 0, 60).endOfTrack(0);
    const QString tune = midiFile("broken-font.mid", midiBytes(track));
    // The first Open does not wait for the load: unless the load has failed already, it opens,
    // and playing it is silent but keeps its timing.
    if (openFile(tune).empty()) {
        output->setCapture(ManualClockOutput::Capture::on);
        player->Play();
        // The tune is 100 ms long, so its end must be reported even though no instrument could
        // sound.
        advance(150);
        EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
        EXPECT_LT(peakOf(output->takeCapturedSamples()), 1e-6);
    }
    // Opened again once the load has failed, the same file must now be refused, with the SoundFont
    // as the reason.
    const std::string error = openFile(tune);
    quavero::media::setSoundFontSearch(quavero::media::SoundFontSearch::settingThenSystem);
    quavero::media::setSoundFontSettingReader(nullptr);
    EXPECT_NE(error.find("Не удалось загрузить SoundFont «"), std::string::npos) << error;
    EXPECT_NE(error.find("fluid-soundfont-gm"), std::string::npos) << error;
}

TEST_F(MidiDeviceTest, TheUsersSoundFontSettingIsUsed) {
    // Located before the search is narrowed, as this is the path that the setting will then name.
    const std::string system = quavero::media::locateSoundFont();
    // Gains an entry each time the reader is called. One entry at the end shows that the setting
    // was consulted, and once for the Open.
    std::vector<std::string> asked;
    quavero::media::setSoundFontSearch(quavero::media::SoundFontSearch::settingOnly);
    quavero::media::setSoundFontSettingReader([&] {
        asked.push_back(system);
        return system; // NOLINT(performance-no-automatic-move): a capture, which is never moved
    });
    MidiTrack track = millisecondTrack();
    track.endOfTrack(100);
    const std::string error = openFile(midiFile("userfont.mid", midiBytes(track)));
    quavero::media::setSoundFontSearch(quavero::media::SoundFontSearch::settingThenSystem);
    quavero::media::setSoundFontSettingReader(nullptr);
    EXPECT_EQ(error, "");
    EXPECT_EQ(asked.size(), 1u);
}

// --- Timing --------------------------------------------------------------------------------------

TEST_F(MidiDeviceTest, NotesSoundAtTheirOwnSample) {
    // FluidSynth starts voices at the start of its 64-frame blocks; the device hands every event
    // over before the first block that starts at or after it. So a note never sounds early and
    // at most a block late: when playing from the start, at the next multiple of 64 (its blocks
    // start there), and after a seek at the next block from the target on. The attack takes a
    // few frames to rise above the threshold.
    struct OnsetCase {
        std::int64_t milliseconds;
        std::int64_t seekFrom; // ms
    };
    const std::vector<OnsetCase> cases = {
        {640, 603},   // 28224 = 441 * 64
        {250, 213},   // 11025, between blocks
        {1000, 963},  // 44100
        {1000, 1000}, // a seek onto the note itself
    };
    for (const OnsetCase& testCase : cases) {
        MidiTrack track = millisecondTrack();
        track.noteOn(static_cast<std::uint32_t>(testCase.milliseconds), 0, 72, 127)
            .noteOff(200, 0, 72)
            .endOfTrack(0);
        openOrFail(midiFile("onset.mid", midiBytes(track)));
        const std::int64_t noteFrame = frameOf(testCase.milliseconds);
        player->Play();
        // 100 ms more than the time of the note, so that its attack lies inside the capture.
        const std::vector<float> sound = capture(testCase.milliseconds + 100);
        const std::int64_t onset = firstFrameAbove(sound, 1e-5f);
        // Rounds up to the next multiple of 64: the note at 250 ms is frame 11025 and may sound
        // from 11072 on, while 28224 is a multiple already and stays.
        const std::int64_t blockStart = (noteFrame + 63) / 64 * 64;
        EXPECT_GE(onset, blockStart) << testCase.milliseconds << " ms";
        EXPECT_LE(onset, blockStart + 16) << testCase.milliseconds << " ms";
        // Stopped first, so that the fade of the note still sounding is past when the seek
        // plays; the next file, too, then starts in silence.
        player->Stop();
        advance(10);
        player->SetPosition(testCase.seekFrom);
        player->Play();
        const std::vector<float> afterSeek =
            capture(testCase.milliseconds - testCase.seekFrom + 100);
        const std::int64_t from = frameOf(testCase.seekFrom);
        // The capture began at the seek target, so its frames are counted from there. Should
        // nothing sound, the -1 falls below the bound and fails the check.
        const std::int64_t seekOnset = firstFrameAbove(afterSeek, 1e-5f) + from;
        // Here the blocks are counted from the seek target. From 213 ms, frame 9393, the note at
        // 11025 is 1632 frames away, which rounds up to 1664 and gives 11057, not the 11072 of
        // playing from the start.
        const std::int64_t seekBlockStart = from + (noteFrame - from + 63) / 64 * 64;
        EXPECT_GE(seekOnset, seekBlockStart) << "after a seek to " << testCase.seekFrom << " ms";
        EXPECT_LE(seekOnset, seekBlockStart + 16)
            << "after a seek to " << testCase.seekFrom << " ms";
        player->Stop();
        advance(10);
    }
}

// Two renderings of the same events are compared: one through a MidiSource and a PlaybackDevice,
// the other by a synthesizer driven here by hand.
TEST_F(MidiDeviceTest, ARequestSoundsAsTheSynthesizerRenderedBlockByBlock) {
    // The source renders several blocks in one call of the synthesizer where no event lies
    // between them. What comes out must be, to the bit, FluidSynth rendered one block at a time
    // with every event handed over before the first block that starts at or after it: events a
    // few frames apart, inside one request of the clock, on and between block starts.
    struct Event {
        std::int64_t milliseconds;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Event> events = {
        {0, {0xC0, 0}},       {0, {0xC1, 48}},       {3, {0x90, 60, 100}},   {5, {0x91, 67, 90}},
        {7, {0xB0, 7, 80}},   {8, {0x90, 64, 110}},  {40, {0xE0, 0, 80}},    {41, {0x90, 72, 70}},
        {250, {0x80, 60, 0}}, {251, {0xB1, 10, 20}}, {640, {0x90, 62, 127}}, {641, {0x81, 67, 0}},
        {900, {0x80, 64, 0}}, {901, {0x80, 72, 0}},  {1200, {0x80, 62, 0}},
    };
    MidiTrack track = millisecondTrack();
    std::int64_t last = 0;
    for (const Event& event : events) {
        // The table gives times from the start, the file wants the distance from the event before:
        // 3 ms and 5 ms become deltas of 3 and 2.
        track.event(static_cast<std::uint32_t>(event.milliseconds - last),
                    Bytes(event.bytes.begin(), event.bytes.end()));
        last = event.milliseconds;
    }
    track.endOfTrack(300);
    const QString file = midiFile("blocks.mid", midiBytes(track));
    // 1500 ms are 66150 frames: the last event at 1200 ms and the 300 ms up to the End of Track.
    constexpr std::int64_t frames = 1500 * rate / 1000;

    auto clock = std::make_shared<ManualClockOutput>(rate, ManualClockOutput::Capture::on);
    // The limiter is bypassed because the reference below is the bare output of FluidSynth.
    auto source = quavero::media::MidiSource::open(
        *clock, std::filesystem::path(file.toStdString()), quavero::media::Limiting::bypassed);
    quavero::media::PlaybackDevice device(clock, source);
    device.play(1, quavero::media::AutoRewindMode::on);
    clock->advanceFrames(frames);
    const std::vector<float> played = clock->takeCapturedSamples();

    // The reference needs the same rate and the same SoundFont as the source, or the samples could
    // not be equal.
    const auto synthesizer = quavero::media::SynthesizerPool::instance().acquire(
        rate, quavero::media::SoundFontLibrary::instance()
                  .soundFont(quavero::media::locateSoundFont())
                  .get());
    // Waits until the SoundFont is there; rendering before that would make the reference silent.
    fluid_synth_t* synth = synthesizer->waitUntilLoaded();
    std::vector<float> expected(static_cast<std::size_t>(frames) * 2);
    std::size_t next = 0;
    for (std::int64_t block = 0; block * 64 < frames; ++block) {
        // The event at 3 ms is frame 132, so it is held back at block 2 (frame 128) and handed
        // over before block 3 (frame 192). Events that share a block go over in file order.
        while (next < events.size() && frameOf(events[next].milliseconds) <= block * 64) {
            const std::vector<std::uint8_t>& bytes = events[next++].bytes;
            const int channel = bytes[0] & 0x0F;
            switch (bytes[0] & 0xF0) {
            case 0x80:
                fluid_synth_noteoff(synth, channel, bytes[1]);
                break;
            case 0x90:
                fluid_synth_noteon(synth, channel, bytes[1], bytes[2]);
                break;
            case 0xB0:
                fluid_synth_cc(synth, channel, bytes[1], bytes[2]);
                break;
            case 0xC0:
                fluid_synth_program_change(synth, channel, bytes[1]);
                break;
            case 0xE0:
                // A pitch bend carries 14 bits, the lower seven first: 0 and 80 make 80 * 128 =
                // 10240.
                fluid_synth_pitch_bend(synth, channel, bytes[1] | (bytes[2] << 7));
                break;
            default:
                FAIL() << "the reference plays no status " << int{bytes[0]};
            }
        }
        // 66150 is no multiple of 64, so the last block has only 38 frames. A full one would write
        // beyond the buffer.
        const int count = static_cast<int>(std::min<std::int64_t>(64, frames - block * 64));
        // 64 stereo frames take 128 floats.
        float* at = expected.data() + block * 128;
        // Left samples go to offset 0 and right ones to offset 1, both in steps of 2, which gives
        // the interleaved order of the capture.
        fluid_synth_write_float(synth, count, at, 0, 2, at, 1, 2);
    }
    ASSERT_EQ(played.size(), expected.size());
    EXPECT_GT(rmsOf(played), 0.01) << "the fixture is silent";
    // Looks for the first unequal sample, so that a failure names one place instead of printing
    // both buffers. Halving the index turns samples into frames.
    std::size_t firstDifference = 0;
    while (firstDifference < played.size() &&
           played[firstDifference] == expected[firstDifference]) {
        ++firstDifference;
    }
    EXPECT_EQ(firstDifference, played.size()) << "first differs at frame " << firstDifference / 2;
}

// --- Level -------------------------------------------------------------------------------------

// The file played through a MidiSource of its own on a manual clock, the limiter acting or not.
std::vector<float> renderedThroughSource(const QString& file, quavero::media::Limiting limiting,
                                         std::int64_t milliseconds) {
    // The player offers no choice of limiting here, so the file is played by a source and a device
    // made for the call. The capture is on from the start and covers the first frame.
    auto clock = std::make_shared<ManualClockOutput>(rate, ManualClockOutput::Capture::on);
    auto source = quavero::media::MidiSource::open(
        *clock, std::filesystem::path(file.toStdString()), limiting);
    quavero::media::PlaybackDevice device(clock, source);
    device.play(1, quavero::media::AutoRewindMode::on);
    clock->advanceMilliseconds(milliseconds);
    return clock->takeCapturedSamples();
}

double largestMagnitude(const std::vector<float>& samples) {
    // Both channels count, because peakOf looks at one at a time and a peak may lie in either.
    return std::max(peakOf(samples, 0), peakOf(samples, 1));
}

// The two fixtures test the limiter from both sides: it must hold back what is too loud, and must
// leave alone what is not.
TEST_F(MidiDeviceTest, ALoudFileStaysBelowTheCeilingAndATypicalOnePassesUntouched) {
    // Every channel in fortissimo: chords of six notes at velocity 127, volume and expression
    // at their top, struck again every quarter of a second.
    MidiTrack loud = millisecondTrack();
    for (int beat = 0; beat < 8; ++beat) {
        for (int channel = 0; channel < 16; ++channel) {
            const auto status = static_cast<std::uint8_t>(channel);
            if (beat == 0) {
                loud.event(0, {static_cast<std::uint8_t>(0xB0 | status), 7, 127})
                    .event(0, {static_cast<std::uint8_t>(0xB0 | status), 11, 127})
                    .event(0, {static_cast<std::uint8_t>(0xC0 | status),
                               static_cast<std::uint8_t>(channel * 8)});
            }
            for (int key : {36, 43, 48, 55, 60, 64}) {
                // Six keys on 16 channels make 96 new notes a beat. No note-off is written, so
                // that the strokes can pile up. The shift by channel spreads the chords over
                // different keys.
                loud.noteOn(0, channel, key + (channel % 4) * 2, 127);
            }
        }
        // An empty text event makes no sound and serves to carry the delta: the next beat's
        // events, all with delta 0, then fall 250 ms later.
        loud.event(250, {0xFF, 0x01, 0x00}); // a quarter of a second later
    }
    loud.endOfTrack(0);
    // A modest arrangement: bass, chords and a melody at usual velocities.
    MidiTrack typical = millisecondTrack();
    typical.event(0, {0xC0, 33}).event(0, {0xC1, 0}).event(0, {0xC2, 73});
    for (int bar = 0; bar < 4; ++bar) {
        const int root = 48 + (bar % 2) * 5;
        // Two melody notes of 250 ms make each bar 500 ms long, with the bass and the chord held
        // under both. The root alternates between 48 and 53.
        typical.noteOn(0, 0, root - 12, 90)
            .noteOn(0, 1, root, 70)
            .noteOn(0, 1, root + 4, 70)
            .noteOn(0, 1, root + 7, 70)
            .noteOn(0, 2, root + 12, 85)
            .noteOff(250, 2, root + 12)
            .noteOn(0, 2, root + 16, 85)
            .noteOff(250, 2, root + 16)
            .noteOff(0, 0, root - 12)
            .noteOff(0, 1, root)
            .noteOff(0, 1, root + 4)
            .noteOff(0, 1, root + 7);
    }
    typical.endOfTrack(500);
    using quavero::media::Limiting;
    const QString loudFile = midiFile("loud.mid", midiBytes(loud));
    const QString typicalFile = midiFile("typical.mid", midiBytes(typical));

    const std::vector<float> loudUnlimited =
        renderedThroughSource(loudFile, Limiting::bypassed, 2500);
    // Without peaks above full scale in the unlimited sound, the check of the ceiling below would
    // prove nothing.
    ASSERT_GT(largestMagnitude(loudUnlimited), 1.0) << "the loud fixture is not loud enough";
    const std::vector<float> loudLimited = renderedThroughSource(loudFile, Limiting::on, 2500);
    EXPECT_LE(largestMagnitude(loudLimited), quavero::media::PeakLimiter::ceiling);
    // A limiter that simply muted the sound would keep below the ceiling too.
    EXPECT_GT(rmsOf(loudLimited), 0.1) << "limited to near silence";

    const std::vector<float> typicalUnlimited =
        renderedThroughSource(typicalFile, Limiting::bypassed, 3000);
    const std::vector<float> typicalLimited =
        renderedThroughSource(typicalFile, Limiting::on, 3000);
    EXPECT_GT(largestMagnitude(typicalLimited), 0.05);
    // Compared sample by sample: even a slight change of gain or a shift by one frame would fail.
    EXPECT_TRUE(typicalLimited == typicalUnlimited) << "the limiter changed a typical file";
}

// --- Banks inside RIFF MIDI files --------------------------------------------------------------

// The energy of the frequency in one channel, by a single DFT bin over whole periods.
double energyAt(const std::vector<float>& samples, double frequency) {
    const std::size_t frames = samples.size() / 2;
    // Whole periods are taken so that a tone does not leak into the other frequencies measured. Of
    // 26460 frames (600 ms), 1000 Hz uses all, in 600 periods; 261.63 Hz fits 156 periods and uses
    // 26295.
    const double cycles = std::floor(frequency * static_cast<double>(frames) / rate);
    const std::size_t length = static_cast<std::size_t>(cycles * rate / frequency);
    double real = 0;
    double imaginary = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double phase = 2 * M_PI * frequency * static_cast<double>(i) / rate;
        // Even indexes are the left channel, so only that one is measured.
        real += samples[2 * i] * std::cos(phase);
        imaginary += samples[2 * i] * std::sin(phase);
    }
    // Dividing by the length makes spans of slightly different size comparable. A capture too
    // short for one period gives 0.
    return length ? (real * real + imaginary * imaginary) / static_cast<double>(length) : 0;
}

Bytes bankOffsetInfo(int offset) {
    Bytes value;
    // The bank offset is stored as a 16-bit little-endian number in a DBNK chunk inside the INFO
    // list.
    appendLittleEndian(value, static_cast<std::uint64_t>(offset), 2);
    return riffList("INFO", {riffChunk("DBNK", value)});
}

// The instruments are told apart by pitch. The bank's sine and kit sound at 1000 and 2000 Hz on
// key 60, where a General MIDI piano sounds at about 262 Hz, so the frequency heard shows which
// preset answered.
TEST_F(MidiDeviceTest, ABankInsideARiffMidiFilePlaysAndTheGeneralMidiSetFillsIn) {
    using namespace quavero::fixtures;
    // The bank's melodic preset is a 1000 Hz sine, its drum kit a 2000 Hz one; both on every key,
    // at their own pitch on key 60.
    SoundFontDescription bank = singleSampleSoundFont(0, 0, sineSample(1000));
    bank.samples.push_back(sineSample(2000));
    bank.samples.back().name = "kit";
    // The instrument plays sample 1, the 2000 Hz one just added, and loops it so that it lasts as
    // long as the note.
    bank.instruments.push_back(
        {"kit", {{{{generator::sampleModes, 1}, {generator::sampleId, 1}}, {}}}});
    // Bank 128 is where a SoundFont keeps its drum kits; the kit points to instrument 1, the one
    // just added.
    bank.presets.push_back({"kit", 0, 128, {{{{generator::instrument, 1}}, {}}}});
    const Bytes soundFont = soundFontBytes(bank);
    DlsInstrument dlsSine;
    dlsSine.frames = sineSample(1000).frames;
    dlsSine.loopStart = sineSample(1000).loopStart;
    // DLS describes the loop by its start and length, the sample used here by its start and end.
    dlsSine.loopLength = sineSample(1000).loopEnd - sineSample(1000).loopStart;
    const Bytes dls = dlsBytes(dlsSine);
    SoundFontDescription compressedBank =
        singleSampleSoundFont(0, 0, vorbisSample(sineSample(1000)));
    compressedBank.versionMajor = 3;
    // A copy of the complete bank with a single wrong reference in its melodic preset, so the
    // chunks themselves stay well formed.
    SoundFontDescription broken = bank;
    broken.presets[0].zones[0].generators.back().amount = 9; // an instrument that does not exist

    // Key 60 for a second: on bank `bankSelect`, program `program`, or on the drum channel.
    auto tune = [](int bankSelect, int program, bool drums) {
        MidiTrack track = millisecondTrack();
        const int channel = drums ? 9 : 0;
        // Bank select comes before the program change, because the bank chosen takes effect with
        // the next program. Channel 9, counted from 0, is the drum channel.
        track.controller(0, channel, 0, bankSelect).program(0, channel, program);
        track.noteOn(0, channel, 60, 110).noteOff(1000, channel, 60).endOfTrack(0);
        return riffChunk("data", midiBytes(track));
    };
    enum class Heard { bankSine, bankKit, generalMidi };
    struct Case {
        const char* what;
        Bytes file;
        Heard heard;
        bool bankIgnored;
    };
    // The offset says at which bank number the bank's own bank 0 answers: 0 puts it in front of
    // General MIDI, 2 needs a bank select of 2. Undeclared, a SoundFont answers to bank 1, while
    // the DLS bank is heard on bank 0. Whatever the bank lacks falls to the General MIDI set.
    const std::vector<Case> cases = {
        {"offset 0: the bank's program 0",
         rmidFile({tune(0, 0, false), bankOffsetInfo(0), soundFont}), Heard::bankSine, false},
        {"the same MIDI data without the bank", rmidFile({tune(0, 0, false)}), Heard::generalMidi,
         false},
        {"no declared offset: the bank answers to bank 1", rmidFile({tune(1, 0, false), soundFont}),
         Heard::bankSine, false},
        {"no declared offset, bank 0: the General MIDI piano",
         rmidFile({tune(0, 0, false), soundFont}), Heard::generalMidi, false},
        {"offset 2 on bank 2", rmidFile({tune(2, 0, false), bankOffsetInfo(2), soundFont}),
         Heard::bankSine, false},
        {"the drum kit is not moved by the offset",
         rmidFile({tune(0, 0, true), bankOffsetInfo(2), soundFont}), Heard::bankKit, false},
        {"a program the bank lacks", rmidFile({tune(0, 40, false), bankOffsetInfo(0), soundFont}),
         Heard::generalMidi, false},
        {"a DLS bank", rmidFile({tune(0, 0, false), dls}), Heard::bankSine, false},
        {"an SF3 bank",
         rmidFile({tune(0, 0, false), bankOffsetInfo(0), soundFontBytes(compressedBank)}),
         Heard::bankSine, false},
        {"a damaged bank", rmidFile({tune(0, 0, false), bankOffsetInfo(0), soundFontBytes(broken)}),
         Heard::generalMidi, true},
        {"a bank cut short",
         rmidFile({tune(0, 0, false), bankOffsetInfo(0),
                   Bytes(soundFont.begin(), soundFont.begin() + 200)}),
         Heard::generalMidi, true},
        {"an impossible bank offset", rmidFile({tune(0, 0, false), bankOffsetInfo(200), soundFont}),
         Heard::generalMidi, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notices.clear();
        openOrFail(midiFile("bank.rmi", c.file));
        // A bank that cannot be used does not make the Open fail. The file opens and plays, and
        // Error alone tells that its bank was ignored.
        EXPECT_EQ(player->Error(), c.bankIgnored ? TMediaPlayer::errorEmbeddedBankIgnored : 0);
        player->Play();
        capture(100); // past the attack
        const std::vector<float> sound = capture(600);
        const double sine = energyAt(sound, 1000);
        const double kit = energyAt(sound, 2000);
        // Key 60 of the piano is 261.63 Hz; its octave is added because much of a piano's sound
        // lies in the overtones.
        const double piano = energyAt(sound, 261.63) + energyAt(sound, 523.25);
        ASSERT_GT(rmsOf(sound), 0.001) << "silent";
        // The expected source must outweigh the others a hundredfold. For General MIDI it is the
        // other way round: the bank's two tones together must stay under one hundredth of the
        // whole.
        switch (c.heard) {
        case Heard::bankSine:
            EXPECT_GT(sine, 100 * (piano + kit));
            break;
        case Heard::bankKit:
            EXPECT_GT(kit, 100 * (piano + sine));
            break;
        case Heard::generalMidi:
            EXPECT_LT(sine + kit, 0.01 * (piano + sine + kit));
            break;
        }
        // 100 + 600 + 500 ms go past the end of the tune at 1000 ms.
        advance(500);
        EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    }
}

TEST_F(MidiDeviceTest, ACompressedSoundFontPlaysThroughFluidSynthsOwnLoader) {
    // An SF3 file as its writers lay it out (Vorbis samples, the sample chunk unpadded): a user
    // may name one, or default-GM.sf2 may lead to one. A 660 Hz sine on every key.
    using namespace quavero::fixtures;
    SoundFontDescription compressed = singleSampleSoundFont(0, 0, vorbisSample(sineSample(660)));
    compressed.versionMajor = 3;
    MidiTrack track = millisecondTrack();
    track.noteOn(0, 0, 60, 110).noteOff(1000, 0, 60).endOfTrack(0);
    const QString tune = midiFile("compressed-font.mid", midiBytes(track));
    // The same bank is written twice, with the sample chunk as the encoder left it and with one
    // byte more, since a loader may be sensitive to that length.
    for (bool extraByte : {false, true}) {
        SCOPED_TRACE(extraByte ? "even sample chunk" : "sample chunk as encoded");
        // Each pass uses a file name of its own, so that it cannot be served by a SoundFont
        // already loaded for the other.
        const QString font = path(extraByte ? "even.sf3" : "encoded.sf3");
        writeBytes(font, soundFontBytes(compressed, extraByte));
        quavero::media::setSoundFontSearch(quavero::media::SoundFontSearch::settingOnly);
        quavero::media::setSoundFontSettingReader([&] { return font.toStdString(); });
        notices.clear();
        const std::string error = openFile(tune);
        // Reset before the assertion that may leave the test, as the reader refers to a variable
        // of this pass.
        quavero::media::setSoundFontSearch(quavero::media::SoundFontSearch::settingThenSystem);
        quavero::media::setSoundFontSettingReader(nullptr);
        ASSERT_EQ(error, "");
        player->Play();
        capture(100); // past the attack
        const std::vector<float> sound = capture(600);
        ASSERT_GT(rmsOf(sound), 0.001) << "silent";
        // Compared with 440 and 880 Hz, where a sine of 660 Hz has next to nothing: sound at the
        // wrong pitch would fail although it is loud enough.
        EXPECT_GT(energyAt(sound, 660), 100 * (energyAt(sound, 440) + energyAt(sound, 880)));
        advance(500);
        EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    }
}

// --- Seeking and the chase -----------------------------------------------------------------------

TEST_F(MidiDeviceTest, ASeekRestoresTheStateAndSoundsNoNoteStruckBeforeIt) {
    MidiTrack track = millisecondTrack();
    track
        .event(0, {0xC0, 40})           // violin
        .event(100, {0xB0, 7, 90})      // volume, at 100 ms
        .event(0, {0xB0, 10, 20})       // pan
        .event(100, {0xE0, 0x00, 0x60}) // pitch bend, at 200 ms
        .noteOn(100, 0, 60, 100)        // a long note 300..900 ms
        .noteOn(400, 0, 64, 100)        // struck at 700 ms
        .noteOff(200, 0, 60)            // 900 ms
        .noteOff(0, 0, 64)
        .event(100, {0xC0, 41})  // viola at 1000 ms
        .noteOn(100, 0, 67, 100) // 1100
        .noteOff(300, 0, 67)     // 1400
        .endOfTrack(100);        // 1500
    openOrFail(midiFile("chase.mid", midiBytes(track)));
    player->Play();
    advance(800); // both notes sounding
    // Goes backwards over the note struck at 700 ms, which must not linger, and lands inside the
    // long note that began at 300.
    player->SetPosition(500);
    EXPECT_EQ(player->Mode(), mpStopped);

    fluid_synth_t* synth = this->synth();
    ASSERT_NE(synth, nullptr);
    int soundFont = 0, bank = 0, program = 0, value = 0;
    ASSERT_EQ(fluid_synth_get_program(synth, 0, &soundFont, &bank, &program), FLUID_OK);
    // At 500 ms the violin of time 0 holds; the viola follows at 1000.
    EXPECT_EQ(program, 40);
    fluid_synth_get_cc(synth, 0, 7, &value);
    EXPECT_EQ(value, 90);
    fluid_synth_get_cc(synth, 0, 10, &value);
    EXPECT_EQ(value, 20);
    fluid_synth_get_pitch_bend(synth, 0, &value);
    // The bytes 0x00 and 0x60 make 0x60 * 128 = 0x3000, above the centre of 0x2000.
    EXPECT_EQ(value, 0x3000);
    EXPECT_EQ(fluid_synth_get_active_voice_count(synth), 0);

    // From 500 to 700 ms nothing was struck: silence, though the note of 300 ms is still held
    // in the file.
    player->Play();
    // The notes sounding at the seek fade out under its first frames.
    const std::vector<float> held = afterFrames(capture(190), fadeFrames());
    EXPECT_LT(peakOf(held), 1e-3) << "a note struck before the seek sounds after it";
    // The capture before ended at 690 ms, so these 100 ms contain the note at 700.
    const std::vector<float> struck = capture(100);
    EXPECT_GT(peakOf(struck), 0.01) << "the note struck at 700 ms is missing";

    // Every seek plays on with the state chased onto the synthesizer in use.
    player->SetPosition(1200);
    ASSERT_EQ(fluid_synth_get_program(this->synth(), 0, &soundFont, &bank, &program), FLUID_OK);
    // The change to program 41 at 1000 ms lies between the two positions and was not played, so it
    // must come from the chase.
    EXPECT_EQ(program, 41);
    player->SetPosition(0);
    fluid_synth_get_pitch_bend(this->synth(), 0, &value);
    // Nothing in the file sets the bend at 0, so a seek back must also undo state that later
    // events had left: the bend returns to its centre.
    EXPECT_EQ(value, 0x2000);
}

TEST_F(MidiDeviceTest, StopCutsTheSoundAtOnceWithNoHangingNote) {
    MidiTrack track = millisecondTrack();
    track.noteOn(0, 0, 60, 127)
        .noteOn(0, 1, 64, 127)
        .noteOff(2000, 0, 60)
        .noteOff(0, 1, 64)
        .endOfTrack(0);
    openOrFail(midiFile("stop.mid", midiBytes(track)));
    player->Play();
    EXPECT_GT(peakOf(capture(300)), 0.05);
    player->Stop();
    EXPECT_EQ(player->Position(), 300);
    // The voices are gone at once, so what is still heard after Stop is the fade and not a release
    // of the synthesizer.
    EXPECT_EQ(fluid_synth_get_active_voice_count(synth()), 0);
    // The fade of a few milliseconds, then nothing (below -60 dB).
    const std::vector<float> after = afterFrames(capture(50), fadeFrames());
    EXPECT_LT(peakOf(after), 1e-3);
    // Play again from 300 ms: the notes were struck before, so nothing sounds.
    player->Play();
    // In the file both notes are held until 2000 ms, but their note-ons lie before the position,
    // so playing on does not strike them again.
    EXPECT_LT(peakOf(capture(200)), 1e-3);
    EXPECT_EQ(player->Position(), 500);
}

TEST_F(MidiDeviceTest, TheEndComesAtTheLengthAndTheReleaseRingsOutEvenAfterClose) {
    MidiTrack track = millisecondTrack();
    // The note is released at 500 ms, exactly where the track ends, so its whole release falls
    // after the end.
    track.event(0, {0xC0, 48}).noteOn(0, 0, 60, 127).noteOff(500, 0, 60).endOfTrack(0);
    openOrFail(midiFile("tail.mid", midiBytes(track)));
    player->Play();
    advance(500);
    EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    EXPECT_EQ(player->Mode(), mpStopped);
    EXPECT_EQ(player->Position(), 500);
    // The position has stopped at the length, yet the output must go on sounding.
    const std::vector<float> tail = capture(50);
    EXPECT_GT(peakOf(tail), 1e-3) << "the release was cut at the end";
    // Closed (as when the next entry opens), the release rings on by itself, and ends within
    // its bound.
    player->Close();
    EXPECT_GT(peakOf(capture(50)), 1e-3) << "closing cut the release";
    // Passes the longest time that a tail may take, after which the output must have let go of it.
    capture(quavero::media::PlaybackSource::maximumTailMilliseconds);
    EXPECT_FALSE(output->ringing());
    EXPECT_LT(peakOf(capture(50)), 1e-6);
}

// --- The shared corpus ---------------------------------------------------------------------------

std::map<std::string, std::int64_t> manifestLengths(const std::string& folder) {
    std::map<std::string, std::int64_t> lengths;
    std::ifstream manifest(folder + "/MANIFEST.txt");
    // Reads rows such as "tune.mid | ... our length 1234 ms" into tune.mid = 1234. A name with a
    // space or a bar does not match. Without the manifest the map stays empty and no lengths are
    // compared.
    const std::regex row(R"(^([^ |]+\.mid) \|.*our length (\d+) ms)");
    std::string line;
    while (std::getline(manifest, line)) {
        std::smatch match;
        if (std::regex_search(line, match, row)) {
            lengths[match[1]] = std::stoll(match[2]);
        }
    }
    return lengths;
}

TEST_F(MidiDeviceTest, CorpusFilesPlayToTheEndOrAreRefusedClearly) {
    const std::string folder = corpusDirectory("midi-jazz-soft");
    if (folder.empty()) {
        GTEST_SKIP() << "the shared corpus (../shared/corpus/midi-jazz-soft) is absent";
    }
    const auto lengths = manifestLengths(folder);
    int played = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".mid") {
            continue;
        }
        const std::string name = entry.path().filename().string();
        notices.clear();
        const std::string error = openFile(QString::fromStdString(entry.path().string()));
        if (!error.empty()) {
            // A refusal is accepted if the text names the file and the manifest gives no length
            // for it; a file listed with a length has to play.
            EXPECT_NE(error.find(name), std::string::npos) << name << ": " << error;
            EXPECT_EQ(lengths.count(name), 0u)
                << name << " has a length in the manifest but was refused: " << error;
            continue;
        }
        const std::int64_t length = player->Length();
        if (lengths.count(name)) {
            // One millisecond of difference is allowed for rounding.
            EXPECT_NEAR(length, lengths.at(name), 1) << name;
        }
        // Long files: their start, then a seek to their last seconds, then on to the end.
        player->Play();
        constexpr std::int64_t piece = 3000;
        std::int64_t toPlay = length;
        // A file of 10000 ms plays its first 3000, jumps to 7000 and plays the rest. One of up to
        // 6000 ms plays through, as the two pieces would cover it anyway.
        if (length > 2 * piece) {
            advance(piece);
            player->SetPosition(length - piece);
            deliverNotices();
            // Notices from breaking off the first piece are cleared away, so that the one compared
            // below can only be that of the end.
            notices.clear();
            player->Play();
            toPlay = piece;
        }
        advance(toPlay + 5);
        EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful}) << name;
        EXPECT_EQ(player->Position(), length) << name;
        ++played;
    }
    // Keeps the test from passing on a corpus of which nearly everything was refused.
    EXPECT_GT(played, 50);
}

TEST_F(MidiDeviceTest, ASecondPlayerOnTheSameOutputTakesItOver) {
    MidiTrack track = millisecondTrack();
    track.noteOn(0, 0, 60, 100).noteOff(500, 0, 60).endOfTrack(0);
    const QString tune = midiFile("shared.mid", midiBytes(track));
    openOrFail(tune);
    player->Play();
    advance(100);
    // Shares the output with the fixture's player, which is 100 ms into the tune. Play on this one
    // takes the output away from it.
    TMediaPlayer second(nullptr, output);
    std::vector<TMPNotifyValues> secondNotices;
    second.OnNotify = [&] { secondNotices.push_back(second.NotifyValue()); };
    second.SetFileName(tune);
    second.Open();
    second.Play();
    // Long enough for the 500 ms tune of the second player. The first must not have reached its
    // end as well, so its one notice is the abort.
    advance(600);
    EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvAborted});
    EXPECT_EQ(player->Mode(), mpStopped);
    EXPECT_EQ(secondNotices, std::vector<TMPNotifyValues>{nvSuccessful});
    // The first one playing again is told at once that it has lost the output.
    player->Play();
    deliverNotices();
    // The second abort is added to the first: the second player still has the output, though its
    // tune is over.
    EXPECT_EQ(notices, (std::vector<TMPNotifyValues>{nvAborted, nvAborted}));
    EXPECT_EQ(player->Mode(), mpStopped);
}

} // namespace

namespace {

// The threaded path with the synthesizer: prepared on the render thread, played in real time.
TEST(MidiDeviceRealTimeTest, ANullOutputPlaysAMidiFileToTheEnd) {
    // A plain test without the fixture, so the skip is done here.
    if (!soundFontAvailable()) {
        GTEST_SKIP() << "no General MIDI SoundFont installed (fluid-soundfont-gm)";
    }
    QTemporaryDir folder;
    MidiTrack track = millisecondTrack();
    track.noteOn(0, 0, 60, 100).noteOff(250, 0, 60).endOfTrack(50);
    writeBytes(folder.filePath("rt.mid"), midiBytes(track));
    auto output = std::make_shared<quavero::media::NullAudioOutput>(48000);
    TMediaPlayer device(nullptr, output);
    std::vector<TMPNotifyValues> notices;
    device.OnNotify = [&] { notices.push_back(device.NotifyValue()); };
    device.SetFileName(folder.filePath("rt.mid"));
    device.Open();
    EXPECT_EQ(device.Length(), 300);
    device.Play();
    // Time really passes on this output, so the test waits for the notice instead of advancing a
    // clock.
    waitForNotice(notices);
    ASSERT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    // 250 ms of note and 50 ms up to the End of Track.
    EXPECT_EQ(device.Position(), 300);
    EXPECT_EQ(device.Mode(), mpStopped);
}

} // namespace

namespace {

// Running out of memory on the render thread, here in the chase of a seek and of a Play that
// has to set the state up anew, fails that seek or that Play only: the sound stops, the device
// says so, and it goes on working.
TEST(MidiDeviceRealTimeTest, RunningOutOfMemoryInAChaseFailsThatSeekOrPlayOnly) {
    if (!soundFontAvailable()) {
        GTEST_SKIP() << "no General MIDI SoundFont installed (fluid-soundfont-gm)";
    }
    QTemporaryDir folder;
    MidiTrack track = millisecondTrack();
    track.event(0, {0xC0, 40})
        .event(0, {0xB0, 7, 90})
        .noteOn(0, 0, 60, 100)
        .noteOff(400, 0, 60)
        .endOfTrack(100);
    writeBytes(folder.filePath("oom.mid"), midiBytes(track));
    auto output = std::make_shared<quavero::media::NullAudioOutput>(44100);
    TMediaPlayer device(nullptr, output);
    std::vector<TMPNotifyValues> notices;
    device.OnNotify = [&] { notices.push_back(device.NotifyValue()); };
    device.SetFileName(folder.filePath("oom.mid"));
    device.Open();
    device.SetPosition(200); // the SoundFont and the instruments are loaded by now
    ASSERT_EQ(device.Error(), 0);
    // The hook acts on the thread that calls it, so it is set from the render side. Waiting until
    // it is applied makes sure that the next request, not an earlier one, meets the failure.
    const auto failTheRenderThreadsNextAllocation = [&] {
        output->runOnRenderSide([] { quavero::testing::failNextAllocationOnThisThread(); },
                                quavero::media::AudioOutput::Wait::untilApplied);
    };

    failTheRenderThreadsNextAllocation();
    device.SetPosition(300);
    // The seek reports its failure directly, without a notice to wait for.
    EXPECT_EQ(device.Error(), TMediaPlayer::errorSeekFailed);
    EXPECT_EQ(device.Mode(), mpStopped);

    failTheRenderThreadsNextAllocation();
    // The failed seek has left the state unset, so this Play has to chase it first and meets the
    // second failure there. It reports through a notice.
    device.Play();
    waitForNotice(notices);
    EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvFailure});
    EXPECT_EQ(device.Error(), TMediaPlayer::errorPlaybackFailed);
    EXPECT_EQ(device.Mode(), mpStopped);

    notices.clear();
    // With no failure prepared, the same device plays to the end at 400 + 100 = 500 ms without
    // being opened again.
    device.Play();
    waitForNotice(notices);
    EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    EXPECT_EQ(device.Position(), 500);
}

} // namespace
