#pragma once

#include "base/EQuaveroError.h"

#include <QString>

// Raised by the registry: a failed read or write through TRegistry, or a store that cannot be
// used (damaged file, busy past the timeout, I/O error). The message is meant for the user.
class ERegistryException : public EQuaveroError {
public:
    using EQuaveroError::EQuaveroError;
    explicit ERegistryException(const QString& message) : EQuaveroError(message.toStdString()) {}
};
