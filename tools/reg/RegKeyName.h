#pragma once

#include "settings/RegistryRoot.h"

#include <QString>
#include <QStringList>

namespace quavero::reg {

// A key as the tool's user names it: a root in full or short ("HKCU") form, then the path.
struct RegKeyName {
    settings::RegistryRoot root = settings::RegistryRoot::CurrentUser;
    // The key names below the root; none for the root itself.
    QStringList names;

    // The path below the root as given, joined by "\".
    QString path() const { return names.join(QLatin1Char('\\')); }

    // Raises RegToolError for an unknown root, a path with an empty name in it, or one beyond
    // the limits of keys.
    static RegKeyName parse(const QString& text);
    // The name with the root in full, as printed and exported.
    static QString fullName(settings::RegistryRoot root, const QString& path);
};

} // namespace quavero::reg
