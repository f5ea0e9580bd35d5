#pragma once

#include "base/EQuaveroError.h"

#include <QString>

namespace quavero::reg {

// A mistake the user of the tool can fix: bad syntax, a missing key, bad data or a bad file.
// The message is printed after "ERROR: ".
class RegToolError : public EQuaveroError {
public:
    explicit RegToolError(const QString& message) : EQuaveroError(message.toStdString()) {}
};

} // namespace quavero::reg
