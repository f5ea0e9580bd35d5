/*
 * Drives the player's form through its track bar, wind buttons and timers, and checks when the
 * thumb, the time text and the device agree and when they part. position() is the device's place,
 * Track->Position() the thumb's, and txtLabelPos shows a time. Timer2Timer brings the thumb and
 * the text to the device's place; the tests call it by hand after play() has moved the device on.
 * A mouse press on the bar stops Timer2, and the release seeks the device to the thumb.
 */
#include "PlayerFixture.h"

#include <QAccessible>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

class Position : public PlayerFixture {
protected:
    // A 60 s track, open and shown.
    void openLongTrack() {
        start();
        choose({midi("long.mid", 60000)});
        form->show();
        // Lets the layout settle, since thumbCentre() and the pixel offsets of the drags depend on
        // the bar's real width.
        QCoreApplication::processEvents();
    }
    // Asks the bar's own style where it places the handle for the present range and position, so
    // no pixel is tied to one theme. The point is in the bar's coordinates and goes stale once the
    // position changes, so take it just before the press.
    QPoint thumbCentre() const {
        QStyleOptionSlider option;
        option.initFrom(form->Track);
        option.orientation = Qt::Horizontal;
        option.minimum = form->Track->Min();
        option.maximum = form->Track->Max();
        option.sliderPosition = form->Track->Position();
        option.sliderValue = form->Track->Position();
        option.subControls = QStyle::SC_All;
        return form->Track->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, form->Track)
            .center();
    }
    // Simulates the timers of a held wind button: Timer3 every 100 ms, Timer1 every 500 ms,
    // Timer3 first when both fall due together (it was switched on first).
    void holdWindButton(int milliseconds) {
        // For 1000 ms this gives ten Timer3 ticks, with Timer1 run after the fifth and the tenth,
        // so a change made by Timer1 first counts at the sixth tick. A failed assertion leaves
        // this helper but not the test that called it.
        for (int t = 100; t <= milliseconds; t += 100) {
            ASSERT_TRUE(form->Timer3->Enabled());
            form->Timer3Timer();
            if (t % 500 == 0)
                form->Timer1Timer();
        }
    }
    void press(QWidget* button, Qt::MouseButton mouse = Qt::LeftButton) {
        QTest::mousePress(button, mouse, {}, QPoint(5, 5));
    }
    void release(QWidget* button, Qt::MouseButton mouse = Qt::LeftButton) {
        QTest::mouseRelease(button, mouse, {}, QPoint(5, 5));
    }
};

TEST_F(Position, TheRefreshShowsTheDevicesPosition) {
    openLongTrack();
    form->btnBarPlay->click();
    // 3723 ms is not a whole second: the thumb has to keep all of it, while the text equals the
    // one for 3000.
    play(3723);
    form->Timer2Timer();
    EXPECT_EQ(form->txtLabelPos->text(), shown(3000));
    EXPECT_EQ(form->Track->Position(), 3723);
}

TEST_F(Position, DraggingTheThumbWhilePlayingSeeksAtTheRelease) {
    openLongTrack();
    form->btnBarPlay->click();
    play(1000);
    form->Timer2Timer();
    const QPoint from = thumbCentre();
    QTest::mousePress(form->Track, Qt::LeftButton, {}, from);
    // With the refresh left on, the next tick would pull the thumb back to the device's place in
    // the middle of the drag.
    EXPECT_FALSE(form->Timer2->Enabled());
    QTest::mouseMove(form->Track, from + QPoint(200, 0));
    // How far 200 pixels carry the thumb depends on the bar's width, so a lower bound is enough
    // here and the exact place is read into target before the release.
    EXPECT_GT(form->Track->Position(), 20000);
    EXPECT_EQ(form->txtLabelPos->text(), form->FormatPlayTime(form->Track->Position()));
    // The sound goes on during the drag.
    EXPECT_EQ(form->MediaPlayer->Mode(), mpPlaying);
    play(500);
    EXPECT_EQ(position(), 1500);
    const int target = form->Track->Position();
    QTest::mouseRelease(form->Track, Qt::LeftButton, {}, from + QPoint(200, 0));
    EXPECT_EQ(position(), target);
    EXPECT_EQ(form->MediaPlayer->Mode(), mpPlaying);
    EXPECT_TRUE(form->Timer2->Enabled());
    play(1000);
    EXPECT_EQ(position(), target + 1000);
}

