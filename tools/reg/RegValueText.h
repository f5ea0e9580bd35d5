#pragma once

#include "settings/RegistryValue.h"

#include <QString>
#include <optional>

namespace quavero::reg {

// The value of an add command from its /t TYPE and /d DATA (both optional). Raises RegToolError
// for an unknown type or data that does not fit it.
settings::RegistryValue valueFromCommandLine(const std::optional<QString>& typeName,
                                             const std::optional<QString>& data);

// The data as the query command shows it: text as it is, numbers as 0x hex, strings of a
// REG_MULTI_SZ joined by \0, anything else as hex digits.
QString displayValueData(const settings::RegistryValue& value);

} // namespace quavero::reg
