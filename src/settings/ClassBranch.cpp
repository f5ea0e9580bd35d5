/*
 * Reads and writes default values under HKEY_CLASSES_ROOT; each call makes its own TRegistry, so
 * no open key carries over to the next.
 */
#include "settings/ClassBranch.h"

#include "settings/TRegistry.h"

namespace quavero::settings {

namespace {

TRegistry classBranch() {
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    return registry;
}

} // namespace

bool classKeyExists(const QString& keyPath) {
    return classBranch().KeyExists(keyPath);
}

std::optional<QString> readClassDefault(const QString& keyPath) {
    TRegistry registry = classBranch();
    if (!registry.OpenKey(keyPath, false))
        return std::nullopt;
    return registry.ReadString(QString());
}

bool writeClassDefault(const DefaultValue& value, MissingKey missing) {
    TRegistry registry = classBranch();
    // Only MissingKey::create lets OpenKey() make the key; readClassDefault() never asks for that.
    if (!registry.OpenKey(value.keyPath, missing == MissingKey::create))
        return false;
    registry.WriteString(QString(), value.text);
    return true;
}

} // namespace quavero::settings
