// Files dropped on the main window, as a file manager drops them: a "text/uri-list" of file
// URIs. The sound files among them do what choosing them in the open dialog does.
#include "PlayerFixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <cstdio>

namespace {

// What the window shows and the device holds after an opening.
struct Shown {
    QStringList paths;
    QStringList names;
    int current;
    QString caption;
    QString length;
    bool play, stop, track, list;
    QString deviceFile;
    TMPModes mode;
    QString dialogFile;
    QStringList errorCaptions;
    // Compares all fields, so a new field joins every comparison in these tests without further
    // work.
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this overload by the argument's type and uses it when two states differ;
// without it a failure would show only raw bytes.
void PrintTo(const Shown& state, std::ostream* out) {
    *out << "{paths [" << state.paths.join(u' ').toStdString() << "], names ["
         << state.names.join(u' ').toStdString() << "], current " << state.current << ", caption '"
         << state.caption.toStdString() << "', length '" << state.length.toStdString() << "', play "
         << state.play << ", stop " << state.stop << ", track " << state.track << ", list "
         << state.list << ", device '" << state.deviceFile.toStdString() << "' mode " << state.mode
         << ", dialog '" << state.dialogFile.toStdString() << "', errors ["
         << state.errorCaptions.join(u'|').toStdString() << "]}";
}

class Drop : public PlayerFixture {
protected:
    static QByteArray uri(const QString& path) { return QUrl::fromLocalFile(path).toEncoded(); }
    // Every line, the last included, ends in CR LF, as the text/uri-list format has it.
    static QByteArray uriList(const QList<QByteArray>& lines) {
        QByteArray list;
        for (const QByteArray& line : lines)
            list += line + "\r\n";
        return list;
    }

    // Drags the list over target and drops it there; true when the window took the drag.
    static bool drop(QWidget* target, const QByteArray& list) {
        // The events keep only a pointer to the data, so it must outlive both of them. sendEvent
        // returns after delivery, which makes a local object enough.
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), list);
        const QPoint inside(target->width() / 2, target->height() / 2);
        QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // A drop follows only an accepted drag, as on a real desktop. A refused drag therefore
        // ends here, and the window never sees the drop event.
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(inside), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }

    Shown shown() {
        // The values stand in the order in which Shown declares its fields. The three empty lists
        // are paths, names and errorCaptions, filled below.
        Shown state{{},
                    {},
                    form->cmbFiles->currentIndex(),
                    form->windowTitle(),
                    form->txtLabel->text(),
                    form->btnBarPlay->isEnabled(),
                    form->btnBarStop->isEnabled(),
                    form->Track->isEnabled(),
                    form->cmbFiles->isEnabled(),
                    form->MediaPlayer->FileName(),
                    form->MediaPlayer->Mode(),
                    form->dlgOpenDialog.FileName(),
                    {}};
        // cmbPaths and cmbFiles run in parallel, so one index reads the path and the name of the
        // same entry.
        for (int i = 0; i < form->cmbPaths->count(); ++i) {
            state.paths << form->cmbPaths->itemText(i);
            state.names << form->cmbFiles->itemText(i);
        }
        for (const auto& box : dialogs->errors())
            state.errorCaptions << box.caption;
        return state;
    }

    // The window after the given opening, from a fresh start that first played "first.mid"
    // when whilePlaying is set.
    Shown after(const std::function<void()>& opening, bool whilePlaying) {
        // The old window goes first, because start() would otherwise build the new one while the
        // old still exists. Clearing the dialogs keeps errors of an earlier run out of the next
        // snapshot.
        form.reset();
        dialogs->clear();
        start();
        if (whilePlaying) {
            // Only 500 of the 2000 ms are played, so the track is still sounding when the opening
            // under test begins.
            choose({midi("first.mid", 2000)});
            form->btnBarPlay->click();
            play(500);
        }
        opening();
        // Notices posted by the opening, such as those of a track it closed, must arrive before
        // the snapshot, or it would show a state that is not yet settled.
        deliverNotices();
        return shown();
    }
};

