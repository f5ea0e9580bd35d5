/*
 * Raises real termination signals in the test process and checks that TerminationSignals turns the
 * first into one close of the window and lets a second end the process. Signal handlers belong to
 * the whole process, so each test builds its watcher before it raises anything; without one the
 * signal would end the test run. The parameterized tests run once for each of SIGTERM, SIGINT and
 * SIGHUP, and the last test checks that the handlers are put back.
 */
#include "ui/TerminationSignals.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Counts the closes it is asked for; stands in for the main window.
class CountingWindow : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        event->accept();
    }
};

struct SignalCase {
    int number;
    const char* name;
};

class TerminationSignalsTest : public ::testing::TestWithParam<SignalCase> {};

// The handler only writes into the pipe; the close happens when the event loop reads it.
TEST_P(TerminationSignalsTest, ClosesTheWindowFromTheEventLoop) {
    quavero::ui::TerminationSignals watcher;
    CountingWindow window;
    window.show();
    watcher.closeOnSignal(&window);
    raise(GetParam().number);
    EXPECT_EQ(window.closes, 0) << "closed inside the signal handler";
    // Stops at the first close. The limit of 100 rounds turns a close that never comes into a
    // failed check below.
    for (int round = 0; round < 100 && window.closes == 0; ++round)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(window.closes, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST_P(TerminationSignalsTest, ASignalBeforeTheWindowIsKnownClosesItOnceItIs) {
    quavero::ui::TerminationSignals watcher;
    raise(GetParam().number);
    // Lets the watcher read the signal while it has no window, so it must remember it.
    QCoreApplication::processEvents();
    CountingWindow window;
    window.show();
    // No events are processed between this call and the check, so the close has to happen within
    // closeOnSignal itself.
    watcher.closeOnSignal(&window);
    EXPECT_EQ(window.closes, 1);
}

TEST_P(TerminationSignalsTest, ASecondSignalEndsTheProcessAtOnceByThatSignal) {
    // This style starts the test program afresh for the child instead of going on from a bare
    // fork, in which Qt's other threads would be missing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No event loop turns between the two raises, so the first close is still pending at the
    // second. A child that survives both reaches _Exit(0), which is no death by signal and fails
    // the test.
    EXPECT_EXIT(
        {
            quavero::ui::TerminationSignals watcher;
            CountingWindow window;
            watcher.closeOnSignal(&window);
            raise(GetParam().number); // the close is under way, not yet done
            raise(GetParam().number);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(GetParam().number), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalsTest,
                         ::testing::Values(SignalCase{SIGTERM, "SIGTERM"},
                                           SignalCase{SIGINT, "SIGINT"},
                                           SignalCase{SIGHUP, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name);
                         });

// Once the object is gone, the signals do what they did before it.
TEST(TerminationSignalsLifetime, TheEarlierHandlersComeBack) {
    // SIGHUP is first set to be ignored, so that restoring the earlier handler can be told from
    // merely resetting to the default.
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    struct sigaction earlier {};
    sigaction(SIGHUP, &ignoring, &earlier);
    { quavero::ui::TerminationSignals watcher; }
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    // Puts back what the process had before this test, for the tests that run after it.
    sigaction(SIGHUP, &earlier, nullptr);
}

} // namespace
