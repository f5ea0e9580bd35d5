/*
 * Builds the main window from different parameter lists and checks what it lists and opens,
 * whether it plays and when the program ends. One group gives the window the parameters alone; the
 * other first starts a wave on the same output and checks that the window takes it over or drops
 * it. Time moves only when a test advances the output, so positions are exact sums of those steps.
 * CloseAfterPlay and Application live outside the window, so a test that builds several windows
 * clears the termination flag between them.
 */
#include "PlayerFixture.h"
#include "base/FileNameBytes.h"
#include "media/engine/EarlyPlayback.h"
#include "media/engine/PlaybackDevice.h"
#include "media/wave/EarlyWaveStart.h"

#include <QUrl>

namespace {

using StartUp = PlayerFixture;

TEST_F(StartUp, WithoutParametersNothingIsOpened) {
    start();
    EXPECT_EQ(form->cmbFiles->count(), 0);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quavero"));
    EXPECT_EQ(form->MediaPlayer->Mode(), mpNotReady);
    EXPECT_TRUE(dialogs->errors().empty());
}

TEST_F(StartUp, FilesWithoutCloseOpenTheFirstStoppedAtZero) {
    const QString a = midi("a.mid", 1000);
    // The same path twice makes two entries; duplicates are not merged.
    start({a, a});
    EXPECT_EQ(form->cmbFiles->count(), 2);
    EXPECT_EQ(form->cmbFiles->currentIndex(), 0);
    EXPECT_EQ(form->MediaPlayer->Mode(), mpStopped);
    EXPECT_TRUE(stopped());
    EXPECT_FALSE(CloseAfterPlay);
    EXPECT_FALSE(form->Timer2->Enabled());
    // Time passes on the output but the position stays at 0, which shows that the file was opened
    // without being started.
    play(500);
    EXPECT_EQ(position(), 0);
}

TEST_F(StartUp, CloseAfterAFileStopsTheScanPlaysAndEndsTheProgramAfterTheList) {
    const QString a = midi("a.mid", 700);
    // b.mid follows the switch and is not listed, so the list ends with a.mid and its 700 ms are
    // enough to end the program.
    start({a, QStringLiteral("/close"), midi("b.mid", 700)});
    EXPECT_EQ(form->cmbFiles->count(), 1);
    EXPECT_TRUE(CloseAfterPlay);
    EXPECT_TRUE(playing());
    EXPECT_TRUE(form->Timer2->Enabled());
    EXPECT_EQ(form->MediaPlayer->Mode(), mpPlaying);
    play(700);
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(StartUp, CloseEndsTheProgramEvenWithTheLoopOn) {
    start();
    form->mnuOptRound->trigger();
    form->close(); // saves the loop option for the next start
    // Clears what closing the first window may have set, so that the checks below see only the
    // second window's doing.
    Application->clearTermination();
    start({midi("a.mid", 500), midi("b.mid", 500), QStringLiteral("/close")});
    ASSERT_TRUE(form->mnuOptRound->Checked());
    // The first 500 ms end a.mid and move on to index 1; the next 500 end the list, where the
    // switch wins over the loop.
    play(500);
    EXPECT_FALSE(Application->Terminated());
    EXPECT_EQ(form->cmbFiles->currentIndex(), 1);
    play(500);
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(StartUp, StopAndPlayAfterCloseKeepTheWindowOpenAtTheEnd) {
    start({midi("a.mid", 500), QStringLiteral("/close")});
    // No time has passed yet, so Play starts again from 0 and the 500 ms below reach the end.
    // Using the buttons cancels the ending of the program, not the playing.
    form->btnBarStop->click();
    form->btnBarPlay->click();
    play(500);
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(stopped());
}

TEST_F(StartUp, CloseFirstLeavesTheListEmptyAndTheOpeningOfTheEmptyPathFails) {
    start({QStringLiteral("/close"), midi("a.mid", 500)});
    EXPECT_EQ(form->cmbFiles->count(), 0);
    // An assertion that ends the test, since the next line reads element 0. The caption there has
    // nothing before the dash because the path is empty.
    ASSERT_EQ(dialogs->errors().size(), 1u);
    EXPECT_EQ(dialogs->errors()[0].caption, QStringLiteral(" - Quavero"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral(" - Quavero"));
    EXPECT_TRUE(CloseAfterPlay);
    EXPECT_FALSE(form->btnBarPlay->isEnabled());
    EXPECT_FALSE(form->Track->isEnabled());
}

TEST_F(StartUp, CloseSwitchIsCaseSensitiveAndExact) {
    start({QStringLiteral("/CLOSE"), QStringLiteral("-close"), QStringLiteral("/close ")});
    EXPECT_EQ(form->cmbFiles->count(), 3);
    // cmbFiles shows the last path component, so /CLOSE appears without its slash, while cmbPaths
    // keeps the whole parameter.
    EXPECT_EQ(name(0), QStringLiteral("CLOSE"));
    EXPECT_EQ(form->cmbPaths->itemText(1), QStringLiteral("-close"));
    EXPECT_FALSE(CloseAfterPlay);
}

TEST_F(StartUp, AFirstFileThatCannotBeOpenedIsReportedAndNothingPlays) {
    start({missing("gone.mid"), QStringLiteral("/close")});
    ASSERT_EQ(dialogs->errors().size(), 1u);
    EXPECT_EQ(dialogs->errors()[0].caption, QStringLiteral("gone.mid - Quavero"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("gone.mid - Quavero"));
    EXPECT_EQ(form->cmbFiles->currentIndex(), 0);
    EXPECT_TRUE(form->txtLabel->text().isEmpty());
    // The list's type is spelled out because the controls are of different classes and have only
    // the QWidget base in common.
    for (QWidget* control :
         std::initializer_list<QWidget*>{form->cmbFiles, form->Track, form->btnBarPlay,
                                         form->btnBarBack, form->btnBarFor, form->btnBarStop})
        EXPECT_FALSE(control->isEnabled());
    // The switch stays noted although the open failed; the idle Timer2 goes with nothing playing.
    EXPECT_TRUE(CloseAfterPlay);
    EXPECT_FALSE(form->Timer2->Enabled());
}

TEST_F(StartUp, FileUrisAreThePathsTheyNameAndNeverTheSwitch) {
    const QString a = midi("my song.mid", 500);
    const QString uri = QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded);
    // Makes sure the URI really holds an escape; otherwise the path comparison below would not
    // show any decoding.
    ASSERT_TRUE(uri.contains(QStringLiteral("%20")));
    start({uri, QStringLiteral("file:///close")});
    ASSERT_EQ(form->cmbPaths->count(), 2);
    EXPECT_EQ(form->cmbPaths->itemText(0), a);
    EXPECT_EQ(name(0), QStringLiteral("my song.mid"));
    EXPECT_EQ(form->cmbPaths->itemText(1), QStringLiteral("/close"));
    EXPECT_FALSE(CloseAfterPlay);
    EXPECT_TRUE(stopped());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("my song.mid - Quavero"));
}

TEST_F(StartUp, EmptyParametersAreSkipped) {
    start({QString(), QString()});
    EXPECT_EQ(form->cmbFiles->count(), 0);
    // Unlike /close in first place, skipped parameters do not lead to an attempt to open the empty
    // path.
    EXPECT_TRUE(dialogs->errors().empty());
}

// The launcher starts a wave the command line plays first before the window exists; the window
// shows it as its own, or drops it where it opens something else.
class EarlyStart : public PlayerFixture {
protected:
    // The early playback is kept outside the fixture, so one that no window took would otherwise
    // still be there for the next test.
    void TearDown() override {
        quavero::media::dropEarlyPlayback();
        PlayerFixture::TearDown();
    }
    // The launcher's start, on the window's output; returns the source it plays.
    const quavero::media::PlaybackSource* startEarly(const QString& file) {
        if (!quavero::media::startWavePlaybackEarly(
                output, quavero::base::encodeFileName(file).toStdString()))
            return nullptr;
        // Taking the playback out is the way to reach its source, and it has to be put back for
        // the window to find. The address is read before the move and serves only to recognise the
        // source later.
        std::optional<quavero::media::EarlyPlayback> early = quavero::media::takeEarlyPlayback();
        const quavero::media::PlaybackSource* source = &early->device->source();
        quavero::media::keepEarlyPlayback(std::move(*early));
        return source;
    }
};

TEST_F(EarlyStart, TheWindowShowsTheRunningWaveAsItsOwnAndPlaysItOnce) {
    const QString a = wave("a.wav", 1000);
    const quavero::media::PlaybackSource* early = startEarly(a);
    ASSERT_NE(early, nullptr);
    // Only the clock moves here; play() would also deliver posted events, and the window does not
    // exist yet.
    output->advanceMilliseconds(200); // while the window is built
    start({a, QStringLiteral("/close")});
    ASSERT_NE(form->MediaPlayer->playbackDevice(), nullptr);
    EXPECT_EQ(&form->MediaPlayer->playbackDevice()->source(), early);
    EXPECT_TRUE(dialogs->errors().empty());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("a.wav - Quavero"));
    EXPECT_EQ(form->txtLabel->text(), shown(1000));
    EXPECT_TRUE(playing());
    // The 200 ms from before the window count, so the wave was not started afresh. With 300 and
    // then 500 more it reaches its 1000 ms and the program ends.
    EXPECT_EQ(position(), 200);
    play(300);
    // Called by hand because the fixture delivers posted events only and leaves the window's
    // timers to the tests.
    form->Timer2Timer();
    EXPECT_EQ(form->txtLabelPos->text(), shown(500));
    EXPECT_EQ(form->Track->Position(), 500);
    play(500);
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(EarlyStart, AnotherFirstFileOrAFailedOpenDropsTheEarlyWave) {
    struct Case {
        const char* what;
        QString early;
        QStringList parameters;
        int errors;
    };
    const QString a = wave("a.wav", 1000);
    const std::vector<Case> cases = {
        {"another wave first", a, {wave("b.wav", 1000), QStringLiteral("/close")}, 0},
        {"a MIDI file first", a, {midi("c.mid", 1000), QStringLiteral("/close")}, 0},
        {"a first file that is missing", a, {missing("gone.wav"), QStringLiteral("/close")}, 1},
    };
    for (const Case& startUp : cases) {
        // SetUp runs once for the whole loop, so each case clears the dialogs and the termination
        // flag itself.
        dialogs->clear();
        Application->clearTermination();
        ASSERT_NE(startEarly(startUp.early), nullptr) << startUp.what;
        output->advanceMilliseconds(200);
        start(startUp.parameters);
        // Taking leaves nothing behind, so an empty result shows that the window has already
        // removed the early wave, even where its own open failed.
        EXPECT_FALSE(quavero::media::takeEarlyPlayback().has_value()) << startUp.what;
        EXPECT_EQ(dialogs->errors().size(), static_cast<std::size_t>(startUp.errors))
            << startUp.what;
        // The early wave's 200 ms must not carry over to the file the window opened instead.
        EXPECT_EQ(position(), 0) << startUp.what;
        if (startUp.errors == 0) {
            EXPECT_TRUE(playing()) << startUp.what;
            play(300);
            EXPECT_EQ(position(), 300) << startUp.what;
        }
        // Destroys this window before the next case starts another early wave on the shared
        // output.
        form.reset();
    }
}

TEST_F(EarlyStart, AWaveThatCannotBePlayedStartsNothingAndTheWindowReportsIt) {
    const QString broken = folder.filePath(QStringLiteral("broken.wav"));
    {
        // The inner block closes the file at its end, so the bytes are written out before anything
        // reads them.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is given because the text contains zero bytes: four letters and three more
        // bytes make 7, which cuts the RIFF header off inside its four-byte size field.
        file.write("RIFF\x24\0\0", 7);
    }
    EXPECT_EQ(startEarly(broken), nullptr);
    // The failed early start shows no dialog itself; the one error counted below comes from the
    // window's own attempt.
    start({broken, QStringLiteral("/close")});
    ASSERT_EQ(dialogs->errors().size(), 1u);
    EXPECT_EQ(dialogs->errors()[0].caption, QStringLiteral("broken.wav - Quavero"));
    EXPECT_FALSE(form->btnBarPlay->isEnabled());
    EXPECT_FALSE(form->Timer2->Enabled());
}

} // namespace
