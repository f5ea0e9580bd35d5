// The main window from the keyboard, as a user meets it: keys go to the window and from there to
// whatever holds the focus.
#include "PlayerFixture.h"

#include <QTest>

namespace {

class Keyboard : public PlayerFixture {
protected:
    void showAndActivate() {
        form->show();
        QApplication::setActiveWindow(form.get());
        QCoreApplication::processEvents();
    }
    // A key as the window system delivers it: to the active window, which routes it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form->windowHandle(), key, modifiers);
        QCoreApplication::processEvents();
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
};

TEST_F(Keyboard, TheFocusGoesToTheFileListOnceFilesAreChosenAndDownPicksTheNext) {
    start();
    showAndActivate();
    const QStringList files = {midi("one.mid", 4000), midi("two.mid", 5000)};
    choose(files);
    EXPECT_EQ(focused(), form->cmbFiles);
    press(Qt::Key_Down);
    EXPECT_EQ(form->cmbFiles->currentIndex(), 1);
    EXPECT_EQ(form->MediaPlayer->FileName(), files[1]);
}

TEST_F(Keyboard, FilesOnTheCommandLineGiveTheFileListTheFocusWhenTheWindowAppears) {
    const QStringList files = {midi("one.mid", 4000), midi("two.mid", 5000)};
    start(files);
    showAndActivate();
    EXPECT_EQ(focused(), form->cmbFiles);
}

TEST_F(Keyboard, MinimizedAndRestoredTheWindowGivesTheFocusToAControl) {
    start();
    showAndActivate();
    // What minimizing and restoring does to the window: it loses activation and regains it.
    auto minimizeAndRestore = [&] {
        form->showMinimized();
        QApplication::setActiveWindow(nullptr);
        QCoreApplication::processEvents();
        form->showNormal();
        showAndActivate();
    };
    // Files chosen while the window is not active, as when the dialog still is.
    QApplication::setActiveWindow(nullptr);
    choose({midi("one.mid", 4000)});
    minimizeAndRestore();
    EXPECT_EQ(focused(), form->cmbFiles);
    // A control that held the focus gets it back.
    form->Track->setFocus();
    minimizeAndRestore();
    EXPECT_EQ(focused(), form->Track);
}

TEST_F(Keyboard, WhileNothingIsOpenTheWindowHoldsTheFocusAndEscClosesIt) {
    start();
    showAndActivate();
    EXPECT_TRUE(focused() == nullptr || focused() == form.get());
    press(Qt::Key_Tab);
    EXPECT_TRUE(focused() == nullptr || focused() == form.get());
    press(Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

struct TabCase {
    const char* from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* to;
};

TEST_F(Keyboard, TabGoesRoundTheFileListAndTheTrackBarOnly) {
    start();
    showAndActivate();
    choose({midi("one.mid", 4000)});
    const TabCase cases[] = {
        {"cmbFiles", Qt::Key_Tab, Qt::NoModifier, "Track"},
        {"Track", Qt::Key_Tab, Qt::NoModifier, "cmbFiles"},
        {"cmbFiles", Qt::Key_Tab, Qt::ShiftModifier, "Track"},
        {"Track", Qt::Key_Backtab, Qt::ShiftModifier, "cmbFiles"},
    };
    auto control = [&](const std::string& name) -> QWidget* {
        return name == "Track" ? static_cast<QWidget*>(form->Track) : form->cmbFiles;
    };
    for (const TabCase& tab : cases) {
        control(tab.from)->setFocus();
        press(tab.key, tab.modifiers);
        EXPECT_EQ(focused(), control(tab.to)) << tab.from << " key " << tab.key;
    }
    // Round and round: every second Tab is back where it started.
    form->cmbFiles->setFocus();
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_Tab);
    EXPECT_EQ(focused(), form->cmbFiles);
}

struct TrackKeyCase {
    Qt::Key key;
    int from;
    int to;
};

void PrintTo(const TrackKeyCase& keyCase, std::ostream* out) {
    *out << QKeySequence(keyCase.key).toString().toStdString() << " from " << keyCase.from;
}

// A 60 s track: the bar runs from 0 to 60000, its page is 6000 and its line 1.
class TrackBarKey : public Keyboard, public ::testing::WithParamInterface<TrackKeyCase> {};

TEST_P(TrackBarKey, MovesTheThumbTowardsTheStartOrTheEnd) {
    start();
    showAndActivate();
    choose({midi("long.mid", 60000)});
    ASSERT_EQ(form->Track->Max(), 60000);
    ASSERT_EQ(form->Track->PageSize(), 6000);
    form->Track->setFocus();
    form->Track->SetPosition(GetParam().from);
    const QString before = form->txtLabelPos->text();
    press(GetParam().key);
    EXPECT_EQ(form->Track->Position(), GetParam().to);
    // A change by the user shows in the position box; the device stays where it was.
    const QString expected = GetParam().to == GetParam().from ? before : shown(GetParam().to);
    EXPECT_EQ(form->txtLabelPos->text().toStdString(), expected.toStdString());
    EXPECT_EQ(position(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    TowardsTheStartOrTheEnd, TrackBarKey,
    ::testing::Values(
        TrackKeyCase{Qt::Key_Left, 30000, 29999}, TrackKeyCase{Qt::Key_Up, 30000, 29999},
        TrackKeyCase{Qt::Key_Right, 30000, 30001}, TrackKeyCase{Qt::Key_Down, 30000, 30001},
        TrackKeyCase{Qt::Key_PageUp, 30000, 24000}, TrackKeyCase{Qt::Key_PageDown, 30000, 36000},
        TrackKeyCase{Qt::Key_Home, 30000, 0}, TrackKeyCase{Qt::Key_End, 30000, 60000},
        // At the ends the thumb stays within the range.
        TrackKeyCase{Qt::Key_PageUp, 2000, 0}, TrackKeyCase{Qt::Key_PageDown, 58000, 60000},
        TrackKeyCase{Qt::Key_Left, 0, 0}, TrackKeyCase{Qt::Key_Down, 60000, 60000}),
    [](const ::testing::TestParamInfo<TrackKeyCase>& info) {
        return QKeySequence(info.param.key).toString().toStdString() + "From" +
               std::to_string(info.param.from);
    });

} // namespace
