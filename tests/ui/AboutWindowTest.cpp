/*
 * Opens the About window through the menu item, inspects it while its modal loop runs, and closes
 * it by its own button. The helper queues its callback before it triggers the item, so the checks
 * run inside the loop and the test goes on once the window has closed. Tests that need just
 * geometry, texts or painted pixels read the fixture's `about` directly, without showing it.
 */
#include "EventLoopWait.h"
#include "MainWindowFixture.h"

#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

using AboutWindow = MainWindowFixture;

// Runs the About item of the menu; the window is closed from inside its modal loop by `whileShown`.
void showAboutFromTheMenu(TForm1& form, const std::function<void(TfrmAbout&)>& whileShown) {
    // Queued before the trigger, because trigger() comes back only after the window has closed;
    // the timer then fires inside the modal loop. Capturing by reference works since this function
    // is still on the stack at that moment. Without the click at the end the loop would go on.
    QTimer::singleShot(0, [&] {
        whileShown(*frmAbout);
        frmAbout->btnClose->click();
    });
    form.mnuHelpAbout->trigger();
}

TEST_F(AboutWindow, IsCentredTheFirstTimeAndStaysWhereTheUserLeftIt) {
    EXPECT_FALSE(about->isVisible());
    QPoint first;
    showAboutFromTheMenu(*form, [&](TfrmAbout& window) {
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.isModal());
        first = window.pos();
        // The move stands for a drag by the user. The second showing must come up at this same
        // place, so centring may happen just once.
        window.move(first + QPoint(37, 21));
    });
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Integer halves: the designed 265 x 241 adds 132 and 120. QRect::center() drops halves too,
    // so the comparison needs no tolerance.
    EXPECT_EQ(first + QPoint(about->width() / 2, about->height() / 2), screen.center());
    EXPECT_FALSE(about->isVisible());

    QPoint second;
    showAboutFromTheMenu(*form, [&](TfrmAbout& window) { second = window.pos(); });
    EXPECT_EQ(second, first + QPoint(37, 21));
}

TEST_F(AboutWindow, FocusesAndSelectsTheWebAddressOnFirstShowing) {
    showAboutFromTheMenu(*form, [&](TfrmAbout& window) {
        EXPECT_EQ(window.focusWidget(), window.txtWWW);
        EXPECT_EQ(window.txtWWW->selectedText(), window.txtWWW->text());
    });
}

TEST_F(AboutWindow, EscapeDoesNotCloseIt) {
    showAboutFromTheMenu(*form, [&](TfrmAbout& window) {
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_TRUE(window.isVisible());
        // Sent to the edit as well: a key that the focused child does not accept travels on to its
        // window, and a QDialog by default closes on Escape.
        QTest::keyClick(window.txtWWW, Qt::Key_Escape);
        EXPECT_TRUE(window.isVisible());
    });
}

TEST_F(AboutWindow, AddressesCanBeSelectedButNotChanged) {
    showAboutFromTheMenu(*form, [&](TfrmAbout& window) {
        for (QLineEdit* box : {window.txtWWW, window.Edit1}) {
            const QString before = box->text();
            box->setFocus();
            // The letters try insertion and Backspace tries deletion; selecting must still work
            // afterwards.
            QTest::keyClicks(box, QStringLiteral("xyz"));
            QTest::keyClick(box, Qt::Key_Backspace);
            EXPECT_EQ(box->text(), before);
            box->selectAll();
            EXPECT_EQ(box->selectedText(), before);
        }
    });
}

TEST_F(AboutWindow, HasItsDesignedControls) {
    EXPECT_EQ(about->size(), QSize(265, 241));
    EXPECT_EQ(about->txt1->text(), QStringLiteral("Quavero"));
    EXPECT_EQ(about->txt1->TextStyle(), tsRaised);
    EXPECT_EQ(about->txt2->TextStyle(), tsRaised);
    EXPECT_EQ(about->txt1->pos(), QPoint(64, 8));
    EXPECT_EQ(about->btnClose->geometry(), QRect(200, 184, 49, 49));
    EXPECT_EQ(about->txtWWW->geometry(), QRect(64, 120, 177, 17));
    EXPECT_EQ(about->Edit1->geometry(), QRect(64, 144, 177, 17));
    // The focus chain is a ring that also holds widgets without Tab focus, so those are skipped.
    // Stopping at the start keeps the loop finite if there is no other stop; the expectation then
    // fails.
    QWidget* next = about->txtWWW->nextInFocusChain();
    while (next != about->txtWWW && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, about->Edit1);
    EXPECT_TRUE(about->txtWWW->isReadOnly() && about->Edit1->isReadOnly());
    // A label fresh from its constructor shows that tsRaised above is set by the window and is not
    // the default.
    TRzLabel plain(nullptr);
    EXPECT_EQ(plain.TextStyle(), tsRecessed);
}

// The lowest row of `area` that holds ink: for a text without descenders, its baseline.
int lowestInkRow(const QImage& image, const QRect& area) {
    // The top left pixel serves as background, so the area must not begin on ink. On a white
    // ground of 255 a lightness of 154 counts as ink and 155 does not, which leaves out faint
    // smoothing at the edges of letters.
    const int background = QColor(image.pixel(area.topLeft())).lightness();
    for (int y = area.bottom(); y >= area.top(); --y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (std::abs(QColor(image.pixel(x, y)).lightness() - background) > 100)
                return y;
    return -1;
}

TEST_F(AboutWindow, TheAddressesStandOnTheBaselinesOfTheirLabels) {
    for (auto [label, box] :
         {std::pair{about->lbWWW, about->txtWWW}, std::pair{about->lbEMail, about->Edit1}}) {
        // The label's own word in the box: the same letters end on the same row when the two
        // texts share a baseline.
        box->setText(label->text());
        // A selection would paint its highlight in the box, and those pixels could pass for ink.
        box->deselect();
        // Label and box are both measured in this one image, so their geometries must be relative
        // to the window itself, with one image pixel to each logical pixel.
        const QImage window = about->grab().toImage();
        const int labelRow = lowestInkRow(window, label->geometry());
        // Without this, two blank areas would both give -1 and count as aligned.
        ASSERT_GE(labelRow, 0);
        EXPECT_EQ(lowestInkRow(window, box->geometry()), labelRow) << label->text().toStdString();
    }
}

TEST_F(AboutWindow, HasTheCloseBoxAlone) {
    showAboutFromTheMenu(*form, [&](TfrmAbout& window) {
        const Qt::WindowFlags flags = window.windowFlags();
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(window.testAttribute(Qt::WA_X11NetWmWindowTypeToolBar))
            << "the window type that keeps the window manager from adding minimize";
    });
}

TEST_F(AboutWindow, TheMainWindowsTimersGoOnWhileItIsShown) {
    int ticks = 0;
    form->Timer2->OnTimer = [&] { ++ticks; };
    form->Timer2->SetEnabled(true);
    showAboutFromTheMenu(*form, [&](TfrmAbout&) {
        // Events are pumped while the window is still open, since the helper clicks Close as soon
        // as this callback returns. A second tick shows that the timer repeats.
        quavero::testing::processEventsUntil([&] { return ticks >= 2; });
    });
    EXPECT_GE(ticks, 2);
}

} // namespace
