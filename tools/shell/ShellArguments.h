#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace quavero::shell {

// What the command line asks for: "[VERB] FILE", or "--help".
struct ShellArguments {
    enum class Action { Launch, ShowHelp };

    Action action = Action::Launch;
    QString verb;
    QString file;

    // Reads the parameters after the program name, as the raw bytes the system passed. The
    // verb is the first of exactly two parameters ("open" when only the file is given); a
    // leading "--" ends the options, for a file named "--help". Raises ShellError for any other
    // count, an empty or malformed verb, and a file name that is not valid text.
    static ShellArguments parse(const QList<QByteArray>& parameters);
    static QString usage();
};

} // namespace quavero::shell
