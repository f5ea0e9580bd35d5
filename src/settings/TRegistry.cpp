/*
 * Offers keys and typed values on top of the shared store. A path is split into names and looked
 * up under the current root; opening a key keeps the store and the key's id together, and the
 * value calls use that pair without going back to the path. Typed reads and writes pass through
 * readValue and writeValue, which check that a key is open. Look-ups answer false or empty when
 * nothing is there, while CreateKey, the typed reads and the writes can raise.
 */
#include "settings/TRegistry.h"

#include "settings/ERegistryException.h"
#include "settings/RegistryKeyPath.h"
#include "settings/RegistryLimits.h"

using quavero::settings::RegistryRoot;
using quavero::settings::RegistryStore;
using quavero::settings::RegistryValue;
using quavero::settings::RegistryValueType;
using quavero::settings::splitRegistryKeyPath;

namespace {

[[noreturn]] void raiseFailedToGet(const QString& name) {
    throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
}

[[noreturn]] void raiseInvalidType(const QString& name) {
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

// The failure's text, with the reason where the store's file is what refuses the change.
QString withFileReason(const QString& message, const RegistryStore& store) {
    if (store.fileReadOnlyReason().isEmpty()) {
        return message;
    }
    return QStringLiteral("%1 (%2)").arg(message, store.fileReadOnlyReason());
}

[[noreturn]] void raiseFailedToSet(const QString& name, const RegistryStore& store) {
    throw ERegistryException(
        withFileReason(QStringLiteral("Failed to set data for '%1'").arg(name), store));
}

} // namespace

bool TRegistry::isReadOnly() {
    return RegistryStore::shared()->isReadOnly();
}

void TRegistry::requireWritable(const QString& name) {
    const std::shared_ptr<RegistryStore> store = RegistryStore::shared();
    if (store->isReadOnly()) {
        raiseFailedToSet(name, *store);
    }
}

RegistryRoot TRegistry::storeRoot() const {
    switch (rootKey_) {
    case HKEY_CLASSES_ROOT:
        return RegistryRoot::ClassesRoot;
    case HKEY_CURRENT_USER:
        return RegistryRoot::CurrentUser;
    case HKEY_LOCAL_MACHINE:
        return RegistryRoot::LocalMachine;
    case HKEY_USERS:
        return RegistryRoot::Users;
    }
    // Reached only when rootKey_ holds a number outside the four roots; it then falls back to the
    // default root.
    return RegistryRoot::CurrentUser;
}

void TRegistry::SetRootKey(HKEY rootKey) {
    // Setting the same root again keeps the open key. For another root the key is closed, because
    // its id was found under the old one.
    if (rootKey != rootKey_) {
        CloseKey();
        rootKey_ = rootKey;
    }
}

bool TRegistry::KeyExists(const QString& path) {
    const std::optional<QStringList> names = splitRegistryKeyPath(path);
    if (!names) {
        return false;
    }
    return RegistryStore::shared()->findKey(storeRoot(), *names).has_value();
}

bool TRegistry::OpenKey(const QString& path, bool create) {
    const std::optional<QStringList> names = splitRegistryKeyPath(path);
    if (!names) {
        return false;
    }
    std::shared_ptr<RegistryStore> store = RegistryStore::shared();
    // A store that takes no changes is still read: its existing keys open, for reading.
    const bool making = create && !store->isReadOnly();
    // The limits are checked only when a key may be made; a plain look-up goes straight to the
    // store.
    if (making && !quavero::settings::keyPathProblem(*names).isEmpty()) {
        return false;
    }
    const std::optional<RegistryStore::KeyId> key =
        making ? store->createKey(storeRoot(), *names) : store->findKey(storeRoot(), *names);
    if (!key) {
        return false;
    }
    // Both members change together, after every check that can fail, so an early return leaves the
    // former pair intact. Keeping the store here ties the id to the store that gave it.
    openStore_ = std::move(store);
    openKey_ = *key;
    return true;
}

void TRegistry::CreateKey(const QString& path) {
    const std::optional<QStringList> names = splitRegistryKeyPath(path);
    const std::shared_ptr<RegistryStore> store = RegistryStore::shared();
    const QString message = QStringLiteral("Failed to create key %1").arg(path);
    if (!names) {
        throw ERegistryException(message);
    }
    // Checked before the store is asked, so that the message can name what is wrong with the path.
    if (const QString problem = quavero::settings::keyPathProblem(*names); !problem.isEmpty()) {
        throw ERegistryException(QStringLiteral("%1: %2").arg(message, problem));
    }
    if (!store->createKey(storeRoot(), *names)) {
        throw ERegistryException(withFileReason(message, *store));
    }
}

void TRegistry::CloseKey() {
    openStore_.reset();
    openKey_ = 0;
}

bool TRegistry::DeleteKey(const QString& path) {
    const std::optional<QStringList> names = splitRegistryKeyPath(path);
    if (!names) {
        return false;
    }
    return RegistryStore::shared()->deleteKey(storeRoot(), *names) ==
           RegistryStore::ChangeResult::Done;
}

// The order of checks decides the message: eight bytes of REG_QWORD fail to get data, four bytes
// of REG_BINARY are an invalid type, and two bytes of REG_DWORD fail to get data. What is returned
// has exactly four bytes, so callers may dereference dword() without testing it.
RegistryValue TRegistry::readDWord(const QString& name) const {
    const std::optional<RegistryValue> value = readValue(name);
    // Data that does not fit the four bytes of the answer fails before its type is looked at.
    if (!value || value->data.size() > 4) {
        raiseFailedToGet(name);
    }
    if (value->type != RegistryValueType::DWord) {
        raiseInvalidType(name);
    }
    // A shorter REG_DWORD is damaged; padding it would make up a number nobody stored.
    if (value->data.size() != 4) {
        raiseFailedToGet(name);
    }
    return *value;
}

bool TRegistry::ReadBool(const QString& name) const {
    // Any number but zero is true, not just the 1 that WriteBool stores.
    return *readDWord(name).dword() != 0;
}

int TRegistry::ReadInteger(const QString& name) const {
    // Undoes the cast in WriteInteger: stored FF FF FF FF is 4294967295 unsigned and comes back as
    // -1.
    return static_cast<int>(static_cast<std::int32_t>(*readDWord(name).dword()));
}

QString TRegistry::ReadString(const QString& name) const {
    const std::optional<RegistryValue> value = readValue(name);
    // Emptiness is tested before the type, so an empty value of any type reads as empty text
    // instead of raising.
    if (!value || value->data.isEmpty()) {
        return {};
    }
    if (value->type != RegistryValueType::String &&
        value->type != RegistryValueType::ExpandString) {
        raiseInvalidType(name);
    }
    return value->text();
}

void TRegistry::WriteBool(const QString& name, bool value) {
    writeValue(name, RegistryValue::fromDWord(value ? 1 : 0));
}

void TRegistry::WriteInteger(const QString& name, int value) {
    writeValue(name, RegistryValue::fromDWord(static_cast<std::uint32_t>(value)));
}

void TRegistry::WriteString(const QString& name, const QString& value) {
    // fromText adds the closing zero, so even an empty text is stored as one byte.
    writeValue(name, RegistryValue::fromText(RegistryValueType::String, value));
}

QString TRegistry::currentPath() const {
    if (!openStore_) {
        return {};
    }
    // The store may have no path for the id; the answer is then empty, as with no open key.
    return openStore_->keyPath(openKey_).value_or(QString());
}

bool TRegistry::valueExists(const QString& name) const {
    // A value with empty data still exists; only a missing one, or no open key, gives false.
    return readValue(name).has_value();
}

QStringList TRegistry::valueNames() const {
    return openStore_ ? openStore_->valueNames(openKey_) : QStringList();
}

QStringList TRegistry::keyNames() const {
    return openStore_ ? openStore_->subKeyNames(openKey_) : QStringList();
}

bool TRegistry::hasSubKeys() const {
    return openStore_ && openStore_->hasSubKeys(openKey_);
}

bool TRegistry::deleteValue(const QString& name) {
    return openStore_ &&
           openStore_->deleteValue(openKey_, name) == RegistryStore::ChangeResult::Done;
}

std::optional<RegistryValue> TRegistry::readValue(const QString& name) const {
    if (!openStore_) {
        return std::nullopt;
    }
    // Asks the store kept by OpenKey rather than the shared one, because the id has meaning only
    // there.
    return openStore_->readValue(openKey_, name);
}

void TRegistry::writeValue(const QString& name, const RegistryValue& value) {
    if (!openStore_) {
        // Where the file refuses changes, that is also why no key could be opened.
        raiseFailedToSet(name, *RegistryStore::shared());
    }
    // The name is listed first, so its problem is the one reported when both name and size are at
    // fault.
    for (const QString& problem : {quavero::settings::valueNameProblem(name),
                                   quavero::settings::valueSizeProblem(value.data.size())}) {
        if (!problem.isEmpty()) {
            // The name itself may be what is too long, so the message quotes at most its first 40
            // characters.
            throw ERegistryException(
                QStringLiteral("Failed to set data for '%1': %2").arg(name.left(40), problem));
        }
    }
    if (openStore_->writeValue(openKey_, name, value) != RegistryStore::ChangeResult::Done) {
        raiseFailedToSet(name, *openStore_);
    }
}
