#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

// A player (or any program) run as a process of its own, read line by line: the tests wait for
// what it says, write commands to it, signal it and see how it ended.
class PlayerProcess {
public:
    // How the process ended: its exit status, or the signal that ended it.
    struct End {
        bool finished = false; // false: it had to be killed after the hang limit
        bool signalled = false;
        int code = -1;
    };

    // Starts program with the arguments, run through the wrapper's words first where given
    // (such as "unshare -m sh -c ..."), with the variables set over this process's environment.
    PlayerProcess(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment, const QStringList& wrapper = {});
    ~PlayerProcess();
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    // The next line that begins with prefix; none when the process ended, or went silent for
    // the hang limit, first. The lines passed over stay in the transcript.
    std::optional<QString> waitForLine(const QString& prefix);
    void send(const QString& line);
    void signal(int number);
    qint64 processId() const { return process_.processId(); }
    End waitForEnd();
    // What the process said on stdout and stderr (read as one stream) so far, for failure
    // messages.
    std::string transcript() const;

private:
    QProcess process_;
    QString transcript_;
};
