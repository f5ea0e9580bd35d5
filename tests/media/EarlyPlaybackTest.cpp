// The playback the launcher begins before the windows exist: the player that opens the same file
// first takes it over as it plays, and every other Open drops it silently before its own.
#include "media/engine/EarlyPlayback.h"

#include "MediaTestSupport.h"
#include "base/FileNameBytes.h"
#include "media/wave/EarlyWaveStart.h"

#include <algorithm>
#include <functional>

using namespace mediatest;
using quavero::media::ManualClockOutput;

namespace {

// Adds to the manual player what an early start needs: a tone on disk and a start that goes round
// the player. By default the playback begins on the output that the player uses too, which the
// take-over depends on.
class EarlyPlaybackTest : public ManualPlayerFixture {
public:
    // The early playback is held outside the fixture, so one that a failed test left behind would
    // reach the next test. It is dropped before the base class takes its own things down.
    void TearDown() override {
        quavero::media::dropEarlyPlayback();
        ManualPlayerFixture::TearDown();
    }

    QString tone(const QString& name, std::int64_t milliseconds, double frequency = 440) {
        SineWave wave;
        // At 44100 frames a second, 1000 ms give 44100 frames and 100 ms give 4410.
        wave.frames = milliseconds * 44100 / 1000;
        wave.frequency = frequency;
        QString file = path(name);
        writeSineWave(file, wave);
        return file;
    }
    bool startEarly(const QString& file, const std::shared_ptr<ManualClockOutput>& on = nullptr) {
        return quavero::media::startWavePlaybackEarly(
            on ? on : output, quavero::base::encodeFileName(file).toStdString());
    }
};

// The lowest RMS over the 10 ms windows of a capture: a cut or a restart dips to near silence.
double quietestWindow(const std::vector<float>& samples) {
    // 441 frames are 10 ms at 44100 Hz, and the factor 2 counts both interleaved channels.
    // Stepping by whole windows keeps each one starting on a left sample.
    constexpr std::size_t window = 441 * 2;
    // The start value lies above the RMS of the tones used here. A capture shorter than one window
    // returns it unchanged, and a remainder at the end that fills no window is left out.
    double quietest = 1;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        const std::vector<float> part(samples.begin() + static_cast<std::ptrdiff_t>(start),
                                      samples.begin() +
                                          static_cast<std::ptrdiff_t>(start + window));
        quietest = std::min(quietest, rmsOf(part));
    }
    return quietest;
}

TEST_F(EarlyPlaybackTest, TheSameFileIsTakenOverPlayingAndGoesOnWithoutARestart) {
    const QString file = tone("a.wav", 1000);
    // The capture is switched on before the early start, so that it holds the sound on both sides
    // of the take-over without a gap.
    output->setCapture(ManualClockOutput::Capture::on);
    ASSERT_TRUE(startEarly(file));
    advance(300); // while the windows load
    openOrFail(file);
    // An ordinary Open leaves the player stopped at 0. After a take-over it is already playing at
    // the 300 ms that the clock has advanced.
    EXPECT_EQ(player->Mode(), mpPlaying);
    EXPECT_EQ(player->Length(), 1000);
    EXPECT_EQ(player->Position(), 300);

    // This Play must join the running playback: a restart would put the position back to 0.
    player->Play();
    EXPECT_EQ(player->Position(), 300);
    advance(400);
    EXPECT_EQ(player->Position(), 700);
    EXPECT_TRUE(notices.empty());
    // One unbroken tone (a sine of amplitude 0.5 has an RMS of 0.35) through the take-over.
    EXPECT_GT(quietestWindow(afterFrames(output->takeCapturedSamples(), fadeFrames())), 0.3);

    // 300 + 400 + 300 ms reach the end of the 1000 ms tone, and its notice comes as for an
    // ordinary Play.
    advance(300);
    EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    EXPECT_EQ(player->Mode(), mpStopped);
    EXPECT_EQ(player->Position(), 1000);
    // The Open has consumed the early playback, so nothing is left for another player to take.
    EXPECT_FALSE(quavero::media::takeEarlyPlayback().has_value());
}

