#pragma once

#include "RegCommandLine.h"
#include "RegKeyName.h"
#include "settings/RegistryStore.h"

#include <QTextStream>
#include <memory>

// Carries out one parsed command on the shared store. Every failure raises: RegToolError for
// the user's mistakes, ERegistryException for the store's; changes are all made or none.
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

    quavero::settings::RegistryStore::KeyId existingKey(const RegKeyName& key);
    void printKeyLine(const RegKeyName& key, quavero::settings::RegistryStore::KeyId id);
    void printValueLine(quavero::settings::RegistryStore::KeyId id, const QString& name);
    // Prints the key with its values, then its sub-keys' the same way when recursive.
    void printTree(const RegKeyName& key, quavero::settings::RegistryStore::KeyId id);
    // Prints each key of the subtree that has the value; answers how many there were.
    int printMatches(const RegKeyName& key, quavero::settings::RegistryStore::KeyId id,
                     const QString& valueName);
    void completed();

    QTextStream& output_;
    std::shared_ptr<quavero::settings::RegistryStore> store_;
};
