/*
 * Drives a real main window, reached through form, and checks its texts, menus, start state,
 * geometry, hints, focus order, closing and track bar painting. Tests that depend on focus, key
 * presses or repaints on screen call showAndActivate first; the others read properties or grab a
 * widget's picture directly. The helpers at the top serve the later tests: sliderPart asks the
 * style where the thumb belongs, contrast measures how strongly a drawing shows, and nextTabStop
 * walks the focus chain. Controls start disabled, so a test that needs the file list or the track
 * bar to respond enables it first.
 */
#include "MainWindowFixture.h"
#include "ui/InterfaceTexts.h"

#include <QMenuBar>
#include <QScreen>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

using MainWindow = MainWindowFixture;

// The spread of lightness over the pixels of `area`: how much the drawing stands out there.
int contrast(const QImage& image, const QRect& area) {
    // Both start at the wrong end of the 0 to 255 range, so the first pixel replaces them. An area
    // without pixels would give -255.
    int lightest = 0;
    int darkest = 255;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=. A
    // column one pixel wide is still visited once per row.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int lightness = QColor(image.pixel(x, y)).lightness();
            lightest = std::max(lightest, lightness);
            darkest = std::min(darkest, lightness);
        }
    return lightest - darkest;
}

// Describes the track bar to the style as it stands now and returns the part's rectangle in the
// track bar's own coordinates. The result is where the part belongs at the current position, not
// where it was last painted, so it must be asked for again after SetPosition.
QRect sliderPart(TTrack& track, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(&track);
    option.orientation = Qt::Horizontal;
    option.minimum = track.Min();
    option.maximum = track.Max();
    option.sliderPosition = track.Position();
    option.sliderValue = track.Position();
    return track.style()->subControlRect(QStyle::CC_Slider, &option, part, &track);
}

// The focus chain is a ring, so the walk ends when it comes back to the start, with null if
// nothing else qualifies. The ring may also hold widgets of other windows, which are passed over.
// isHidden is true only for widgets hidden themselves, so this works before the window is shown;
// disabled widgets count as stops too.
QWidget* nextTabStop(QWidget* from) {
    for (QWidget* next = from->nextInFocusChain(); next != from; next = next->nextInFocusChain())
        if ((next->focusPolicy() & Qt::TabFocus) && next->window() == from->window() &&
            !next->isHidden())
            return next;
    return nullptr;
}

