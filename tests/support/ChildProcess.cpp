/*
 * Starts a program with posix_spawn and polls it until it ends, outlives its time limit or writes
 * an awaited text to stderr, then returns how it ended and what it wrote. Output goes to files
 * instead of pipes, so the child can't block on a full pipe and the error file can be reread while
 * it runs. The file names are fixed, so runs that overlap need different capture folders.
 */
#include "ChildProcess.h"

#include <QFile>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// A file that can't be opened gives the same empty result as an empty file.
QByteArray readWhole(const QByteArray& path) {
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::string ChildProcess::outcomeText() const {
    switch (outcome) {
    case Outcome::Exited:
        return "exited with status " + std::to_string(exitCode);
    case Outcome::Signalled:
        return "was killed by a signal";
    case Outcome::Hung:
        return "hung and was killed";
    case Outcome::StoppedAtError:
        return "reported the awaited error and was stopped";
    case Outcome::NotStarted:
        break;
    }
    return "did not start";
}

ChildProcess ChildProcess::run(const QByteArray& program, const QList<QByteArray>& arguments,
                               const QMap<QByteArray, QByteArray>& environment,
                               const QByteArray& workingFolder, const QByteArray& captureFolder,
                               int hangLimitSeconds, const QByteArray& stopAtError) {
    ChildProcess child;

    // argv holds bare pointers into these arrays, so the list must stay alive and unchanged until
    // posix_spawn returns.
    QList<QByteArray> argvBytes{program};
    argvBytes += arguments;
    std::vector<char*> argv;
    for (QByteArray& argument : argvBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    QList<QByteArray> environmentBytes;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const QByteArray variable(*entry);
        // Drops each inherited variable the map names, even one with a null value; the loop below
        // then adds back the non-null ones, so null removes and empty gives "NAME=".
        if (!environment.contains(variable.left(variable.indexOf('='))))
            environmentBytes << variable;
    }
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        if (!it.value().isNull())
            environmentBytes << it.key() + '=' + it.value();
    }
    std::vector<char*> envp;
    for (QByteArray& variable : environmentBytes)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const QByteArray outputPath = captureFolder + "/child.stdout";
    const QByteArray errorPath = captureFolder + "/child.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in order, so a relative captureFolder is resolved before the change of
    // folder, a relative program path after it.
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.constData());
    const int spawnResult =
        posix_spawn(&child.pid, program.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawnResult != 0)
        return child;

    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(hangLimitSeconds);
    for (;;) {
        const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid)
            break;
        if (done < 0)
            return child;
        // The whole file is searched each time, so a text that arrives in several writes is still
        // found.
        const bool errorShown =
            !stopAtError.isEmpty() && readWhole(errorPath).contains(stopAtError);
        // Reached only while the child still ran at the check above. The blocking waitpid after
        // the kill reaps it, so its output is complete before it is read below.
        if (errorShown || std::chrono::steady_clock::now() > giveUp) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &status, 0);
            child.outcome = errorShown ? Outcome::StoppedAtError : Outcome::Hung;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Tested first because status now reports our own SIGKILL, which would otherwise count as
    // Signalled.
    if (child.outcome == Outcome::Hung || child.outcome == Outcome::StoppedAtError) {
        // Killed above; what it wrote so far helps to see where it stopped.
    } else if (WIFEXITED(status)) {
        child.outcome = Outcome::Exited;
        child.exitCode = WEXITSTATUS(status);
    } else {
        child.outcome = Outcome::Signalled;
    }
    child.standardOutput = readWhole(outputPath);
    child.standardError = readWhole(errorPath);
    return child;
}
