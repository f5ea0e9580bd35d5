#pragma once

#include "settings/TRegistry.h"

#include <QString>

namespace quavero::settings {

// Where the player keeps its settings and the shell commands it replaced: machine-wide, so all
// users of a machine share one set.
inline constexpr HKEY settingsRoot = HKEY_LOCAL_MACHINE;
inline const QString settingsKeyPath = QStringLiteral("SOFTWARE\\Vellumar Inc.\\Quavero");

} // namespace quavero::settings