TEST_F(Position, AClickBesideTheThumbMovesItByAPageAndSeeksAtTheRelease) {
    openLongTrack();
    const QPoint beside = thumbCentre() + QPoint(150, 0);
    QTest::mousePress(form->Track, Qt::LeftButton, {}, beside);
    // A page is 6000, a tenth of the 60000 ms track, and the thumb started at 0. The device
    // follows at the release, which also turns Timer2 on although nothing was ever played.
    EXPECT_EQ(form->Track->Position(), 6000);
    QTest::mouseRelease(form->Track, Qt::LeftButton, {}, beside);
    EXPECT_EQ(position(), 6000);
    EXPECT_EQ(form->MediaPlayer->Mode(), mpStopped);
    EXPECT_TRUE(form->Timer2->Enabled());
}

TEST_F(Position, AClickOnTheThumbOrARightClickSeeksBackToTheLastRefreshedPlace) {
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        openLongTrack();
        form->btnBarPlay->click();
        play(2000);
        form->Timer2Timer();
        // The device runs on to 2700 without a refresh, so the thumb still stands at 2000 and the
        // release seeks back to there.
        play(700);
        // The left button has to hit the thumb, or the press would move it by a page; the other
        // buttons leave the thumb where it is, so a fixed point will do.
        const QPoint at = button == Qt::LeftButton ? thumbCentre() : QPoint(400, 10);
        QTest::mousePress(form->Track, button, {}, at);
        QTest::mouseRelease(form->Track, button, {}, at);
        EXPECT_EQ(position(), 2000) << button;
        EXPECT_EQ(form->MediaPlayer->Mode(), mpPlaying);
        // Drops the window so that the next button meets a new one with the device at 0.
        form.reset();
    }
}

TEST_F(Position, KeysMoveOnlyTheThumbAndTheText) {
    openLongTrack();
    form->Track->setFocus();
    QTest::keyClick(form->Track, Qt::Key_Right);
    EXPECT_EQ(form->Track->Position(), 1);
    // The page of 6000 is added to the 1 left by the arrow key; in the text that extra millisecond
    // does not show.
    QTest::keyClick(form->Track, Qt::Key_PageDown);
    EXPECT_EQ(form->Track->Position(), 6001);
    EXPECT_EQ(form->txtLabelPos->text(), shown(6000));
    EXPECT_EQ(position(), 0);
    // A later Play starts from the device's place, not the thumb's.
    form->btnBarPlay->click();
    play(100);
    EXPECT_EQ(position(), 100);
    form->Timer2Timer();
    EXPECT_EQ(form->Track->Position(), 100);
}

TEST_F(Position, WindingWhilePlayingSilencesGoesFasterAndResumesAtTheRelease) {
    openLongTrack();
    form->btnBarPlay->click();
    play(1000);
    press(form->btnBarFor);
    EXPECT_EQ(form->MediaPlayer->Mode(), mpStopped);
    EXPECT_EQ(WindStep, 1000);
    EXPECT_EQ(WindDirection, 1);
    EXPECT_TRUE(form->Timer3->Enabled() && form->Timer1->Enabled() && form->Timer2->Enabled());
    EXPECT_EQ(form->Timer3->Interval(), 100);
    EXPECT_EQ(form->Timer1->Interval(), 500);
    EXPECT_EQ(position(), 1000) << "no step before the first tick";
    holdWindButton(2000);
    // 5 steps of 1 s, 5 of 2 s, 5 of 3 s and 5 of 4 s.
    EXPECT_EQ(position(), 1000 + 50000);
    // Timer1 adds 1000 after every fifth tick. The fourth rise comes with the twentieth tick, when
    // Timer3 has already stepped, so 5000 is reached but no longer used.
    EXPECT_EQ(WindStep, 5000);
    release(form->btnBarFor);
    EXPECT_FALSE(form->Timer3->Enabled() || form->Timer1->Enabled());
    EXPECT_TRUE(form->Timer2->Enabled());
    EXPECT_EQ(form->MediaPlayer->Mode(), mpPlaying);
    play(100);
    EXPECT_EQ(position(), 51100);
}

