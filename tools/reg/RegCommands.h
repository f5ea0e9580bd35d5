#pragma once

#include "RegCommandLine.h"
#include "RegFileChange.h"
#include "RegKeyName.h"
#include "settings/RegistryStore.h"

#include <QTextStream>
#include <memory>
#include <optional>

namespace quavero::reg {

// Carries out one parsed command on the store. Every failure raises: RegToolError for the
// user's mistakes, ERegistryException for the store's; changes are all made or none. Commands
// that only read, and delete, make no store where there is none.
class RegCommands {
public:
    explicit RegCommands(QTextStream& output);

    void run(const RegCommandLine& commandLine);

private:
    void query(const RegCommandLine& commandLine);
    void add(const RegCommandLine& commandLine);
    void remove(const RegCommandLine& commandLine);
    void exportKey(const RegCommandLine& commandLine);
    void importFile(const RegCommandLine& commandLine);
    // Makes one change read from a file; section is the key that the file's value lines go to.
    void applyImported(const RegFileChange& change,
                       std::optional<settings::RegistryStore::KeyId>& section);

    settings::RegistryStore::KeyId existingKey(const RegKeyName& key);
    // A change the store did not make, for a reason other than a failure of its own.
    void requireDone(settings::RegistryStore::ChangeResult result, const QString& what) const;
    void printKeyLine(settings::RegistryRoot root, const QString& path);
    // The value line of a value known to exist, under the name it was made with.
    void printValueLine(const QString& storedName, const settings::RegistryValue& value);
    // The value line of the named value, found without regard to letter case.
    void printNamedValueLine(settings::RegistryStore::KeyId id, const QString& name);
    // Prints each key of the subtree with its values.
    void printTree(const RegKeyName& key, settings::RegistryStore::KeyId id);
    // Prints each key of the subtree that has the value; answers how many there were.
    int printMatches(const RegKeyName& key, settings::RegistryStore::KeyId id,
                     const QString& valueName);
    void completed();

    QTextStream& output_;
    std::shared_ptr<settings::RegistryStore> store_;
};

} // namespace quavero::reg
