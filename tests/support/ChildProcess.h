#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <string>
#include <sys/types.h>

// A program run to its end with exact argv bytes, which QProcess cannot pass for names that are
// not valid UTF-8. Its output and errors are collected in files of a folder of the caller's.
struct ChildProcess {
    enum class Outcome { Exited, Signalled, Hung, StoppedAtError, NotStarted };

    Outcome outcome = Outcome::NotStarted;
    int exitCode = -1;
    pid_t pid = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    // "exited with status 3", "hung and was killed" ...: for the messages of failed tests.
    std::string outcomeText() const;

    // Runs program with argv[1..] = arguments in workingFolder, with this process's environment
    // and the given variables set over it (a null value removes the variable). A child still
    // running after hangLimitSeconds is killed and reported as Hung: a guard against a test that
    // never ends, not a measurement. With stopAtError, a child is killed as soon as its stderr
    // holds that text and reported as StoppedAtError: for a program that waits for a user after
    // reporting an error.
    static ChildProcess run(const QByteArray& program, const QList<QByteArray>& arguments,
                            const QMap<QByteArray, QByteArray>& environment,
                            const QByteArray& workingFolder, const QByteArray& captureFolder,
                            int hangLimitSeconds = 20, const QByteArray& stopAtError = {});
};
