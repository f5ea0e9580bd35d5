#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QSocketNotifier;

namespace quavero::ui {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) into closing the main
// window, the way its close box does: its close handler saves the settings and the program ends
// with status 0. The signal handler itself only writes the signal's number into a pipe that the
// event loop watches, which is all a handler may safely do; the window is closed from the loop.
// A second signal, while the first is being dealt with, ends the process at once, by the signal.
// A box that holds up the start before the window is known (an error of the command line's
// first file) is answered by the signal as its close box would answer it.
//
// One object per process, made on the user-interface thread before anything can be slow (so
// that a signal during the start is kept, not lost); it restores the earlier handlers when it
// goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    TerminationSignals();
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // The window to close. A signal that came before is acted on now.
    void closeOnSignal(QWidget* window);

private:
    void readPipe();
    void endBoxesOfTheStart();
    void closeWindow();

    QSocketNotifier* notifier_ = nullptr;
    QPointer<QWidget> window_;
    bool signalWaiting_ = false;
};

} // namespace quavero::ui
