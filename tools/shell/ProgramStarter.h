#pragma once

#include <QByteArray>
#include <QStringList>

namespace quavero::shell {

// Where a program named in a command is found: a name with a "/" as it stands (relative to the
// current folder), any other in the folders of $PATH, the first executable regular file winning.
// Raises ShellError naming the program when there is none.
QByteArray findProgram(const QByteArray& program);

// Replaces this process with the program, parameters.first(), given the rest as its
// argv[1..] and this process's environment. Returns only by raising ShellError naming the
// program and the system's reason.
[[noreturn]] void startProgram(const QStringList& parameters);

} // namespace quavero::shell
