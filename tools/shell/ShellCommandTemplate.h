#pragma once

#include "TargetFile.h"

#include <QString>
#include <QStringList>

namespace quavero::shell {

// Turns a command from the class branch, such as "\"/usr/bin/quavero\" \"%1\" /close", into the
// program and its parameters for one file: the first item is the program.
//
// The command is split by playback::splitCommandLine first, and only then is "%1" (or
// "%L") replaced with the path inside each parameter; "%%" gives "%", any other "%" stays as
// written. A command without a placeholder is run as it stands, without the file. The file
// comes as its own type so that the command and a hostile file name cannot change places.
QStringList expandShellCommand(const QString& commandTemplate, const TargetFile& target);

} // namespace quavero::shell
