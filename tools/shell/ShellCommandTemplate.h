#pragma once

#include <QString>
#include <QStringList>

namespace quavero::shell {

// Turns a command from the class branch, such as "\"/usr/bin/quavero\" \"%1\" /close", into the
// program and its parameters for one file: the first item is the program.
//
// The command is split by playback::splitCommandLine first, and only then is "%1" (or
// "%L") replaced with the path inside each parameter; "%%" gives "%", any other "%" stays as
// written. A command without a placeholder is run as it stands, without the file.
QStringList expandShellCommand(const QString& commandTemplate, const QString& filePath);

// The placeholders of one parameter replaced, read once from left to right so that a "%" in the
// path itself is never taken for a placeholder.
QString substitutePlaceholders(const QString& parameter, const QString& filePath);

} // namespace quavero::shell
