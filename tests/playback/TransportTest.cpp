/*
 * Plays short lists to their ends and checks which entry comes next, which button is enabled and
 * whether the refresh runs. play() lets time pass on the device; when an entry's length is used
 * up, the form opens the next one, wraps to the first with the loop on, or stops there with it
 * off. The global CloseAfterPlay and the loop option are looked at when the list ends, so changing
 * them during the last entry still counts.
 */
#include "PlayerFixture.h"

namespace {

using Transport = PlayerFixture;

TEST_F(Transport, PlayAndStopSwitchTheButtonsTheRefreshAndCloseAfterPlay) {
    start();
    choose({midi("one.mid", 4000)});
    form->btnBarPlay->click();
    EXPECT_TRUE(playing());
    EXPECT_TRUE(form->Timer2->Enabled());
    EXPECT_EQ(form->MediaPlayer->Mode(), mpPlaying);
    play(1000);
    // Set by hand in place of the /close parameter, to show that the Stop button clears it.
    CloseAfterPlay = true;
    form->btnBarStop->click();
    EXPECT_TRUE(stopped());
    EXPECT_FALSE(form->Timer2->Enabled());
    EXPECT_FALSE(CloseAfterPlay);
    EXPECT_EQ(position(), 1000);
    // The next Play goes on from where Stop left the device.
    form->btnBarPlay->click();
    play(500);
    EXPECT_EQ(position(), 1500);
}

TEST_F(Transport, PlayStandingAtTheEndStartsFromTheBeginning) {
    start();
    choose({midi("one.mid", 2000)});
    // The device stands at its full length, where playing on would leave nothing to hear; 300
    // afterwards shows that Play went back to 0.
    form->MediaPlayer->SetPosition(2000);
    form->btnBarPlay->click();
    play(300);
    EXPECT_EQ(position(), 300);
}

TEST_F(Transport, AListOfThreeWithTheLoopPlaysRoundAndRound) {
    start();
    choose({midi("a.mid", 1000), midi("b.mid", 2000), midi("c.mid", 3000)});
    form->mnuOptRound->trigger();
    form->btnBarPlay->click();
    const int expected[] = {1, 2, 0, 1, 2, 0};
    const std::int64_t lengths[] = {1000, 2000, 3000};
    int current = 0;
    for (int next : expected) {
        // Each call lasts exactly as long as the current entry: 1000 ms lead from entry 0 to 1,
        // 2000 from 1 to 2, and 3000 from 2 round to 0.
        play(lengths[current]);
        EXPECT_EQ(form->cmbFiles->currentIndex(), next);
        EXPECT_EQ(form->MediaPlayer->FileName(), form->cmbPaths->itemText(next));
        EXPECT_EQ(form->windowTitle(), name(next) + QStringLiteral(" - Quavero"));
        EXPECT_TRUE(playing());
        EXPECT_EQ(form->MediaPlayer->Mode(), mpPlaying);
        current = next;
    }
}

TEST_F(Transport, OneEntryWithoutTheLoopStopsAtItsStartAndTheDisplayShowsZero) {
    start();
    choose({midi("a.mid", 1000)});
    form->btnBarPlay->click();
    play(600);
    // Puts 600 on the thumb first, so that its return to 0 after the end can be seen.
    form->Timer2Timer();
    EXPECT_EQ(form->Track->Position(), 600);
    play(400);
    EXPECT_TRUE(stopped());
    EXPECT_EQ(form->cmbFiles->currentIndex(), 0);
    EXPECT_EQ(form->MediaPlayer->Mode(), mpStopped);
    EXPECT_EQ(position(), 0);
    // Unlike the Stop button, the end of the list leaves the refresh on, and its next tick brings
    // the thumb and the text back to zero.
    EXPECT_TRUE(form->Timer2->Enabled());
    form->Timer2Timer();
    EXPECT_EQ(form->txtLabelPos->text(), shown(0));
    EXPECT_EQ(form->Track->Position(), 0);
    EXPECT_TRUE(form->isVisible() || !Application->Terminated());
}

TEST_F(Transport, OneEntryWithTheLoopPlaysAgainAndAgain) {
    start();
    choose({midi("a.mid", 1000)});
    form->mnuOptRound->trigger();
    form->btnBarPlay->click();
    for (int round = 0; round < 3; ++round) {
        play(1000);
        EXPECT_TRUE(playing());
        EXPECT_EQ(form->MediaPlayer->Mode(), mpPlaying);
        // The place is 0, not 1000: the entry has already begun again when play() returns.
        EXPECT_EQ(position(), 0);
    }
}

TEST_F(Transport, TogglingTheLoopDuringTheLastEntryDecidesItsEnd) {
    start();
    choose({midi("a.mid", 1000), midi("b.mid", 1000)});
    form->btnBarPlay->click();
    play(1000);
    ASSERT_EQ(form->cmbFiles->currentIndex(), 1);
    form->mnuOptRound->trigger();
    play(1000);
    EXPECT_TRUE(playing());
    EXPECT_EQ(form->cmbFiles->currentIndex(), 0);

    // Leads from entry 0 back to the last one, where the loop is now switched off.
    play(1000);
    form->mnuOptRound->trigger();
    play(1000);
    EXPECT_TRUE(stopped());
    // The list goes back to its first entry even when it stops there.
    EXPECT_EQ(form->cmbFiles->currentIndex(), 0);
}

TEST_F(Transport, ANoticeThatFindsThePlayerStoppedIsIgnored) {
    start();
    choose({midi("a.mid", 1000), midi("b.mid", 1000)});
    form->btnBarPlay->click();
    play(900);
    form->btnBarStop->click();
    // The entry had 100 ms left, so this passes its end; after a Stop that must neither advance
    // the list nor move the device from 900.
    play(500);
    EXPECT_EQ(form->cmbFiles->currentIndex(), 0);
    EXPECT_TRUE(stopped());
    EXPECT_EQ(position(), 900);
}

TEST_F(Transport, AFailedAdvanceLeavesBothButtonsDisabledAndTheRefreshOn) {
    start();
    const QString gone = missing("gone.mid");
    choose({midi("a.mid", 1000), gone, midi("c.mid", 1000)});
    form->btnBarPlay->click();
    play(1000);
    ASSERT_EQ(dialogs->errors().size(), 1u);
    EXPECT_EQ(dialogs->errors()[0].caption, QStringLiteral("gone.mid - Quavero"));
    EXPECT_FALSE(form->btnBarPlay->isEnabled());
    EXPECT_FALSE(form->btnBarStop->isEnabled());
    EXPECT_EQ(form->cmbFiles->currentIndex(), 1);
    EXPECT_TRUE(form->Timer2->Enabled());
    EXPECT_EQ(form->MediaPlayer->Mode(), mpNotReady);
    // Long enough for a further entry, yet the list stays at the missing file and does not go on
    // to c.mid.
    play(2000);
    EXPECT_EQ(form->cmbFiles->currentIndex(), 1);
    // Choosing files brings the player back to the stopped state.
    choose({midi("d.mid", 1000)});
    EXPECT_TRUE(stopped());
}

TEST_F(Transport, AFailedWrapStaysOpenEvenWithCloseAfterPlay) {
    const QString first = midi("first.mid", 500);
    start({first, midi("second.mid", 500), QStringLiteral("/close")});
    ASSERT_TRUE(playing());
    play(500);
    // The first file is removed while the second plays, so the wrap at the end of the list is what
    // fails to open it.
    QFile::remove(first);
    play(500);
    ASSERT_EQ(dialogs->errors().size(), 1u);
    EXPECT_FALSE(Application->Terminated());
    // After this failure Play is enabled again, in contrast to a failed advance in the middle of a
    // list; using it reports the missing device as a second error.
    EXPECT_TRUE(stopped());
    form->btnBarPlay->click();
    EXPECT_EQ(dialogs->errors().size(), 2u);
    EXPECT_EQ(dialogs->errors()[1].message, QStringLiteral("No MCI device open."));
}

} // namespace