TEST_F(Position, WindingWhileStoppedIsSilentAndTheReleaseDoesNotPlay) {
    openLongTrack();
    form->MediaPlayer->SetPosition(30000);
    press(form->btnBarBack, Qt::RightButton);
    EXPECT_EQ(WindDirection, 2);
    holdWindButton(1000);
    // 30000 less 5000 and 10000 leaves 15000. The right mouse button winds just as the left one
    // does.
    EXPECT_EQ(position(), 30000 - 5 * 1000 - 5 * 2000);
    release(form->btnBarBack, Qt::RightButton);
    EXPECT_EQ(form->MediaPlayer->Mode(), mpStopped);
    EXPECT_TRUE(form->Timer2->Enabled());
    EXPECT_TRUE(stopped());
}

TEST_F(Position, WindingPastTheEndStandsAtTheEndAndTheReleaseRestartsFromTheBeginning) {
    openLongTrack();
    form->btnBarPlay->click();
    form->MediaPlayer->SetPosition(58500);
    // Play follows the seek so that the press finds the device playing; that decides whether the
    // release plays again.
    form->MediaPlayer->Play();
    press(form->btnBarFor);
    // The ticks lead to 59500, then 60500, which is held at the length of 60000, and the third
    // stays there.
    holdWindButton(300);
    EXPECT_EQ(position(), 60000);
    // Standing at the end, the release's Play rewinds first.
    release(form->btnBarFor);
    play(200);
    EXPECT_EQ(position(), 200);
    EXPECT_TRUE(playing());
}

TEST_F(Position, WindingBelowZeroStandsAtTheStart) {
    openLongTrack();
    form->MediaPlayer->SetPosition(500);
    press(form->btnBarBack);
    // The first tick would give 500 - 1000 and is held at 0; the second must not go below it
    // either.
    holdWindButton(200);
    EXPECT_EQ(position(), 0);
    release(form->btnBarBack);
}

TEST_F(Position, WindingWithNoDeviceReportsOnceAndStops) {
    openLongTrack();
    choose({missing("gone.mid")});
    // Drops the report of the failed opening, so that the count below covers winding alone.
    dialogs->clear();
    press(form->btnBarFor);
    // As the timer runs its handler: under the application's error handler.
    for (int tick = 0; tick < 3 && form->Timer3->Enabled(); ++tick)
        quavero::ui::guarded([&] { form->Timer3Timer(); })();
    EXPECT_FALSE(form->Timer3->Enabled());
    EXPECT_FALSE(form->Timer1->Enabled());
    release(form->btnBarFor);
    ASSERT_EQ(dialogs->errors().size(), 1u);
    EXPECT_EQ(dialogs->errors()[0].message, QStringLiteral("No MCI device open."));
}

TEST_F(Position, ASeekWithNoDeviceIsReportedAndLeavesTheRefreshOff) {
    openLongTrack();
    choose({missing("gone.mid")});
    dialogs->clear();
    const QPoint at = thumbCentre();
    QTest::mousePress(form->Track, Qt::LeftButton, {}, at);
    QTest::mouseRelease(form->Track, Qt::LeftButton, {}, at);
    ASSERT_EQ(dialogs->errors().size(), 1u);
    EXPECT_EQ(dialogs->errors()[0].message, QStringLiteral("No MCI device open."));
    // The press switched Timer2 off, and the release turns it on again just when its seek
    // succeeds.
    EXPECT_FALSE(form->Timer2->Enabled());
}

TEST_F(Position, TheTrackBarReadsThePositionAsATimeOfTheLength) {
    openLongTrack();
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form->Track);
    QAccessibleValueInterface* value = bar->valueInterface();
    // The pointer is null for a control without a value, and the checks below go through it.
    ASSERT_NE(value, nullptr);
    const auto readable = [&](std::int64_t at) {
        return shown(at) + QStringLiteral(" из ") + shown(60000);
    };
    EXPECT_EQ(bar->text(QAccessible::Value), readable(0));
    form->btnBarPlay->click();
    play(5500);
    form->Timer2Timer();
    EXPECT_EQ(value->currentValue().toInt(), 5500);
    EXPECT_EQ(value->maximumValue().toInt(), 60000);
    EXPECT_EQ(bar->text(QAccessible::Value), readable(5500));
    EXPECT_EQ(bar->text(QAccessible::Description), readable(5500));

    // Set from a screen reader, the value moves as the keyboard moves it: the thumb and the
    // text, not the device.
    value->setCurrentValue(30000);
    EXPECT_EQ(form->Track->Position(), 30000);
    EXPECT_EQ(form->txtLabelPos->text(), shown(30000));
    EXPECT_EQ(position(), 5500);
}

} // namespace
