// The real boxes and the real open dialog, shown and answered from inside their modal loops.
#include "EventLoopWait.h"
#include "ui/DialogFrame.h"
#include "ui/QtDialogProvider.h"
#include "ui/TImageList.h"
#include "ui/TOpenDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using quavero::ui::MessageButtons;
using quavero::ui::QtDialogProvider;

// Runs `whileShown` on the next modal window of the type that appears, then closes it unless
// `whileShown` has. Whatever happens, no window is left to wait on.
template <class Window> void onceShown(const std::function<void(Window&)>& whileShown) {
    // Must be called before the code that opens the window, since that code blocks in its own
    // event loop and the timer can only fire there. The timer lives on the heap because this
    // function returns long before the window appears.
    auto* poll = new QTimer;
    poll->setInterval(10);
    // The handler is a const lambda holding copies, so the count sits behind a pointer to survive
    // from one tick to the next.
    auto started = std::make_shared<int>(0);
    // The callback is copied, but what it captured by reference is not: those locals must live
    // until the modal call has returned.
    QObject::connect(poll, &QTimer::timeout, [poll, started, whileShown] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        // Gives up after about five seconds: at 10 ms a tick, empty ticks 1 to 499 return here and
        // the 500th falls through to the failure below. A modal window of another type counts as
        // none.
        if (window == nullptr && ++*started < 500)
            return;
        // Stopped before the callback runs, because the callback may open a nested modal loop in
        // which this timer would otherwise fire again. Deletion is deferred since the timer is
        // still emitting its signal.
        poll->stop();
        poll->deleteLater();
        if (window == nullptr) {
            ADD_FAILURE() << "no " << Window::staticMetaObject.className() << " appeared";
            // Some other dialog may be what blocks the test, so visible ones are rejected to let
            // the modal call return.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible())
                    dialog->reject();
            return;
        }
        whileShown(*window);
        // A callback that accepted the window has hidden it, and its result stands. An ASSERT
        // failing inside the callback leaves only the callback, so the window is still closed
        // here.
        if (window->isVisible())
            window->reject();
    });
    poll->start();
}

void expectCloseBoxAlone(QWidget& window) {
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.testAttribute(Qt::WA_X11NetWmWindowTypeToolBar))
        << "the window type that keeps the window manager from adding minimize";
}

TEST(MessageBox, IsWideEnoughForItsCaptionAndHasTheCloseBoxAlone) {
    const char* captions[] = {
        "Подтвердите ваше идиотское решение", // the first cleanup confirmation
        "Ошибка",
        "a-very-long-file-name-of-a-song-someone-saved-years-ago.mid - Quavero",
    };
    for (const char* caption : captions) {
        const QString title = QString::fromUtf8(caption);
        int width = 0;
        // The width is taken while the box is shown, as the box is out of reach once the call
        // returns. It starts at 0, which no caption's title bar fits into.
        onceShown<QMessageBox>([&](QMessageBox& box) {
            width = box.width();
            expectCloseBoxAlone(box);
        });
        // The two calls take their strings in opposite order: here the text comes before the
        // caption, in showErrorBox the caption comes first.
        QtDialogProvider().showMessageBox(nullptr, QStringLiteral("Вы уверены?"), title,
                                          MessageButtons::OkCancel);
        EXPECT_GE(width, quavero::ui::titleBarWidth(title)) << caption;

        onceShown<QMessageBox>([&](QMessageBox& box) { width = box.width(); });
        QtDialogProvider().showErrorBox(nullptr, title, QStringLiteral("No MCI device open."));
        EXPECT_GE(width, quavero::ui::titleBarWidth(title)) << caption;
    }
}

TEST(MessageBox, ShowsTheProgramsIconAlsoWithNoWindowToBelongTo) {
    // As the error box of a failed opening at start-up, before the main window exists.
    const QImage program =
        quavero::ui::resourcePicture(QStringLiteral("quavero.xpm"), {32, 32}).toImage();
    // Two null images compare equal, so without this check the comparison at the end could pass
    // with no picture at all.
    ASSERT_FALSE(program.isNull());
    QImage shown;
    onceShown<QMessageBox>(
        [&](QMessageBox& box) { shown = box.windowIcon().pixmap(32, 32).toImage(); });
    QtDialogProvider().showErrorBox(nullptr, QStringLiteral("missing.mid - Quavero"),
                                    QStringLiteral("Файл «missing.mid» не найден."));
    // Images of different formats do not compare equal even when they look alike, hence the common
    // format.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
              program.convertToFormat(QImage::Format_ARGB32));
}