// A comparison with LoadStr proves which table entry a control takes its text from; a comparison
// with a literal pins the wording itself.
TEST_F(MainWindow, CarriesTheTextsOfTheTableInTheirPlaces) {
    EXPECT_EQ(form->mnuFile->title(), LoadStr(1));
    EXPECT_EQ(form->mnuFileOpen->Caption(), LoadStr(2));
    EXPECT_EQ(form->mnuFileExit->Caption(), LoadStr(3));
    EXPECT_EQ(form->mnuOpt->title(), LoadStr(4));
    EXPECT_EQ(form->mnuOptRound->Caption(), LoadStr(5));
    EXPECT_EQ(form->mnuOptAs->Caption(), LoadStr(6));
    EXPECT_EQ(form->mnuOptDel->Caption(), QStringLiteral("Удаление Quavero..."));
    EXPECT_EQ(form->mnuHelpAbout->Caption(), LoadStr(8));
    EXPECT_EQ(form->mnuHelp->title(), QStringLiteral("&?"));
    EXPECT_EQ(form->btnBarOpen->toolTip(), QStringLiteral("Открыть"));
    EXPECT_EQ(form->btnBarExit->toolTip(), QStringLiteral("Выход"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quavero"));
    EXPECT_EQ(Application->Title(), QStringLiteral("Quavero"));
    EXPECT_EQ(form->txtLabelPos->text(), QStringLiteral("0:00:00"));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("0"));
    EXPECT_TRUE(form->txtLabel->text().isEmpty());

    EXPECT_EQ(about->windowTitle(), LoadStr(14));
    EXPECT_EQ(cleanup->windowTitle(), LoadStr(10));
    EXPECT_EQ(cleanup->txtH->toPlainText(), LoadStr(9));
    EXPECT_EQ(cleanup->btnRegistry->text(), LoadStr(11));
    EXPECT_EQ(cleanup->btnRegistry->toolTip(), LoadStr(12));
    EXPECT_EQ(cleanup->btnCancel->text(), LoadStr(13));
    EXPECT_TRUE(cleanup->btnCancel->toolTip().isEmpty());
}

TEST_F(MainWindow, MenusHoldTheirItemsInOrderWithTheCheckItemsUnchecked) {
    const QList<QAction*> file = form->mnuFile->actions();
    // ASSERT rather than EXPECT: the indexing below would run past the end of a shorter list.
    ASSERT_EQ(file.size(), 3);
    EXPECT_EQ(file[0], form->mnuFileOpen);
    EXPECT_TRUE(file[1]->isSeparator());
    EXPECT_EQ(file[2], form->mnuFileExit);
    const QList<QAction*> options = form->mnuOpt->actions();
    ASSERT_EQ(options.size(), 5);
    EXPECT_EQ(options[0], form->mnuOptRound);
    EXPECT_EQ(options[2], form->mnuOptAs);
    EXPECT_EQ(options[4], form->mnuOptDel);
    EXPECT_TRUE(options[1]->isSeparator() && options[3]->isSeparator());
    for (TMenuItem* item : {form->mnuOptRound, form->mnuOptAs}) {
        EXPECT_TRUE(item->isCheckable());
        EXPECT_FALSE(item->Checked());
    }
    const QList<QAction*> menus = form->menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[2]->menu(), form->mnuHelp);
}

TEST_F(MainWindow, StartsWithOnlyOpenExitMenuAndPositionBoxEnabled) {
    // The list's type is spelled out because the controls have different classes, and a bare
    // braced list of them has no common type to deduce.
    for (QWidget* control : std::initializer_list<QWidget*>{
             form->cmbFiles, form->Track, form->btnBarPlay, form->btnBarStop, form->btnBarPause,
             form->btnBarBack, form->btnBarFor})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    for (QWidget* control :
         std::initializer_list<QWidget*>{form->btnBarOpen, form->btnBarExit, form->txtLabelPos})
        EXPECT_TRUE(control->isEnabled());
    for (TTimer* timer : {form->Timer1, form->Timer2, form->Timer3})
        EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 500);
    EXPECT_EQ(form->Timer2->Interval(), 100);
    EXPECT_EQ(form->Timer3->Interval(), 100);
    // isHidden tells that the control itself was hidden. isVisible would also be false for every
    // child of a window not yet shown and would prove nothing.
    EXPECT_TRUE(form->cmbPaths->isHidden());
    EXPECT_TRUE(form->btnBarPause->isHidden());
    EXPECT_EQ(form->Track->Position(), 0);
    EXPECT_FALSE(CloseAfterPlay);
    EXPECT_EQ(WindStep, 0);
}

TEST_F(MainWindow, HasAFixedClientAreaBelowTheMenuAndNoMaximizeButton) {
    EXPECT_EQ(form->client->size(), QSize(453, 85));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->height(), 85 + form->menuBar()->sizeHint().height());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form->pos(), QPoint(213, 111));
}

// Each menu is really popped up before its font is read, since Qt polishes a widget, and may
// settle its font, when it is first shown. QFontInfo gives the font actually matched, where QFont
// would give only the one requested.
TEST_F(MainWindow, MenuPopupsShowTheMenuBarsFont) {
    const QFontInfo bar(form->menuBar()->font());
    for (QMenu* menu : {form->mnuFile, form->mnuOpt, form->mnuHelp}) {
        menu->popup(form->mapToGlobal(QPoint(0, 0)));
        const QFontInfo popup(menu->font());
        EXPECT_EQ(popup.pixelSize(), bar.pixelSize()) << menu->title().toStdString();
        EXPECT_EQ(popup.family(), bar.family());
        menu->hide();
    }
}

