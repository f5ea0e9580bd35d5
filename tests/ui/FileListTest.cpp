/*
 * Checks the drop-down of the file list as it appears on screen: where it opens and how its
 * entries are painted. dropDown() fills, enables and opens the list and lets events run before
 * anything is measured; the tests then read geometry and grabbed pixels.
 */
#include "MainWindowFixture.h"

#include <QAbstractItemView>
#include <QTest>

namespace {

class FileList : public MainWindowFixture {
protected:
    // The window's file list with three entries, dropped down.
    QAbstractItemView& dropDown() {
        // Adding to an empty combo box makes entry 0 current, and the drawing test relies on that
        // for its highlighted row.
        form->cmbFiles->addItems(
            {QStringLiteral("one.mid"), QStringLiteral("tune.wav"), QStringLiteral("three.rmi")});
        form->cmbFiles->setEnabled(true);
        showAndActivate();
        form->cmbFiles->showPopup();
        QCoreApplication::processEvents();
        return *form->cmbFiles->view();
    }
    void TearDown() override {
        // The popup is closed while the form still exists, since the base class destroys the form.
        form->cmbFiles->hidePopup();
        MainWindowFixture::TearDown();
    }
};

// The first column of `row` that holds ink against the row's left edge.
int firstInkColumn(const QImage& image, const QRect& row) {
    // The row's own corner gives the background, and the difference is taken without sign, so
    // light text on the highlight is found as well as dark text on white. A blank row gives -1.
    const int background = QColor(image.pixel(row.topLeft())).lightness();
    for (int x = row.left(); x <= row.right(); ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (std::abs(QColor(image.pixel(x, y)).lightness() - background) > 100)
                return x;
    return -1;
}

TEST_F(FileList, DropsDownBelowTheBox) {
    QAbstractItemView& view = dropDown();
    const QWidget* popup = view.window();
    ASSERT_TRUE(popup->isVisible());
    // In global coordinates, because the popup is a separate window. bottom() is the box's last
    // row, top + height - 1, so an overlap of that one row still passes.
    const QRect box(form->cmbFiles->mapToGlobal(QPoint(0, 0)), form->cmbFiles->size());
    EXPECT_GE(popup->geometry().top(), box.bottom()) << "the list covers the box";
    EXPECT_GE(popup->width(), box.width());
}

TEST_F(FileList, DrawsEachEntryAsItsTextTwoPixelsInOnItsWholeBackground) {
    QAbstractItemView& view = dropDown();
    const QImage drawn = view.viewport()->grab().toImage();
    const QColor highlight = view.palette().color(QPalette::Active, QPalette::Highlight);
    const QRect selected = view.visualRect(view.model()->index(0, 0));
    ASSERT_EQ(form->cmbFiles->currentIndex(), 0);
    for (int y = selected.top(); y <= selected.bottom(); ++y)
        EXPECT_EQ(QColor(drawn.pixel(selected.left(), y)), highlight)
            << "row " << y << ": the highlight leaves a strip at the left";
    for (int row = 0; row < 3; ++row) {
        const QRect entry = view.visualRect(view.model()->index(row, 0));
        EXPECT_EQ(entry.height(), 16);
        // A row without ink comes out negative and fails the lower bound. Text placed at 2 can
        // show its first ink at 3, as a glyph may leave its first column clear.
        const int ink = firstInkColumn(drawn, entry) - entry.left();
        EXPECT_GE(ink, 2) << "row " << row;
        EXPECT_LE(ink, 3) << "row " << row << ": the text starts further in than 2 pixels";
    }
}

} // namespace