TEST(MessageBox, TitleBarRoomIsTheCaptionInBoldAndTheSameRoomForIconAndButtons) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // An empty caption leaves just the fixed room. If that were 80 and a caption 200 wide in bold,
    // the loop would expect exactly 280.
    const int room = quavero::ui::titleBarWidth(QString());
    EXPECT_GE(room, 4 * metrics.height()) << "an icon and three buttons, about square";
    for (const char* caption : {"Ошибка", "Подтвердите ваше идиотское решение", "WWWWWWWWWW"}) {
        const QString text = QString::fromUtf8(caption);
        EXPECT_EQ(quavero::ui::titleBarWidth(text), room + metrics.horizontalAdvance(text))
            << caption;
    }
}

// Folders for the open dialog: start (where it opens) and x, with a few files each.
class OpenDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // The folders come first, because opening a file for writing does not create its folder.
        // The files stay empty: only their names matter here.
        for (const char* folder : {"start", "x"})
            ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromLatin1(folder)));
        for (const char* name : {"x/a.mid", "x/b.mid", "x/c.wav", "start/p.mid", "start/q.rmi"}) {
            QFile file(path(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        dialog.SetFilter(QStringLiteral(
            "mid, rmi|*.mid; *.rmi|mid|*.mid|rmi|*.rmi|wav|*.wav|Все типы|*.mid;*.rmi;*.wav"));
        // Counted from 1, so 5 is the last of the five name and pattern pairs.
        dialog.SetFilterIndex(5);
        dialog.SetOptions(ofReadOnly | ofHideReadOnly | ofNoChangeDir | ofAllowMultiSelect |
                          ofPathMustExist | ofFileMustExist);
        dialog.SetInitialDir(path("start"));
    }
    QString path(const char* name) const { return root.filePath(QString::fromUtf8(name)); }
    // Blocks until the dialog is closed, so onceShown has to be set up beforehand. The tests
    // expect true for an accepted dialog and false for a rejected one.
    bool run() { return QtDialogProvider().runOpenDialog(nullptr, dialog); }

    // Leaves the name field holding `names` and the dialog's file list selecting `selected`, in
    // that order, as the list may be left when it rebuilds its selection while the user types.
    static void nameAndSelect(QFileDialog& fileDialog, const QString& names,
                              const QStringList& selected) {
        // These are object names inside Qt's own widget dialog. A native dialog has no such
        // children, and the assertion below would fail.
        auto* nameField = fileDialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* list = fileDialog.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_TRUE(nameField && list);
        // Works only while the list shows the file system model directly; with a proxy model
        // between them the cast would give null.
        auto* model = qobject_cast<QFileSystemModel*>(list->model());
        ASSERT_NE(model, nullptr);
        list->selectionModel()->clearSelection();
        for (const QString& file : selected)
            list->selectionModel()->select(model->index(file),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Without the blocker the dialog would hear textChanged and adjust the selection to the
        // typed names, undoing the mismatch just set up.
        const QSignalBlocker quiet(nameField);
        nameField->setText(names);
    }

    // What the dialog's Open button and Enter do.
    static void confirm(QFileDialog& fileDialog) {
        // accept is protected in QFileDialog, so it is invoked by name. The direct connection
        // means it has run to its end when this returns, including a warning box it may show.
        QMetaObject::invokeMethod(&fileDialog, "accept", Qt::DirectConnection);
    }

    QTemporaryDir root;
    TOpenDialog dialog{nullptr};
};

TEST_F(OpenDialog, ShowsTheFilterNamesAloneAndStartsWithAllTypes) {
    QStringList shown;
    QString current;
    QStringList patterns;
    onceShown<QFileDialog>([&](QFileDialog& fileDialog) {
        auto* types = fileDialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
        current = types->currentText();
        auto* list = fileDialog.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        patterns = qobject_cast<QFileSystemModel*>(list->model())->nameFilters();
    });
    // The callback only looks, so onceShown rejects the dialog and the run reports no choice.
    EXPECT_FALSE(run());
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("mid, rmi"), QStringLiteral("mid"), QStringLiteral("rmi"),
                           QStringLiteral("wav"), QStringLiteral("Все типы")}));
    EXPECT_EQ(current, QStringLiteral("Все типы"));
    // The patterns still choose the files listed.
    EXPECT_EQ(patterns, (QStringList{QStringLiteral("*.mid"), QStringLiteral("*.rmi"),
                                     QStringLiteral("*.wav")}));
}