TEST_F(MainWindow, ToolbarItemsFollowEachOtherWithTheirWidthsAndThePauseButtonTakesNoRoom) {
    struct Item {
        QWidget* widget;
        int width;
    };
    // Listed from left to right. The pause button is left out on purpose: btnBarBack must start
    // right where btnBarStop ends. The position box is compared with its own width, so only its
    // place is checked here; the layout test checks its width.
    const Item items[] = {
        {form->btnBarOpen, 23},  {form->ToolButton3, 24},
        {form->cmbFiles, 122},   {form->ToolButton1, 20},
        {form->btnBarPlay, 23},  {form->btnBarStop, 23},
        {form->btnBarBack, 23},  {form->btnBarFor, 23},
        {form->ToolButton2, 21}, {form->txtLabelPos, form->txtLabelPos->width()},
        {form->ToolButton4, 21}, {form->btnBarExit, 23},
    };
    // Starts at the first item's own x, so the toolbar's left margin is not fixed by this test.
    // With the open button at x, ToolButton3 must lie at x + 23 and the file list at x + 47.
    int x = items[0].widget->x();
    for (const Item& item : items) {
        EXPECT_EQ(item.widget->x(), x) << item.widget->metaObject()->className();
        EXPECT_EQ(item.widget->width(), item.width);
        x += item.width;
    }
    EXPECT_EQ(form->btnBarStop->height(), 22);
    const int images[] = {0, 1, 2, 3, 4, 5, 6};
    // Ordered by image index, not by place on the toolbar; the hidden pause button has its image
    // as well.
    const TToolButton* buttons[] = {form->btnBarOpen,  form->btnBarPlay, form->btnBarStop,
                                    form->btnBarPause, form->btnBarExit, form->btnBarBack,
                                    form->btnBarFor};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(buttons[i]->ImageIndex(), images[i]);
}

TEST_F(MainWindow, TheTrackBarSpansTheWindowUnderTheToolbar) {
    EXPECT_EQ(form->Track->geometry(), QRect(0, form->ToolBar->height(), 453, 33));
    EXPECT_EQ(form->Label1->x(), 10);
}

TEST_F(MainWindow, LayoutRuleKeepsTheLengthRightAlignedTenPixelsInFromTheTrackEnd) {
    showAndActivate();
    const int trackRight = form->Track->x() + form->Track->width();
    const int belowTrack = form->Track->y() + form->Track->height();
    for (const char* text : {"", "0", "0:00:04", "0:57:47", "23:59:59", "12:00:00 PM",
                             "a much longer length text than any time"}) {
        form->setLengthText(QString::fromUtf8(text));
        // The window's size is fixed, so a new text brings no resize of the window; the layout is
        // run by hand. For a track ending at 453 the label must end at 443, however wide its text,
        // so a longer text moves its left edge.
        form->FormResize();
        EXPECT_EQ(form->txtLabel->x() + form->txtLabel->width(), trackRight - 10) << text;
        EXPECT_EQ(form->txtLabel->y(), belowTrack);
        EXPECT_EQ(form->Label1->y(), belowTrack);
        EXPECT_EQ(form->txtLabel->text(), QString::fromUtf8(text));
    }
    const QFontMetrics metrics(form->txtLabel->font());
    // The position box is sized for a fixed pattern with four digits of hours, not for the text it
    // holds at the moment.
    EXPECT_EQ(form->txtLabelPos->width(), metrics.horizontalAdvance(QStringLiteral("0000:00:00")));
    EXPECT_EQ(form->txtLabelPos->height(), metrics.height() + 1);
}

