#pragma once

#include "settings/RegistryRoot.h"
#include "settings/RegistryStore.h"

#include <QString>
#include <functional>

namespace quavero::reg {

// One key met on a walk: its path below the root in the letter case it was made with, and how
// many levels below the root it lies.
struct WalkedKey {
    settings::RegistryStore::KeyId id = 0;
    QString path;
    qsizetype depth = 0;
};

// Visits the key and then its whole subtree, each key before its sub-keys and these in name
// order. Only the keys still to visit are held, never a call per level, so a subtree of any
// depth is walked in the same small stack. A key nested deeper than the limit raises
// RegToolError: no registry file can hold it. A key removed meanwhile is passed over.
void walkSubtree(settings::RegistryStore& store, settings::RegistryRoot root,
                 settings::RegistryStore::KeyId start,
                 const std::function<void(const WalkedKey&)>& visit);

} // namespace quavero::reg