struct NamedCase {
    const char* description;
    // Raw text of the name field, quotes included. The expected files follow its order, while the
    // selection is there to disagree with it.
    QString names;
    QStringList selected;
    QStringList expected;
};

TEST_F(OpenDialog, AnswersWithTheNamedFilesInTheOrderTheyWereNamed) {
    const QString a = path("x/a.mid"), b = path("x/b.mid"), c = path("x/c.wav");
    const QString p = path("start/p.mid"), q = path("start/q.rmi");
    // Wraps each name in quotes with a space between: x and y become "x" "y".
    auto quoted = [](const QStringList& names) {
        return u'"' + names.join(QStringLiteral("\" \"")) + u'"';
    };
    const NamedCase cases[] = {
        {"full paths, the list selecting them the other way round", quoted({b, a}), {a, b}, {b, a}},
        {"full paths, the list missing the second", quoted({a, b}), {a}, {a, b}},
        {"three, the list in its own order", quoted({c, a, b}), {a, b, c}, {c, a, b}},
        {"relative to the dialog's folder", QStringLiteral("\"q.rmi\" \"p.mid\""), {p, q}, {q, p}},
        {"a name twice", quoted({a, b, a}), {a, b}, {a, b, a}},
    };
    for (const NamedCase& named : cases) {
        onceShown<QFileDialog>([&](QFileDialog& fileDialog) {
            nameAndSelect(fileDialog, named.names, named.selected);
            confirm(fileDialog);
        });
        ASSERT_TRUE(run()) << named.description;
        EXPECT_EQ(dialog.Files(), named.expected) << named.description;
        // The single file name is the first one named, not the first one in the list: for b, a it
        // is b.
        EXPECT_EQ(dialog.FileName(), named.expected.first()) << named.description;
    }
}

TEST_F(OpenDialog, NamesTheKindsOfItsEntriesInRussian) {
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("start/sub")));
    QString folderKind;
    onceShown<QFileDialog>([&](QFileDialog& fileDialog) {
        auto* list = fileDialog.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        auto* model = qobject_cast<QFileSystemModel*>(list->model());
        ASSERT_NE(model, nullptr);
        // The kind column of the detailed view; the model fills it in from its own thread.
        const auto kindOfSub = [&] {
            // The index is looked up anew on each call, since the model may still be loading the
            // folder. Column 2 holds the kind.
            return model->index(path("start/sub")).siblingAtColumn(2).data().toString();
        };
        quavero::testing::processEventsUntil([&] { return !kindOfSub().isEmpty(); });
        folderKind = kindOfSub();
    });
    EXPECT_FALSE(run());
    EXPECT_EQ(folderKind, QStringLiteral("Папка"));
}

TEST_F(OpenDialog, RefusesNamesOfWhichOneDoesNotExist) {
    const QString a = path("x/a.mid");
    bool stillShown = false;
    QString warning;
    onceShown<QFileDialog>([&](QFileDialog& fileDialog) {
        nameAndSelect(fileDialog, u'"' + a + QStringLiteral("\" \"") + path("x/gone.mid") + u'"',
                      {a});
        // Set up before confirm, which does not return until the warning is closed. While the file
        // dialog is still the active modal window, the cast to QMessageBox gives null and the
        // polling goes on.
        onceShown<QMessageBox>([&](QMessageBox& box) { warning = box.text(); });
        confirm(fileDialog);
        // Read after the warning has gone and before onceShown rejects the dialog, so it tells a
        // refusal from an acceptance.
        stillShown = fileDialog.isVisible();
    });
    EXPECT_FALSE(run());
    EXPECT_TRUE(stillShown);
    // Only the first line is compared: the bare name without its folder.
    EXPECT_TRUE(warning.startsWith(QStringLiteral("gone.mid\n"))) << warning.toStdString();
}

} // namespace