TEST_F(MainWindow, OnlyTheOpenAndExitButtonsHaveHints) {
    for (QWidget* child : form->findChildren<QWidget*>()) {
        if (child->window() != form.get())
            continue; // the dialogs are the main window's children too
        if (child == form->btnBarOpen || child == form->btnBarExit)
            EXPECT_FALSE(child->toolTip().isEmpty());
        else
            EXPECT_TRUE(child->toolTip().isEmpty()) << child->metaObject()->className();
    }
    // In milliseconds. Qt's default of -1 would make the time depend on the length of the text.
    EXPECT_EQ(form->btnBarOpen->toolTipDuration(), 7000);
    EXPECT_EQ(form->btnBarExit->toolTipDuration(), 7000);
    EXPECT_EQ(Application->HintHidePause(), 7000);
    EXPECT_TRUE(Application->ShowHint());
}

TEST_F(MainWindow, OnlyTheFileListAndTheTrackBarTakeTheFocus) {
    for (QWidget* child : form->client->findChildren<QWidget*>()) {
        if (child == form->cmbFiles || child == form->Track || child == form->cmbPaths ||
            child->window() != form.get())
            continue;
        EXPECT_EQ(child->focusPolicy() & Qt::TabFocus, 0) << child->metaObject()->className();
    }
    // Together these two lines close the ring: Tab goes from the list to the track bar and back,
    // with no third stop. Both controls are still disabled here, which nextTabStop does not mind.
    EXPECT_EQ(nextTabStop(form->cmbFiles), form->Track);
    EXPECT_EQ(nextTabStop(form->Track), form->cmbFiles) << "the window itself is no Tab stop";
}

// One row of the Esc test. The holder is matched by text in the test body, where anything but
// "window" and "cmbFiles" means the track bar, so a new holder needs a branch there.
struct EscCase {
    const char* holder;
    Qt::KeyboardModifiers modifiers;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of EscCase.
// Without it a failure would show the parameter as raw bytes. Hexadecimal suits the modifiers,
// which are bit flags: Shift prints as 2000000.
void PrintTo(const EscCase& escCase, std::ostream* out) {
    *out << escCase.holder << " with modifiers " << std::hex << escCase.modifiers.toInt();
}

class EscapeKey : public MainWindowFixture, public ::testing::WithParamInterface<EscCase> {};

TEST_P(EscapeKey, ClosesTheWindowWhateverHoldsTheFocusAndWhateverModifiers) {
    showAndActivate();
    // A disabled widget cannot take the focus, and both controls start disabled.
    form->cmbFiles->setEnabled(true);
    form->Track->setEnabled(true);
    const std::string holder = GetParam().holder;
    QWidget* target = holder == "window"     ? static_cast<QWidget*>(form.get())
                      : holder == "cmbFiles" ? static_cast<QWidget*>(form->cmbFiles)
                                             : static_cast<QWidget*>(form->Track);
    target->setFocus();
    // An ordinary key goes first with the same modifiers, to show that it is Esc that closes the
    // window and not just any key.
    QTest::keyClick(target, Qt::Key_A, GetParam().modifiers);
    EXPECT_TRUE(form->isVisible()) << "a key other than Esc closed the window";
    QTest::keyClick(target, Qt::Key_Escape, GetParam().modifiers);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Application->Terminated());
}

INSTANTIATE_TEST_SUITE_P(
    EveryFocusHolder, EscapeKey,
    ::testing::Values(EscCase{"window", Qt::NoModifier}, EscCase{"window", Qt::ShiftModifier},
                      EscCase{"window", Qt::ControlModifier}, EscCase{"window", Qt::AltModifier},
                      EscCase{"cmbFiles", Qt::NoModifier},
                      EscCase{"cmbFiles", Qt::ShiftModifier | Qt::ControlModifier},
                      EscCase{"Track", Qt::NoModifier}, EscCase{"Track", Qt::ControlModifier}),
    [](const ::testing::TestParamInfo<EscCase>& info) {
        // GoogleTest needs names that are unique and made of letters, digits and underscores. The
        // list with Shift and Ctrl becomes cmbFilesShiftCtrl. A modifier not handled here adds
        // nothing, so a row using it could clash with another.
        std::string name = info.param.holder;
        if (info.param.modifiers & Qt::ShiftModifier)
            name += "Shift";
        if (info.param.modifiers & Qt::ControlModifier)
            name += "Ctrl";
        if (info.param.modifiers & Qt::AltModifier)
            name += "Alt";
        return name;
    });