TEST_F(EarlyPlaybackTest, AnEndBeforeTheTakeOverIsThePlaysNoticeAndNothingPlaysTwice) {
    const QString file = tone("short.wav", 100);
    ASSERT_TRUE(startEarly(file));
    // The 100 ms tone ends here, before a player exists that could give notice of it.
    advance(300);
    openOrFail(file);
    // Captured from after the Open, so any sound found below could only come from a second
    // playing.
    output->setCapture(ManualClockOutput::Capture::on);
    player->Play();
    EXPECT_TRUE(notices.empty()) << "delivered before the event loop ran";
    deliverNotices();
    EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    EXPECT_EQ(player->Mode(), mpStopped);
    // A second playing of the 100 ms would have ended by now and added another notice.
    advance(300);
    EXPECT_EQ(player->Position(), 100);
    EXPECT_LT(peakOf(output->takeCapturedSamples()), 0.001);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(EarlyPlaybackTest, AStopOrSeekAfterTheTakeOverLeavesTheNextPlayAnOrdinaryOne) {
    const std::vector<std::pair<const char*, std::function<void()>>> interruptions = {
        {"Stop", [&] { player->Stop(); }},
        {"seek", [&] { player->SetPosition(200); }},
    };
    const QString file = tone("a.wav", 1000);
    for (const auto& [what, interrupt] : interruptions) {
        // Each pass needs a new player, since one that has played before does not take an early
        // playback over. The handler has to be set again, as it belongs to the player.
        player->Close();
        player = std::make_unique<TMediaPlayer>(nullptr, output);
        player->OnNotify = [this] { notices.push_back(player->NotifyValue()); };
        notices.clear();
        ASSERT_TRUE(startEarly(file));
        advance(100);
        openOrFail(file);
        interrupt();
        EXPECT_EQ(player->Mode(), mpStopped) << what;
        // The position is read, not assumed, because the two interruptions leave different ones:
        // the seek goes to 200, Stop stays where the sound was. The next Play must go on from
        // there.
        const std::int64_t at = player->Position();
        player->Play();
        advance(100);
        EXPECT_EQ(player->Position(), at + 100) << what;
        EXPECT_EQ(player->Mode(), mpPlaying) << what;
        // More than what remains of the 1000 ms, so the end is reached. Exactly one notice shows
        // that neither the interruption nor the take-over added its own.
        advance(1000);
        EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful}) << what;
    }
}

// Each Open but the take-over drops the early playback before it opens its own file.
struct DropCase {
    const char* what;
    // Prepares the player, starts the early playback (on the output given back) and opens.
    std::function<std::shared_ptr<ManualClockOutput>(EarlyPlaybackTest&)> run;
    bool opens; // the player's own Open succeeds
};

TEST_F(EarlyPlaybackTest, EveryOtherOpenDropsTheEarlyPlaybackSilently) {
    const std::vector<DropCase> cases = {
        {"another file first",
         [](EarlyPlaybackTest& t) {
             EXPECT_TRUE(t.startEarly(t.tone("a.wav", 1000)));
             t.openFile(t.tone("b.wav", 1000, 1000));
             return t.output;
         },
         true},
        {"the same file on another output",
         [](EarlyPlaybackTest& t) {
             // The early sound runs on an output that the player does not use. It is returned so
             // that the silence is checked there.
             auto elsewhere = std::make_shared<ManualClockOutput>(44100);
             const QString file = t.tone("a.wav", 1000);
             EXPECT_TRUE(t.startEarly(file, elsewhere));
             t.openFile(file);
             return elsewhere;
         },
         true},
        {"the same file for a player that has played before",
         [](EarlyPlaybackTest& t) {
             // The player plays once and closes before the early start, so the file and the output
             // match and its earlier Play is what rules out the take-over.
             const QString file = t.tone("a.wav", 1000);
             t.openOrFail(file);
             t.player->Play();
             t.player->Close();
             EXPECT_TRUE(t.startEarly(file));
             t.openFile(file);
             return t.output;
         },
         true},
        {"an Open without a name",
         [](EarlyPlaybackTest& t) {
             EXPECT_TRUE(t.startEarly(t.tone("a.wav", 1000)));
             // The Open fails for want of a name, yet it must have dropped the early playback all
             // the same.
             EXPECT_NE(t.openFile(QString()), "");
             return t.output;
         },
         false},
    };
    for (const DropCase& dropCase : cases) {
        // Without a new player, the earlier cases would make each later one a player that has
        // played before, and the drop would prove nothing about its own cause.
        player = std::make_unique<TMediaPlayer>(nullptr, output);
        const std::shared_ptr<ManualClockOutput> early = dropCase.run(*this);
        EXPECT_FALSE(quavero::media::takeEarlyPlayback().has_value()) << dropCase.what;
        EXPECT_EQ(player->Mode(), dropCase.opens ? mpStopped : mpNotReady) << dropCase.what;
        EXPECT_EQ(player->Position(), 0) << dropCase.what;
        early->setCapture(ManualClockOutput::Capture::on);
        early->advanceMilliseconds(100);
        // The cut fades out, so the frames of the fade are left out and silence is expected from
        // there on.
        EXPECT_LT(peakOf(afterFrames(early->takeCapturedSamples(), fadeFrames())), 0.001)
            << dropCase.what << ": the early playback is still heard";
        player->Close();
    }
}

TEST_F(EarlyPlaybackTest, AWaveThatCannotBePlayedIsNotKeptAndItsOpenSaysWhy) {
    const QString broken = path("broken.wav");
    // "RIFF" and three of the four bytes of its size: the file ends inside its own header.
    writeBytes(broken, {'R', 'I', 'F', 'F', 0x24, 0, 0});
    for (const QString& file : {broken, path("missing.wav")}) {
        EXPECT_FALSE(startEarly(file)) << file.toStdString();
        EXPECT_FALSE(quavero::media::takeEarlyPlayback().has_value()) << file.toStdString();
    }
    // The failed early start reported nothing but false. The reason comes from the player's own
    // Open of the same file.
    EXPECT_NE(openFile(broken).find("— не файл WAV"), std::string::npos);
    EXPECT_NE(openFile(path("missing.wav")).find("missing.wav» не найден."), std::string::npos);
}

} // namespace
