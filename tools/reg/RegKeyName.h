#pragma once

#include "settings/RegistryRoot.h"

#include <QString>
#include <QStringList>

// A key as the tool's user names it: a root in full or short ("HKCU") form, then the path.
struct RegKeyName {
    quavero::settings::RegistryRoot root = quavero::settings::RegistryRoot::CurrentUser;
    // The key names below the root; none for the root itself.
    QStringList names;

    // The path below the root as given, joined by "\".
    QString path() const { return names.join(QLatin1Char('\\')); }

    // Raises RegToolError for an unknown root or a path with an empty name in it.
    static RegKeyName parse(const QString& text);
    // The name with the root in full, as printed and exported.
    static QString fullName(quavero::settings::RegistryRoot root, const QString& path);
};
