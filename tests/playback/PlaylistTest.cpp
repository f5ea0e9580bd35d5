/*
 * Drives the real main window through its file list: choosing files in the dialog, picking an
 * entry, and what happens when an opening fails. Each test starts a window, queues dialog answers
 * through choose() and then reads the controls and the device. Time moves only through play(),
 * which also delivers the device's notices, so positions can be compared exactly. The cases differ
 * mainly in whether a track is sounding when the list changes, since that decides what the buttons
 * show and whether the new entry plays.
 */
#include "PlayerFixture.h"

namespace {

using Playlist = PlayerFixture;

TEST_F(Playlist, ChoosingThreeFilesOpensTheFirstAndPlaysNothing) {
    start();
    const QStringList files = {midi("one.mid", 4000), midi("two.mid", 5000),
                               wave("three.wav", 300)};
    // The folder serves one opening: the dialog receives it, and it is empty again afterwards.
    form->dlgOpenDialog.SetInitialDir(QStringLiteral("/somewhere"));
    choose(files);

    EXPECT_EQ(dialogs->lastOpenInitialDir, QStringLiteral("/somewhere"));
    ASSERT_EQ(form->cmbPaths->count(), 3);
    ASSERT_EQ(form->cmbFiles->count(), 3);
    // cmbPaths keeps the full paths in the order chosen, while cmbFiles shows only the names under
    // the same indexes.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(form->cmbPaths->itemText(i), files[i]);
    EXPECT_EQ(name(0), QStringLiteral("one.mid"));
    EXPECT_EQ(name(2), QStringLiteral("three.wav"));
    EXPECT_EQ(form->cmbFiles->currentIndex(), 0);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("one.mid - Quavero"));
    EXPECT_EQ(Application->Title(), QStringLiteral("one.mid - Quavero"));
    EXPECT_EQ(form->txtLabel->text(), shown(4000));
    EXPECT_EQ(form->MediaPlayer->FileName(), files[0]);
    EXPECT_EQ(form->MediaPlayer->Mode(), mpStopped);
    EXPECT_TRUE(form->dlgOpenDialog.InitialDir().isEmpty());
    EXPECT_TRUE(stopped());
    for (QWidget* control : std::initializer_list<QWidget*>{
             form->btnBarPlay, form->btnBarBack, form->btnBarFor, form->Track, form->cmbFiles})
        EXPECT_TRUE(control->isEnabled());
    EXPECT_TRUE(dialogs->errors().empty());
}

TEST_F(Playlist, CancellingTheDialogChangesNothing) {
    start();
    choose({midi("one.mid", 4000), midi("two.mid", 5000)});
    // The second entry is made current first, so a cancel that fell back to the first would be
    // noticed.
    pick(1);
    // An answer without a value stands for a cancelled dialog.
    dialogs->openAnswers.push_back(std::nullopt);
    form->mnuFileOpen->trigger();
    EXPECT_EQ(form->cmbFiles->count(), 2);
    EXPECT_EQ(form->cmbFiles->currentIndex(), 1);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("two.mid - Quavero"));
    EXPECT_EQ(form->txtLabel->text(), shown(5000));
}

TEST_F(Playlist, ChoosingWhilePlayingStopsTheSoundAndLeavesBothButtonsEnabled) {
    start();
    choose({midi("one.mid", 4000)});
    form->btnBarPlay->click();
    play(1000);
    choose({midi("new.mid", 3000), midi("other.mid", 3000)});
    // The closed track's notice arrives here, after the new list is in place, and must not disturb
    // it.
    deliverNotices();
    EXPECT_EQ(form->MediaPlayer->Mode(), mpStopped);
    EXPECT_EQ(position(), 0);
    // Neither playing() nor stopped() holds in this state, as each wants one of the two buttons
    // disabled, so the buttons are checked one by one.
    EXPECT_TRUE(form->btnBarPlay->isEnabled());
    EXPECT_TRUE(form->btnBarStop->isEnabled());
    EXPECT_TRUE(form->Timer2->Enabled());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("new.mid - Quavero"));
    // The aborted notice of the closed track changes nothing; Play then plays the new entry.
    form->btnBarPlay->click();
    EXPECT_TRUE(playing());
}

TEST_F(Playlist, APickWhilePlayingPlaysThePickedEntryFromItsStart) {
    start();
    choose({midi("one.mid", 4000), midi("two.mid", 6000)});
    form->btnBarPlay->click();
    play(1500);
    pick(1);
    EXPECT_EQ(form->MediaPlayer->FileName(), form->cmbPaths->itemText(1));
    EXPECT_EQ(form->MediaPlayer->Mode(), mpPlaying);
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("two.mid - Quavero"));
    EXPECT_EQ(form->txtLabel->text(), shown(6000));
    EXPECT_TRUE(playing());
    // The position counts from the pick: 1000 ms, not the 2500 ms played in all.
    play(1000);
    EXPECT_EQ(position(), 1000);
}

TEST_F(Playlist, APickWhileStoppedOpensTheEntryAtTheStartWithoutPlaying) {
    start();
    choose({midi("one.mid", 4000), midi("two.mid", 6000)});
    pick(1);
    EXPECT_EQ(form->MediaPlayer->Mode(), mpStopped);
    EXPECT_EQ(position(), 0);
    EXPECT_TRUE(stopped());
    // Time passing on the output must not move a track that was only opened.
    play(500);
    EXPECT_EQ(position(), 0);
}

