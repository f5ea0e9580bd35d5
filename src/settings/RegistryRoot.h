#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace quavero::settings {

// The four trees of the registry. The numbering is also the order of the root rows in the store.
enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users };

inline constexpr std::array<RegistryRoot, 4> allRegistryRoots{
    RegistryRoot::ClassesRoot, RegistryRoot::CurrentUser, RegistryRoot::LocalMachine,
    RegistryRoot::Users};

// "HKEY_CURRENT_USER" and the like.
QString registryRootName(RegistryRoot root);
// "HKCU" and the like.
QString registryRootShortName(RegistryRoot root);
// Accepts the full and the short name in any letter case.
std::optional<RegistryRoot> registryRootFromName(QStringView name);

} // namespace quavero::settings
