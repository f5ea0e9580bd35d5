/*
 * Translates between the registry's roots and their long and short names; the reverse lookup
 * compares against the two name functions, so the spellings stand in one place.
 */
#include "settings/RegistryRoot.h"

namespace quavero::settings {

QString registryRootName(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::ClassesRoot:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case RegistryRoot::CurrentUser:
        return QStringLiteral("HKEY_CURRENT_USER");
    case RegistryRoot::LocalMachine:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case RegistryRoot::Users:
        return QStringLiteral("HKEY_USERS");
    }
    // Reached only with a number cast to RegistryRoot that is none of its members.
    return {};
}

QString registryRootShortName(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::ClassesRoot:
        return QStringLiteral("HKCR");
    case RegistryRoot::CurrentUser:
        return QStringLiteral("HKCU");
    case RegistryRoot::LocalMachine:
        return QStringLiteral("HKLM");
    case RegistryRoot::Users:
        return QStringLiteral("HKU");
    }
    return {};
}

std::optional<RegistryRoot> registryRootFromName(QStringView name) {
    // Both spellings of each root are tried, so "hkcu" and "HKEY_Current_User" both give
    // CurrentUser. The whole text must match: "HKCU\Software" gives no root.
    for (RegistryRoot root : allRegistryRoots) {
        if (name.compare(registryRootName(root), Qt::CaseInsensitive) == 0 ||
            name.compare(registryRootShortName(root), Qt::CaseInsensitive) == 0) {
            return root;
        }
    }
    return std::nullopt;
}

} // namespace quavero::settings