TEST_F(MainWindow, FileExitAndTheToolbarsExitCloseTheWindow) {
    showAndActivate();
    form->mnuFileExit->trigger();
    EXPECT_FALSE(form->isVisible());

    // Closing sets Terminated. Without this reset the last check would pass on the strength of the
    // first close, whatever the toolbar button did.
    Application->clearTermination();
    form->show();
    QTest::mouseClick(form->btnBarExit, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(MainWindow, LoopItemInvertsItsMarkAndDoesNothingElse) {
    form->mnuOptRound->trigger();
    EXPECT_TRUE(form->mnuOptRound->Checked());
    EXPECT_FALSE(form->mnuOptAs->Checked());
    form->mnuOptRound->trigger();
    EXPECT_FALSE(form->mnuOptRound->Checked());
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(MainWindow, TheTrackBarsChannelIsPlainAndTheDisabledBarIsGreyedAsAWhole) {
    TTrack& track = *form->Track;
    // Half of the range puts the thumb near the middle, clear of the columns at one and three
    // quarters of the groove. The ASSERT below makes sure of it, since a thumb in one column would
    // spoil the comparison.
    track.SetMax(1000);
    track.SetPosition(500);
    const QRect groove = sliderPart(track, QStyle::SC_SliderGroove);
    const QRect thumb = sliderPart(track, QStyle::SC_SliderHandle);
    // Two columns through the channel, a quarter in from either end, away from the thumb.
    const QRect leftColumn(groove.left() + groove.width() / 4, groove.top(), 1, groove.height());
    const QRect rightColumn = leftColumn.translated(groove.width() / 2, 0);
    ASSERT_FALSE(leftColumn.intersects(thumb) || rightColumn.intersects(thumb));

    track.setEnabled(true);
    const QImage enabled = track.grab().toImage();
    EXPECT_EQ(enabled.copy(leftColumn), enabled.copy(rightColumn))
        << "the channel is filled in on one side of the thumb";
    // Two blank columns would be equal too; this proves that a channel is drawn there at all.
    EXPECT_GT(contrast(enabled, leftColumn), 0);

    track.setEnabled(false);
    const QImage disabled = track.grab().toImage();
    EXPECT_EQ(disabled.copy(leftColumn), disabled.copy(rightColumn));
    // Whole-number form of "less than three quarters": if the enabled part has a contrast of 100,
    // the disabled one may have at most 74.
    for (const QRect& part : {thumb, leftColumn})
        EXPECT_LT(contrast(disabled, part) * 4, contrast(enabled, part) * 3)
            << "greyed: the thumb and the channel stand out less when disabled";
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    // Returning false passes the event on, so the widget still paints itself; true would swallow
    // the paint and leave the picture stale.
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The position is refreshed ten times a second during playback, mostly by less than a pixel of
// the thumb: the track bar repaints when its thumb moves from where it was last drawn, and only
// then, however the steps add up; its value follows every step.
TEST_F(MainWindow, ANewPositionRepaintsTheTrackBarExactlyWhenItsThumbMoves) {
    showAndActivate();
    TTrack& track = *form->Track;
    track.setEnabled(true);
    track.SetMax(1000000);
    track.SetPosition(500000);
    // Delivers the paints still due from showing the window and setting the range, so that they
    // are not counted against the first step.
    QCoreApplication::processEvents();
    PaintCounter counter(&track);
    QRect drawn = sliderPart(track, QStyle::SC_SliderHandle);
    // Steps of 100 ms and 1 s (many to a pixel here), then jumps, back and forth.
    std::vector<int> positions;
    // The first 20 positions run from 500100 to 502000, the next 20 from 521000 to 540000. On a
    // track 453 pixels wide a pixel is worth over 2000 units, so many steps leave the thumb where
    // it is.
    for (int step = 1; step <= 40; ++step)
        positions.push_back(500000 + step * (step <= 20 ? 100 : 1000));
    for (int jump : {900000, 0, 1, 1000000, 999999, 500000})
        positions.push_back(jump);
    int moves = 0;
    for (const int position : positions) {
        // The grab at the end of each round paints the track bar as well and is counted too. So
        // the count restarts here and must be read before that grab.
        counter.paints = 0;
        track.SetPosition(position);
        QCoreApplication::processEvents();
        EXPECT_EQ(track.Position(), position);
        const QRect thumb = sliderPart(track, QStyle::SC_SliderHandle);
        const bool moved = thumb != drawn;
        moves += moved ? 1 : 0;
        EXPECT_EQ(counter.paints > 0, moved) << "at " << position << ", thumb at " << thumb.x()
                                             << " px, drawn at " << drawn.x() << " px";
        // Moves on only after a paint. If a due repaint were missed, the thumb would go on
        // differing from the drawn one, and the following steps would report it too.
        if (counter.paints > 0)
            drawn = thumb;
        // What the window shows is what a full repaint would draw.
        const QImage shown =
            form->screen()
                ->grabWindow(form->winId(), track.mapTo(form.get(), QPoint()).x(),
                             track.mapTo(form.get(), QPoint()).y(), track.width(), track.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        // Both pictures are brought to one pixel format first, since QImage does not treat images
        // of different formats as equal.
        ASSERT_EQ(shown, track.grab().toImage().convertToFormat(QImage::Format_RGB32))
            << "at " << position;
    }
    EXPECT_GT(moves, 8) << "the steps should move the thumb now and then";
    // There are 46 positions, so at most 25 may move the thumb. Otherwise too few steps would be
    // left to show that an unmoved thumb causes no repaint.
    EXPECT_LT(moves, static_cast<int>(positions.size()) - 20);
}

TEST_F(MainWindow, DisabledControlsIgnoreTheMouse) {
    showAndActivate();
    form->Track->SetMax(1000);
    int changes = 0;
    // Set after SetMax, so a change of the range cannot be counted as a change made by the mouse.
    form->Track->OnChange = [&] { ++changes; };
    // Far to the right of the thumb, which rests at 0, so a click that got through would be
    // noticed.
    QTest::mouseClick(form->Track, Qt::LeftButton, {}, QPoint(400, 10));
    EXPECT_EQ(form->Track->Position(), 0);
    EXPECT_EQ(changes, 0);
}

} // namespace

namespace {

TEST_F(MainWindowFixture, OnActivationTheFocusGoesToTheFirstEnabledControlOrStaysWithTheWindow) {
    showAndActivate();
    // At first both focusable controls are disabled, so nothing inside the window may hold the
    // focus. The streamed text is evaluated only on failure, and then the focus widget is not
    // null.
    EXPECT_TRUE(QApplication::focusWidget() == nullptr || QApplication::focusWidget() == form.get())
        << QApplication::focusWidget()->metaObject()->className();
    // Hiding the window and clearing its focus makes the second activation choose afresh, this
    // time with both controls enabled.
    form->hide();
    form->cmbFiles->setEnabled(true);
    form->Track->setEnabled(true);
    form->clearFocus();
    showAndActivate();
    EXPECT_EQ(QApplication::focusWidget(), form->cmbFiles);
    QTest::keyClick(form->cmbFiles, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Track);
}

} // namespace
