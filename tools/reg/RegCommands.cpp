#include "RegCommands.h"

#include "RegFileReader.h"
#include "RegFileWriter.h"
#include "RegToolError.h"
#include "RegValueText.h"
#include "settings/RegistryTransaction.h"

#include <QFileInfo>
#include <QSaveFile>

using quavero::settings::RegistryStore;
using quavero::settings::RegistryTransaction;
using quavero::settings::RegistryValue;
using ChangeResult = quavero::settings::RegistryStore::ChangeResult;
using KeyId = quavero::settings::RegistryStore::KeyId;
using ValueSelection = RegCommandLine::ValueSelection;

namespace {

QString displayName(const QString& valueName) {
    return valueName.isEmpty() ? QStringLiteral("(Default)") : valueName;
}

QString selectedValueName(const RegCommandLine& commandLine) {
    return commandLine.valueSelection == ValueSelection::Named ? commandLine.valueName : QString();
}

// Also begins sentences, so the first letter can be raised with capitalized().
QString describedValue(const QString& valueName) {
    return valueName.isEmpty() ? QStringLiteral("the default value")
                               : QStringLiteral("the value '%1'").arg(valueName);
}

QString capitalized(QString text) {
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

// A change the store did not make, for a reason other than a failure of its own.
void requireDone(ChangeResult result, const QString& what) {
    switch (result) {
    case ChangeResult::Done:
        return;
    case ChangeResult::ReadOnly:
        throw RegToolError(
            QStringLiteral("The registry store is read-only; %1 was not changed").arg(what));
    case ChangeResult::KeyMissing:
        throw RegToolError(
            QStringLiteral("The key of %1 was deleted meanwhile; nothing was changed").arg(what));
    case ChangeResult::ValueMissing:
        throw RegToolError(QStringLiteral("%1 was not found").arg(capitalized(what)));
    case ChangeResult::RootKey:
        throw RegToolError(QStringLiteral("A root key cannot be deleted"));
    }
}

} // namespace

RegCommands::RegCommands(QTextStream& output) : output_(output) {}

void RegCommands::run(const RegCommandLine& commandLine) {
    store_ = RegistryStore::shared();
    switch (commandLine.operation) {
    case RegCommandLine::Operation::Help:
        output_ << RegCommandLine::usage();
        break;
    case RegCommandLine::Operation::Query:
        query(commandLine);
        break;
    case RegCommandLine::Operation::Add:
        add(commandLine);
        break;
    case RegCommandLine::Operation::Delete:
        remove(commandLine);
        break;
    case RegCommandLine::Operation::Export:
        exportKey(commandLine);
        break;
    case RegCommandLine::Operation::Import:
        importFile(commandLine);
        break;
    }
}

void RegCommands::completed() {
    output_ << "The operation completed successfully.\n";
}

KeyId RegCommands::existingKey(const RegKeyName& key) {
    const std::optional<KeyId> id = store_->findKey(key.root, key.names);
    if (!id) {
        throw RegToolError(QStringLiteral("The key %1 was not found")
                               .arg(RegKeyName::fullName(key.root, key.path())));
    }
    return *id;
}

void RegCommands::printKeyLine(const RegKeyName& key, KeyId id) {
    output_ << '\n'
            << RegKeyName::fullName(key.root, store_->keyPath(id).value_or(key.path())) << '\n';
}

void RegCommands::printValueLine(KeyId id, const QString& name) {
    const std::optional<RegistryValue> value = store_->readValue(id, name);
    if (!value) {
        return;
    }
    // Shown as it was created, whatever letter case the command line used.
    QString storedName = name;
    const QString foldedName = name.toCaseFolded();
    for (const QString& candidate : store_->valueNames(id)) {
        if (candidate.toCaseFolded() == foldedName) {
            storedName = candidate;
            break;
        }
    }
    output_ << "    " << displayName(storedName) << "    "
            << quavero::settings::registryValueTypeName(value->type) << "    "
            << displayValueData(*value) << '\n';
}

void RegCommands::printTree(const RegKeyName& key, KeyId id) {
    printKeyLine(key, id);
    for (const QString& name : store_->valueNames(id)) {
        printValueLine(id, name);
    }
    for (const QString& name : store_->subKeyNames(id)) {
        if (const std::optional<KeyId> subKey = store_->findSubKey(id, name)) {
            RegKeyName child = key;
            child.names.append(name);
            printTree(child, *subKey);
        }
    }
}

int RegCommands::printMatches(const RegKeyName& key, KeyId id, const QString& valueName) {
    int matches = 0;
    if (store_->readValue(id, valueName)) {
        printKeyLine(key, id);
        printValueLine(id, valueName);
        ++matches;
    }
    for (const QString& name : store_->subKeyNames(id)) {
        if (const std::optional<KeyId> subKey = store_->findSubKey(id, name)) {
            RegKeyName child = key;
            child.names.append(name);
            matches += printMatches(child, *subKey, valueName);
        }
    }
    return matches;
}

void RegCommands::query(const RegCommandLine& commandLine) {
    const RegKeyName key = RegKeyName::parse(commandLine.keyName);
    const KeyId id = existingKey(key);
    const QString valueName = selectedValueName(commandLine);

    if (commandLine.valueSelection == ValueSelection::None) {
        if (commandLine.recursive) {
            printTree(key, id);
            return;
        }
        printKeyLine(key, id);
        for (const QString& name : store_->valueNames(id)) {
            printValueLine(id, name);
        }
        output_ << '\n';
        const QString path =
            RegKeyName::fullName(key.root, store_->keyPath(id).value_or(key.path()));
        for (const QString& name : store_->subKeyNames(id)) {
            output_ << path << '\\' << name << '\n';
        }
        return;
    }
    if (commandLine.recursive) {
        const int matches = printMatches(key, id, valueName);
        output_ << "\nEnd of search: " << matches << " match(es) found.\n";
        return;
    }
    if (!store_->readValue(id, valueName)) {
        throw RegToolError(QStringLiteral("%1 was not found in %2")
                               .arg(capitalized(describedValue(valueName)),
                                    RegKeyName::fullName(key.root, key.path())));
    }
    printKeyLine(key, id);
    printValueLine(id, valueName);
    output_ << '\n';
}

void RegCommands::add(const RegCommandLine& commandLine) {
    const RegKeyName key = RegKeyName::parse(commandLine.keyName);
    const bool setsValue = commandLine.valueSelection != ValueSelection::None;
    // Checked before anything is made, so that bad data leaves no new key behind.
    const RegistryValue value =
        setsValue ? valueFromCommandLine(commandLine.typeName, commandLine.data) : RegistryValue();
    const QString valueName = selectedValueName(commandLine);
    const QString keyName = RegKeyName::fullName(key.root, key.path());

    RegistryTransaction transaction(store_);
    const std::optional<KeyId> id = store_->createKey(key.root, key.names);
    if (!id) {
        requireDone(ChangeResult::ReadOnly, QStringLiteral("the key %1").arg(keyName));
    }
    if (setsValue) {
        if (!commandLine.force && store_->readValue(*id, valueName)) {
            throw RegToolError(QStringLiteral("%1 already exists in %2; add /f to overwrite it")
                                   .arg(capitalized(describedValue(valueName)), keyName));
        }
        requireDone(store_->writeValue(*id, valueName, value), describedValue(valueName));
    }
    transaction.commit();
    completed();
}

void RegCommands::remove(const RegCommandLine& commandLine) {
    const RegKeyName key = RegKeyName::parse(commandLine.keyName);
    if (!commandLine.force) {
        throw RegToolError(QStringLiteral("delete removes without asking; add /f to confirm"));
    }
    const QString keyName = RegKeyName::fullName(key.root, key.path());
    RegistryTransaction transaction(store_);
    switch (commandLine.valueSelection) {
    case ValueSelection::None:
        if (key.names.isEmpty()) {
            requireDone(ChangeResult::RootKey, keyName);
        }
        existingKey(key);
        requireDone(store_->deleteKey(key.root, key.names),
                    QStringLiteral("the key %1").arg(keyName));
        break;
    case ValueSelection::Named:
    case ValueSelection::Default: {
        const QString valueName = selectedValueName(commandLine);
        const ChangeResult result = store_->deleteValue(existingKey(key), valueName);
        if (result == ChangeResult::ValueMissing) {
            throw RegToolError(QStringLiteral("%1 was not found in %2")
                                   .arg(capitalized(describedValue(valueName)), keyName));
        }
        requireDone(result, describedValue(valueName));
        break;
    }
    case ValueSelection::All: {
        const KeyId id = existingKey(key);
        for (const QString& name : store_->valueNames(id)) {
            requireDone(store_->deleteValue(id, name), describedValue(name));
        }
        break;
    }
    }
    transaction.commit();
    completed();
}

void RegCommands::exportKey(const RegCommandLine& commandLine) {
    const RegKeyName key = RegKeyName::parse(commandLine.keyName);
    if (QFileInfo::exists(commandLine.fileName) && !commandLine.overwriteFile) {
        throw RegToolError(QStringLiteral("The file %1 already exists; add /y to overwrite it")
                               .arg(commandLine.fileName));
    }
    QByteArray contents;
    {
        // Holds other writers off, so that the file shows the subtree at one moment.
        RegistryTransaction snapshot(store_);
        RegFileWriter writer(*store_);
        writer.addKey(key.root, existingKey(key));
        contents = writer.contents();
    }
    // Written aside and renamed, so that a failure leaves any earlier file as it was.
    QSaveFile file(commandLine.fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() ||
        !file.commit()) {
        throw RegToolError(
            QStringLiteral("Cannot write %1: %2").arg(commandLine.fileName, file.errorString()));
    }
    completed();
}

void RegCommands::importFile(const RegCommandLine& commandLine) {
    const std::vector<RegFileChange> changes = RegFileReader::read(commandLine.fileName);
    RegistryTransaction transaction(store_);
    // The key of the latest [key] line; values only follow one, the reader makes sure.
    KeyId section = 0;
    bool inSection = false;
    for (const RegFileChange& change : changes) {
        const QString where =
            QStringLiteral("%1 line %2").arg(commandLine.fileName).arg(change.lineNumber);
        const QString keyName =
            RegKeyName::fullName(change.root, change.keyNames.join(QLatin1Char('\\')));
        try {
            const bool needsSection = change.kind == RegFileChange::Kind::SetValue ||
                                      change.kind == RegFileChange::Kind::DeleteValue;
            if (needsSection && !inSection) {
                throw RegToolError(QStringLiteral("a value line without its key"));
            }
            switch (change.kind) {
            case RegFileChange::Kind::CreateKey:
                if (const std::optional<KeyId> created =
                        store_->createKey(change.root, change.keyNames)) {
                    section = *created;
                    inSection = true;
                } else {
                    requireDone(ChangeResult::ReadOnly, QStringLiteral("the key %1").arg(keyName));
                }
                break;
            case RegFileChange::Kind::DeleteKey: {
                // Deleting what is not there is what the file asks for: nothing to do.
                const ChangeResult result = store_->deleteKey(change.root, change.keyNames);
                if (result != ChangeResult::KeyMissing) {
                    requireDone(result, QStringLiteral("the key %1").arg(keyName));
                }
                inSection = false;
                break;
            }
            case RegFileChange::Kind::SetValue:
                requireDone(store_->writeValue(section, change.valueName, change.value),
                            describedValue(change.valueName));
                break;
            case RegFileChange::Kind::DeleteValue: {
                const ChangeResult result = store_->deleteValue(section, change.valueName);
                if (result != ChangeResult::ValueMissing) {
                    requireDone(result, describedValue(change.valueName));
                }
                break;
            }
            }
        } catch (const RegToolError& error) {
            throw RegToolError(QStringLiteral("%1: %2; nothing was imported")
                                   .arg(where, QString::fromStdString(error.what())));
        }
    }
    transaction.commit();
    completed();
}