TEST_F(Playlist, SelectingFromTheProgramIsNoPick) {
    start();
    choose({midi("one.mid", 4000), midi("two.mid", 6000)});
    // Qt emits activated only for a choice by the user, so setting the index moves the selection
    // and leaves the device on the first file. pick() emits the signal itself for that reason.
    form->cmbFiles->setCurrentIndex(1);
    EXPECT_EQ(form->MediaPlayer->FileName(), form->cmbPaths->itemText(0));
}

struct PageRow {
    const char* how;
    std::int64_t length;
    int page;
};

TEST_F(Playlist, PageSizeIsATenthOfTheLengthAndATwentiethWhenPicked) {
    start();
    // The division drops the remainder: 9 / 10 and 19 / 20 give 0, while 10 / 10 and 20 / 20 give
    // 1. A length of 15000 gives 1500, or 750 when picked. Startup and the advance to the next
    // track follow the tenth.
    const PageRow rows[] = {
        {"dialog", 15000, 1500},  {"pick", 15000, 750},     {"dialog", 9, 0},
        {"pick", 19, 0},          {"dialog", 10, 1},        {"pick", 20, 1},
        {"startup", 15000, 1500}, {"advance", 15000, 1500},
    };
    for (const PageRow& row : rows) {
        const std::string how = row.how;
        const QString track = midi(QStringLiteral("t%1.mid").arg(row.length), row.length);
        if (how == "dialog") {
            choose({track});
        } else if (how == "pick") {
            choose({midi("first.mid", 100), track});
            pick(1);
        } else if (how == "startup") {
            // The parameters are read by a new window, and the old one has to be gone before it is
            // built.
            form.reset();
            start({track});
        } else {
            choose({midi("short.mid", 50), track});
            form->btnBarPlay->click();
            // 60 ms run past the end of the 50 ms track, so the window moves on to the second
            // entry by itself.
            play(60);
            // Without this the checks below could be measuring the short track.
            ASSERT_EQ(form->cmbFiles->currentIndex(), 1);
        }
        EXPECT_EQ(form->Track->Max(), row.length) << how;
        EXPECT_EQ(form->Track->PageSize(), row.page) << how << " " << row.length;
    }
}

TEST_F(Playlist, OpeningLeavesThePositionTextAsItWas) {
    start();
    choose({midi("one.mid", 4000), midi("two.mid", 6000)});
    form->btnBarPlay->click();
    play(2000);
    // The tick is called by hand because the fixture delivers posted events only and no real timer
    // fires. It writes the 2000 ms into the position box.
    form->Timer2Timer();
    form->btnBarStop->click();
    EXPECT_EQ(form->txtLabelPos->text(), shown(2000));
    pick(1);
    // The thumb goes back to 0 while the text beside it keeps the last time shown.
    EXPECT_EQ(form->Track->Position(), 0);
    EXPECT_EQ(form->txtLabelPos->text(), shown(2000));
}

TEST_F(Playlist, AFailedOpenFromTheDialogKeepsTheEarlierLengthAndThenReportsNoDevice) {
    start();
    choose({midi("good.mid", 4000)});
    // The first file does not exist, so opening it fails, although the second one could be opened.
    // The title already names the failed file, but the length text is still the 4000 ms of
    // good.mid.
    choose({missing("gone.mid"), midi("other.mid", 3000)});
    ASSERT_EQ(dialogs->errors().size(), 1u);
    EXPECT_EQ(dialogs->errors()[0].caption, QStringLiteral("gone.mid - Quavero"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("gone.mid - Quavero"));
    EXPECT_EQ(form->txtLabel->text(), shown(4000));
    EXPECT_EQ(form->cmbFiles->count(), 2);
    EXPECT_TRUE(form->cmbFiles->isEnabled());
    EXPECT_EQ(form->MediaPlayer->Mode(), mpNotReady);

    // With no device open the pick fails too: the selection moves to entry 1, but the title stays
    // on gone.mid. The error count runs on through the whole test.
    pick(1);
    ASSERT_EQ(dialogs->errors().size(), 2u);
    EXPECT_EQ(dialogs->errors()[1].message, QStringLiteral("No MCI device open."));
    EXPECT_EQ(form->cmbFiles->currentIndex(), 1);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("gone.mid - Quavero"));

    // Play and Stop report the same and leave the buttons as they were.
    form->btnBarPlay->click();
    EXPECT_EQ(dialogs->errors().size(), 3u);
    EXPECT_TRUE(stopped());
    EXPECT_FALSE(form->Timer2->Enabled());
}

TEST_F(Playlist, APathWithoutAFolderIsShownWholeAndAPathEndingInASlashAsAnEmptyEntry) {
    // The second parameter is the folder itself with a slash at the end, so no text is left for
    // its name.
    start({QStringLiteral("bare.mid"), folder.path() + QStringLiteral("/")});
    EXPECT_EQ(name(0), QStringLiteral("bare.mid"));
    EXPECT_EQ(name(1), QString());
}

} // namespace
