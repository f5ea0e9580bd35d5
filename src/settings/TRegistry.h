#pragma once

#include "settings/RegistryStore.h"
#include "settings/RegistryValue.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

enum HKEY { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS };

// An accessor of the shared registry store; make a fresh one for each task. Paths are taken
// from the root key, names compare without regard to letter case, and the empty value name is
// the key's default value. At most one key is open at a time, for reading and writing, or for
// reading alone while the store takes no changes.
//
// Failed reads and writes raise ERegistryException with the texts given below; a failing store
// (damaged file, busy past its timeout, I/O error) raises one from any member that uses it. Where
// the store's file refuses a change, the text of the failure names the reason after it.
class TRegistry {
public:
    TRegistry() = default;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    TRegistry(TRegistry&&) = default;
    TRegistry& operator=(TRegistry&&) = default;

    HKEY RootKey() const { return rootKey_; }
    // A different root closes the open key.
    void SetRootKey(HKEY rootKey);

    // Whether the store takes no changes (its file cannot be written, or it was set so); its
    // keys can still be opened and read.
    static bool isReadOnly();
    // Raises "Failed to set data for '<name>'", with the reason, when the store takes no changes:
    // for a task that must not begin what it cannot finish.
    static void requireWritable(const QString& name);

    // True when the key exists; opens nothing.
    bool KeyExists(const QString& path);
    // With create, makes the key and any missing parents first. On failure (missing key, a key
    // that a read-only store cannot make, a path beyond the limits) answers false and keeps the
    // key that was open.
    bool OpenKey(const QString& path, bool create);
    // Makes the key and any missing parents and leaves it closed; raises
    // "Failed to create key <path>".
    void CreateKey(const QString& path);
    void CloseKey();
    // Removes the key with its values and sub-keys; false when it was missing or stays.
    bool DeleteKey(const QString& path);

    // A REG_DWORD of four bytes. "Failed to get data for '<name>'" with no key open, for a
    // missing value and for data of another size than four bytes; "Invalid data type for
    // '<name>'" for a value of at most four bytes of another type.
    bool ReadBool(const QString& name) const;
    int ReadInteger(const QString& name) const;
    // The text of a REG_SZ or REG_EXPAND_SZ up to its first zero; the empty text with no key
    // open and for a missing or empty value; "Invalid data type for '<name>'" for other types.
    QString ReadString(const QString& name) const;

    // Raise "Failed to set data for '<name>'" when nothing is written, in particular with no key
    // open, on a read-only store, or for a name or data beyond the limits.
    void WriteBool(const QString& name, bool value);
    void WriteInteger(const QString& name, int value);
    void WriteString(const QString& name, const QString& value);

    bool hasOpenKey() const { return openStore_ != nullptr; }
    // The open key's path from the root in the letter case it was created with; empty with none.
    QString currentPath() const;
    bool valueExists(const QString& name) const;
    // In the order the values were first written; empty with no key open.
    QStringList valueNames() const;
    // Sorted without regard to letter case; empty with no key open.
    QStringList keyNames() const;
    bool hasSubKeys() const;
    // False when the value was missing or could not be removed.
    bool deleteValue(const QString& name);
    // Type and bytes as stored; empty with no key open or for a missing value.
    std::optional<quavero::settings::RegistryValue> readValue(const QString& name) const;
    // Stores the value as given; raises "Failed to set data for '<name>'" as the other writes.
    void writeValue(const QString& name, const quavero::settings::RegistryValue& value);

private:
    quavero::settings::RegistryRoot storeRoot() const;
    quavero::settings::RegistryValue readDWord(const QString& name) const;

    HKEY rootKey_ = HKEY_CURRENT_USER;
    // The store the open key belongs to, null with no key open.
    std::shared_ptr<quavero::settings::RegistryStore> openStore_;
    quavero::settings::RegistryStore::KeyId openKey_ = 0;
};
