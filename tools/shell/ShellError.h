#pragma once

#include "base/EQuaveroError.h"

#include <QString>

// Why quavero-shell could not start a program for a file: a bad command line, a missing file,
// no association, or a program that cannot be run. The message is printed after
// "quavero-shell: ".
class ShellError : public EQuaveroError {
public:
    explicit ShellError(const QString& message) : EQuaveroError(message.toStdString()) {}
};
