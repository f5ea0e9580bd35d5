// The player as a process of its own, as the program's entry makes it (the application object,
// the termination signals, the three windows, the message loop), driven by lines on stdin
// instead of a user, and telling on stdout what it shows, so that a test can run several of
// them on one store and end them by signal or by kill at chosen moments.
//
// Commands, one a line: "associate" (clicks Options, Associate), "cleanup" (chooses the cleanup
// from the menu and presses its button; every box is answered OK), "round" (clicks the loop
// option), "move X Y" (moves the window), "about" (shows the About window, modally, saying
// "modal" once it is up), "pause-saves" (from now on every value written stops
// the process until a line "go" comes), "state", "close" (the window's close box).
// It answers each command with a line "done ..." after the boxes it showed ("box: ...",
// "error: ..."), and begins with "ready ..." once its message loop runs.
#include "settings/RegistryStore.h"
#include "ui/DialogProvider.h"
#include "ui/TApplication.h"
#include "ui/TForm1.h"
#include "ui/TerminationSignals.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmDel.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// One line from stdin, read a byte at a time so that nothing beyond it is taken from the pipe;
// empty at its end.
QString readLine() {
    QByteArray line;
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n')
        line.append(byte);
    return QString::fromUtf8(line);
}

// Answers every box OK and tells what it showed; the open dialog is cancelled.
class TellingDialogs final : public quavero::ui::DialogProvider {
public:
    void showErrorBox(QWidget*, const QString&, const QString& message) override {
        say(QStringLiteral("error: ") + message);
    }
    quavero::ui::MessageResult showMessageBox(QWidget*, const QString& message, const QString&,
                                              quavero::ui::MessageButtons) override {
        say(QStringLiteral("box: ") + message);
        return quavero::ui::MessageResult::Ok;
    }
    bool runOpenDialog(QWidget*, TOpenDialog&) override { return false; }
};

QString state(const TForm1& window) {
    return QStringLiteral("as=%1 round=%2 left=%3 top=%4")
        .arg(window.mnuOptAs->Checked() ? 1 : 0)
        .arg(window.mnuOptRound->Checked() ? 1 : 0)
        .arg(window.x())
        .arg(window.y());
}

void obey(const QString& command, TForm1& window, TfrmDel& cleanup) {
    const QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    if (words[0] == QLatin1String("associate")) {
        window.mnuOptAs->trigger();
    } else if (words[0] == QLatin1String("about")) {
        QTimer::singleShot(0, &window, [] { say(QStringLiteral("modal")); });
        window.mnuHelpAbout->trigger();
    } else if (words[0] == QLatin1String("round")) {
        window.mnuOptRound->trigger();
    } else if (words[0] == QLatin1String("move") && words.size() == 3) {
        window.move(words[1].toInt(), words[2].toInt());
    } else if (words[0] == QLatin1String("cleanup")) {
        QTimer::singleShot(0, &cleanup, [&cleanup] {
            cleanup.btnRegistry->click();
            if (cleanup.isVisible())
                cleanup.btnCancel->click();
        });
        window.mnuOptDel->trigger();
    } else if (words[0] == QLatin1String("pause-saves")) {
        quavero::settings::RegistryStore::shared()->setWriteObserver([](const QString& name) {
            say(QStringLiteral("wrote ") + name);
            readLine();
        });
    } else if (words[0] == QLatin1String("close")) {
        window.close();
        return;
    }
    say(QStringLiteral("done ") + state(window));
}

} // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    quavero::ui::TerminationSignals terminationSignals;
    application.SetTitle(QStringLiteral("Quavero"));
    application.SetDialogs(std::make_unique<TellingDialogs>());

    QStringList parameters = application.arguments();
    parameters.removeFirst();

    TForm1 mainWindow(parameters);
    TfrmAbout aboutWindow(&mainWindow);
    TfrmDel cleanupWindow(&mainWindow);
    terminationSignals.closeOnSignal(&mainWindow);
    if (application.Terminated())
        return 0;
    mainWindow.show();

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &mainWindow, [&] {
        const QString command = readLine();
        if (command.isEmpty()) {
            commands.setEnabled(false); // the test let go of stdin
            return;
        }
        obey(command, mainWindow, cleanupWindow);
    });
    QTimer::singleShot(0, &mainWindow, [&] { say(QStringLiteral("ready ") + state(mainWindow)); });
    return application.exec();
}
