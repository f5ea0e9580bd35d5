#include "ui/TerminationSignals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quavero::ui {

namespace {

constexpr std::array<int, 3> handledSignals{SIGTERM, SIGINT, SIGHUP};

// Shared with the signal handler: plain values set before it is installed, and a lock-free
// counter, which is all a handler may touch.
int pipeReadEnd = -1;
int pipeWriteEnd = -1;
std::atomic<int> signalsReceived{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::array<struct sigaction, handledSignals.size()> earlierActions{};

extern "C" void onTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    if (signalsReceived.fetch_add(1) > 0) {
        // Asked again while closing: end now, as the signal does by default. The signal stays
        // blocked until this handler returns, and then ends the process.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signalNumber, &fallback, nullptr);
        raise(signalNumber);
    } else {
        const auto number = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a wake-up; nothing is lost when this write fails.
        [[maybe_unused]] const ssize_t written = write(pipeWriteEnd, &number, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals() {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Cannot watch for termination signals: %s", strerror(errno));
        return;
    }
    pipeReadEnd = ends[0];
    pipeWriteEnd = ends[1];
    signalsReceived = 0;
    notifier_ = new QSocketNotifier(pipeReadEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t index = 0; index < handledSignals.size(); ++index)
        sigaction(handledSignals[index], &action, &earlierActions[index]);
}

TerminationSignals::~TerminationSignals() {
    if (pipeReadEnd < 0)
        return;
    for (std::size_t index = 0; index < handledSignals.size(); ++index)
        sigaction(handledSignals[index], &earlierActions[index], nullptr);
    delete notifier_;
    close(pipeReadEnd);
    close(pipeWriteEnd);
    pipeReadEnd = -1;
    pipeWriteEnd = -1;
}

void TerminationSignals::closeOnSignal(QWidget* window) {
    window_ = window;
    if (signalWaiting_)
        closeWindow();
}

void TerminationSignals::readPipe() {
    std::array<unsigned char, 16> numbers{};
    while (read(pipeReadEnd, numbers.data(), numbers.size()) > 0) {
    }
    signalWaiting_ = true;
    if (!window_)
        endBoxesOfTheStart();
    closeWindow();
}

void TerminationSignals::endBoxesOfTheStart() {
    // A box shown while the main window is still being made (the error of a first file that
    // cannot be opened) holds the start up until someone answers it; with nobody there (a
    // script, an offscreen run) the signal answers it, as its close box does, so that the start
    // can go on to the window that the signal then closes.
    while (QWidget* box = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(box)) {
            dialog->reject();
        } else if (!box->close()) {
            return;
        }
        if (QApplication::activeModalWidget() == box)
            return; // it would not go; the window's close ends the program all the same
    }
}

void TerminationSignals::closeWindow() {
    if (!window_)
        return;
    signalWaiting_ = false;
    window_->close();
}

} // namespace quavero::ui