TEST_F(Drop, SoundFilesAmongTheDroppedDoWhatChoosingThemInTheDialogDoes) {
    const QString one = wave("one.wav", 300);
    const QString two = midi("two.MID", 1200);
    const QString three = midi("three.rmi", 700);
    const QString missing = folder.filePath(QStringLiteral("gone.mid"));
    QDir(folder.path()).mkdir(QStringLiteral("folder"));
    // Entries that must be left out: two wrong suffixes, a folder, a remote address and a comment
    // line. They are mixed in between the sound files, so the order of the remaining ones is
    // tested too.
    const QByteArray others[] = {uri(folder.filePath(QStringLiteral("notes.txt"))),
                                 uri(folder.filePath(QStringLiteral("folder")) + u'/'),
                                 "http://example.org/remote.mid", "# a comment line",
                                 uri(folder.filePath(QStringLiteral("picture.png")))};
    struct Case {
        const char* label;
        QList<QByteArray> dropped;
        QStringList chosen; // what the dialog would have returned
    };
    const Case cases[] = {
        {"three sound files", {uri(two), uri(one), uri(three)}, {two, one, three}},
        {"other files left out",
         {others[0], uri(one), others[1], others[2], uri(two), others[3], others[4]},
         {one, two}},
        {"a first file that cannot be opened", {uri(missing), uri(one)}, {missing, one}},
    };
    for (const Case& dropCase : cases) {
        for (const bool whilePlaying : {false, true}) {
            // Both openings run inside one pass, so the trace names the case and the playing state
            // for a failure in either.
            SCOPED_TRACE(std::string(dropCase.label) + (whilePlaying ? ", while playing" : ""));
            const Shown dropped = after(
                [&] { EXPECT_TRUE(drop(form.get(), uriList(dropCase.dropped))); }, whilePlaying);
            const Shown chosen = after([&] { choose(dropCase.chosen); }, whilePlaying);
            EXPECT_EQ(dropped, chosen);
            // Equality alone would also hold if both ways went wrong alike, so the paths are
            // checked against the expected list as well.
            EXPECT_EQ(dropped.paths, dropCase.chosen);
        }
    }
}

TEST_F(Drop, LandsOnTheWindowWhereverItFallsEvenOnADisabledControl) {
    const QString one = wave("one.wav", 300);
    start();
    // Makes sure the first drop really meets a disabled control: with nothing open the file list
    // is off.
    ASSERT_FALSE(form->cmbFiles->isEnabled());
    EXPECT_TRUE(drop(form->cmbFiles, uriList({uri(one)})));
    EXPECT_EQ(form->MediaPlayer->FileName(), one);
    const QString two = wave("two.wav", 300);
    // The second drop lands on another control while a file is open, and it replaces that file.
    EXPECT_TRUE(drop(form->Track, uriList({uri(two)})));
    EXPECT_EQ(form->MediaPlayer->FileName(), two);
    EXPECT_TRUE(stopped());
}

TEST_F(Drop, ADragWithoutASoundFileIsRefusedAndChangesNothing) {
    start();
    choose({wave("one.wav", 300)});
    // Taken with a file open, so a refused drag that cleared the list or closed the device would
    // show as a difference.
    const Shown before = shown();
    EXPECT_FALSE(drop(form.get(), uriList({uri(folder.filePath(QStringLiteral("a.txt"))),
                                           "http://example.org/b.mid"})));
    EXPECT_FALSE(drop(form.get(), QByteArray()));
    EXPECT_EQ(shown(), before);
}

TEST_F(Drop, ANameThatIsNotUtf8Opens) {
    const QString plain = wave("plain.wav", 300);
    // The bytes 0xff and 0xfe occur in no UTF-8 text. The sound is therefore written under a plain
    // name first and then renamed through the C library, which takes the bytes as they are.
    const QByteArray bytes = QFile::encodeName(folder.path()) + "/\xff\xfe.wav";
    ASSERT_EQ(std::rename(QFile::encodeName(plain).constData(), bytes.constData()), 0);
    start();
    // The slash is exempt from the encoding so the path keeps its folders; the two odd bytes
    // become %FF and %FE.
    EXPECT_TRUE(drop(form.get(), uriList({"file://" + bytes.toPercentEncoding("/")})));
    std::remove(bytes.constData());
    // The streamed message is evaluated only when the check fails, so errors()[0] is never read
    // from an empty list.
    EXPECT_TRUE(dialogs->errors().empty()) << dialogs->errors()[0].message.toStdString();
    EXPECT_EQ(form->MediaPlayer->Mode(), mpStopped);
    EXPECT_EQ(name(0), QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd.wav"));
}

} // namespace
