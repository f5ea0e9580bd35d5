#pragma once

#include "base/EQuaveroError.h"

#include <QString>

// Raised where a file of the desktop's cannot be read or written as a change needs: its text
// names the file and the reason, for the error box.
class EDesktopFileError : public EQuaveroError {
public:
    using EQuaveroError::EQuaveroError;
    explicit EDesktopFileError(const QString& message) : EQuaveroError(message.toStdString()) {}
};
