/*
 * Cuts a key path at its backslashes after dropping one from either end: "\Software\Quavero\"
 * gives two names, "\" alone gives the empty list, and a doubled backslash inside gives no result.
 */
#include "settings/RegistryKeyPath.h"

namespace quavero::settings {

std::optional<QStringList> splitRegistryKeyPath(const QString& path) {
    QStringView rest(path);
    if (rest.startsWith(u'\\')) {
        rest = rest.mid(1);
    }
    if (rest.endsWith(u'\\')) {
        rest.chop(1);
    }
    if (rest.isEmpty()) {
        return QStringList();
    }
    QStringList names;
    for (QStringView name : rest.split(u'\\')) {
        if (name.isEmpty()) {
            return std::nullopt;
        }
        names.append(name.toString());
    }
    return names;
}

} // namespace quavero::settings
