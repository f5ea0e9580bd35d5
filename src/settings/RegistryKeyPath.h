#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quavero::settings {

// Splits a key path relative to a root into its key names. One leading and one trailing "\" are
// ignored and an empty path names the root itself (an empty list). A path with an empty name
// inside ("a\\b") names no key: the result is empty then.
std::optional<QStringList> splitRegistryKeyPath(const QString& path);

} // namespace quavero::settings
