/*
 * Drives a child process through QProcess's blocking waits, so callers need no running event loop.
 * waitForLine moves output into transcript_ line by line, and waitForEnd adds the rest. Since
 * waitForEnd closes the child's stdin, it belongs after the last send.
 */
#include "PlayerProcess.h"

#include <csignal>

namespace {

// Bounds a process that never answers; no measure of its speed.
constexpr int hangLimitMilliseconds = 30000;

} // namespace

PlayerProcess::PlayerProcess(const QString& program, const QStringList& arguments,
                             const QProcessEnvironment& environment, const QStringList& wrapper) {
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    if (wrapper.isEmpty()) {
        process_.start(program, arguments);
    } else {
        // Wrapper {"unshare", "--mount"} with program "p" and argument "a" starts unshare with
        // "--mount p a".
        process_.start(wrapper.front(), wrapper.mid(1) + QStringList{program} + arguments);
    }
    process_.waitForStarted(hangLimitMilliseconds);
}

PlayerProcess::~PlayerProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(hangLimitMilliseconds);
    }
}

std::optional<QString> PlayerProcess::waitForLine(const QString& prefix) {
    for (;;) {
        // Buffered lines go first: waitForReadyRead reports only new data and could sit out the
        // limit with the answer already here.
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            transcript_ += line + QLatin1Char('\n');
            if (line.startsWith(prefix))
                return line;
        }
        if (process_.state() == QProcess::NotRunning ||
            !process_.waitForReadyRead(hangLimitMilliseconds))
            return std::nullopt;
    }
}

void PlayerProcess::send(const QString& line) {
    process_.write((line + QLatin1Char('\n')).toUtf8());
    // Pushes the bytes out now, as no event loop may run to do it later.
    process_.waitForBytesWritten(hangLimitMilliseconds);
}

void PlayerProcess::signal(int number) {
    ::kill(static_cast<pid_t>(process_.processId()), number);
}

PlayerProcess::End PlayerProcess::waitForEnd() {
    process_.closeWriteChannel();
    End end;
    end.finished = process_.waitForFinished(hangLimitMilliseconds);
    if (!end.finished) {
        process_.kill();
        process_.waitForFinished(hangLimitMilliseconds);
    }
    transcript_ += QString::fromUtf8(process_.readAllStandardOutput());
    // A kill after the hang limit also counts as signalled; only finished tells it from a signal
    // the test sent.
    end.signalled = process_.exitStatus() == QProcess::CrashExit;
    end.code = process_.exitCode();
    return end;
}

std::string PlayerProcess::transcript() const {
    return transcript_.toStdString();
}
