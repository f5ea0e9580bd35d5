/*
 * Carries out one parsed command of a registry command-line tool against a RegistryStore, writing
 * results to a text stream and raising RegToolError when a command cannot be done. run opens the
 * store and passes the command to one operation method; the helpers share that store, so they work
 * only after run has set it. Listing and exporting read within a reading transaction. Adding,
 * deleting and importing make their changes in a transaction committed as the last step before the
 * success message, so an error on the way leaves it uncommitted.
 */
#include "RegCommands.h"

#include "RegFileReader.h"
#include "RegFileWriter.h"
#include "RegKeyWalk.h"
#include "RegToolError.h"
#include "RegValueText.h"
#include "settings/RegistryLimits.h"
#include "settings/RegistryTransaction.h"

#include <QFileInfo>
#include <QSaveFile>

namespace quavero::reg {

using settings::RegistryStore;
using settings::RegistryTransaction;
using settings::RegistryValue;
using ChangeResult = settings::RegistryStore::ChangeResult;
using KeyId = settings::RegistryStore::KeyId;
using ValueSelection = RegCommandLine::ValueSelection;

namespace {

QString displayName(const QString& valueName) {
    return valueName.isEmpty() ? QStringLiteral("(Default)") : valueName;
}

// Gives an empty name for the default value, but also when no value or all values are selected.
// Callers must therefore look at valueSelection before they take an empty name to mean the default
// value.
QString selectedValueName(const RegCommandLine& commandLine) {
    return commandLine.valueSelection == ValueSelection::Named ? commandLine.valueName : QString();
}

// Also begins sentences, so the first letter can be raised with capitalized().
QString describedValue(const QString& valueName) {
    // A long name is cut to its first 80 characters to keep the message readable; the name used
    // for the store is not affected.
    return valueName.isEmpty() ? QStringLiteral("the default value")
                               : QStringLiteral("the value '%1'").arg(valueName.left(80));
}

QString capitalized(QString text) {
    if (!text.isEmpty()) {
        // Indexing needs at least one character, hence the check. "the value 'x'" becomes "The
        // value 'x'".
        text[0] = text[0].toUpper();
    }
    return text;
}

// Chooses whether run may create the store. Help never gets here, because run answers it first, so
// Add and Import are the ones that may create it.
bool onlyReads(RegCommandLine::Operation operation) {
    return operation == RegCommandLine::Operation::Query ||
           operation == RegCommandLine::Operation::Export ||
           operation == RegCommandLine::Operation::Delete;
}

} // namespace

// A QTextStream cannot be copied, so this writes to the caller's stream, which must outlive the
// object.
RegCommands::RegCommands(QTextStream& output) : output_(output) {}

void RegCommands::run(const RegCommandLine& commandLine) {
    // Answered before the store is opened, so asking for help neither needs nor creates one.
    if (commandLine.operation == RegCommandLine::Operation::Help) {
        output_ << RegCommandLine::usage();
        return;
    }
    // Delete counts with the readers here: where there is no store, there is nothing to delete.
    store_ = std::make_shared<RegistryStore>(RegistryStore::defaultFilePath(),
                                             onlyReads(commandLine.operation)
                                                 ? RegistryStore::OpenMode::ExistingOnly
                                                 : RegistryStore::OpenMode::CreateIfMissing);
    switch (commandLine.operation) {
    // Not reached, as help has returned above; it keeps the switch complete over the enumeration.
    case RegCommandLine::Operation::Help:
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

// Returns only for Done and throws for the other results, so code after a call may rely on the
// change having been made. The description is worded to stand inside a sentence: "the value 'x'"
// with ValueMissing gives "The value 'x' was not found".
void RegCommands::requireDone(ChangeResult result, const QString& what) const {
    switch (result) {
    case ChangeResult::Done:
        return;
    // The store's own reason is preferred. Without one the message reads "The registry store is
    // read-only; the value 'x' was not changed".
    case ChangeResult::ReadOnly: {
        const QString reason = store_->fileReadOnlyReason();
        throw RegToolError(QStringLiteral("%1; %2 was not changed")
                               .arg(reason.isEmpty() ? QStringLiteral("The registry store is "
                                                                      "read-only")
                                                     : reason,
                                    what));
    }
    case ChangeResult::KeyMissing:
        throw RegToolError(
            QStringLiteral("The key of %1 was deleted meanwhile; nothing was changed").arg(what));
    case ChangeResult::ValueMissing:
        throw RegToolError(QStringLiteral("%1 was not found").arg(capitalized(what)));
    case ChangeResult::RootKey:
        throw RegToolError(QStringLiteral("A root key cannot be deleted"));
    }
}

// Never returns without a key. Its callers begin their transaction first, so the lookup and the
// later use of the id fall within the same one.
KeyId RegCommands::existingKey(const RegKeyName& key) {
    const std::optional<KeyId> id = store_->findKey(key.root, key.names);
    if (!id) {
        throw RegToolError(QStringLiteral("The key %1 was not found")
                               .arg(RegKeyName::fullName(key.root, key.path())));
    }
    return *id;
}

void RegCommands::printKeyLine(settings::RegistryRoot root, const QString& path) {
    output_ << '\n' << RegKeyName::fullName(root, path) << '\n';
}

void RegCommands::printValueLine(const QString& storedName, const RegistryValue& value) {
    output_ << "    " << displayName(storedName) << "    "
            << settings::registryValueTypeName(value.type) << "    " << displayValueData(value)
            << '\n';
}

// Prints nothing when the value is absent, so callers that must report this test for it
// beforehand.
void RegCommands::printNamedValueLine(KeyId id, const QString& name) {
    const std::optional<RegistryValue> value = store_->readValue(id, name);
    if (!value) {
        return;
    }
    // Shown as it was created, whatever letter case the command line used.
    QString storedName = name;
    // Names are matched by case folding: asking for PATH finds a stored Path and prints Path. If
    // no listed name matches, the name is printed as given.
    const QString foldedName = name.toCaseFolded();
    for (const QString& candidate : store_->valueNames(id)) {
        if (candidate.toCaseFolded() == foldedName) {
            storedName = candidate;
            break;
        }
    }
    printValueLine(storedName, *value);
}

void RegCommands::printTree(const RegKeyName& key, KeyId id) {
    walkSubtree(*store_, key.root, id, [&](const WalkedKey& walked) {
        printKeyLine(key.root, walked.path);
        for (const QString& name : store_->valueNames(walked.id)) {
            if (const std::optional<RegistryValue> value = store_->readValue(walked.id, name)) {
                printValueLine(name, *value);
            }
        }
    });
}

// Counts keys rather than lines: a key adds one at most, and keys without the value are left out
// of the output.
int RegCommands::printMatches(const RegKeyName& key, KeyId id, const QString& valueName) {
    int matches = 0;
    walkSubtree(*store_, key.root, id, [&](const WalkedKey& walked) {
        if (store_->readValue(walked.id, valueName)) {
            printKeyLine(key.root, walked.path);
            printNamedValueLine(walked.id, valueName);
            ++matches;
        }
    });
    return matches;
}

void RegCommands::query(const RegCommandLine& commandLine) {
    const RegKeyName key = RegKeyName::parse(commandLine.keyName);
    // One moment of the store for the whole listing, while others go on writing.
    RegistryTransaction snapshot(store_, RegistryTransaction::Kind::Reading);
    const KeyId id = existingKey(key);
    const QString valueName = selectedValueName(commandLine);

    if (commandLine.valueSelection == ValueSelection::None) {
        if (commandLine.recursive) {
            printTree(key, id);
            return;
        }
        // Prefers the path as stored over the spelling typed on the command line, which remains
        // the fallback.
        const QString path = store_->keyPath(id).value_or(key.path());
        printKeyLine(key.root, path);
        for (const QString& name : store_->valueNames(id)) {
            if (const std::optional<RegistryValue> value = store_->readValue(id, name)) {
                printValueLine(name, *value);
            }
        }
        output_ << '\n';
        const QString fullPath = RegKeyName::fullName(key.root, path);
        // Only the direct subkeys are named, each with its full path; their values are not shown.
        for (const QString& name : store_->subKeyNames(id)) {
            output_ << fullPath << '\\' << name << '\n';
        }
        return;
    }
    // A recursive search that finds nothing is still a success and reports 0 matches, unlike the
    // single lookup below, which throws.
    if (commandLine.recursive) {
        const int matches = printMatches(key, id, valueName);
        output_ << "\nEnd of search: " << matches << " match(es) found.\n";
        return;
    }
    // Tested before the key line is printed, so a missing value gives an error and no
    // half-finished listing.
    if (!store_->readValue(id, valueName)) {
        throw RegToolError(QStringLiteral("%1 was not found in %2")
                               .arg(capitalized(describedValue(valueName)),
                                    RegKeyName::fullName(key.root, key.path())));
    }
    printKeyLine(key.root, store_->keyPath(id).value_or(key.path()));
    printNamedValueLine(id, valueName);
    output_ << '\n';
}

void RegCommands::add(const RegCommandLine& commandLine) {
    const RegKeyName key = RegKeyName::parse(commandLine.keyName);
    const bool setsValue = commandLine.valueSelection != ValueSelection::None;
    const QString valueName = selectedValueName(commandLine);
    // Checked before anything is made, so that bad data leaves no new key behind.
    if (const QString problem =
            settings::valueNameProblem(valueName, settings::PhraseLanguage::english);
        !problem.isEmpty()) {
        throw RegToolError(QStringLiteral("Invalid value name: %1").arg(problem));
    }
    // Bad type or data also has to fail here, before the transaction begins. Without a value
    // selected, an empty RegistryValue passes through the size check.
    const RegistryValue value =
        setsValue ? valueFromCommandLine(commandLine.typeName, commandLine.data) : RegistryValue();
    if (const QString problem =
            settings::valueSizeProblem(value.data.size(), settings::PhraseLanguage::english);
        !problem.isEmpty()) {
        throw RegToolError(QStringLiteral("%1 is too large: %2")
                               .arg(capitalized(describedValue(valueName)), problem));
    }
    const QString keyName = RegKeyName::fullName(key.root, key.path());

    // Key and value share one transaction. If the key is new but writing the value fails, the key
    // is not committed either.
    RegistryTransaction transaction(store_);
    const std::optional<KeyId> id = store_->createKey(key.root, key.names);
    // No id is treated as a read-only store. requireDone throws for that, so the dereferences
    // below always have an id.
    if (!id) {
        requireDone(ChangeResult::ReadOnly, QStringLiteral("the key %1").arg(keyName));
    }
    if (setsValue) {
        // With /f the existing value is not even looked for; without it, finding one stops the
        // command.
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
        // An empty name list means the root itself. requireDone always throws for RootKey, so this
        // branch goes no further.
        if (key.names.isEmpty()) {
            requireDone(ChangeResult::RootKey, keyName);
        }
        // Called for its error alone: a mistyped key is reported as not found, whereas KeyMissing
        // from deleteKey would be reported as deleted meanwhile.
        existingKey(key);
        requireDone(store_->deleteKey(key.root, key.names),
                    QStringLiteral("the key %1").arg(keyName));
        break;
    case ValueSelection::Named:
    case ValueSelection::Default: {
        const QString valueName = selectedValueName(commandLine);
        const ChangeResult result = store_->deleteValue(existingKey(key), valueName);
        // Handled here because this message can name the key as well, which the one in requireDone
        // does not.
        if (result == ChangeResult::ValueMissing) {
            throw RegToolError(QStringLiteral("%1 was not found in %2")
                                   .arg(capitalized(describedValue(valueName)), keyName));
        }
        requireDone(result, describedValue(valueName));
        break;
    }
    // Removes the values and keeps the key. A key without values is no error, and one failed
    // deletion throws before the commit, so none of the deletions are committed.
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
    // Checked before the store is read, so a refusal costs no work.
    if (QFileInfo::exists(commandLine.fileName) && !commandLine.overwriteFile) {
        throw RegToolError(QStringLiteral("The file %1 already exists; add /y to overwrite it")
                               .arg(commandLine.fileName));
    }
    // The file shows the subtree at one moment, while others go on writing.
    RegistryTransaction snapshot(store_, RegistryTransaction::Kind::Reading);
    const KeyId id = existingKey(key);
    // Written aside and renamed at the end, so that a failure leaves any earlier file as it was.
    QSaveFile file(commandLine.fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        throw RegToolError(
            QStringLiteral("Cannot write %1: %2").arg(commandLine.fileName, file.errorString()));
    }
    // The writer's errors gain the name of the file here. Leaving by exception skips the commit,
    // and QSaveFile then discards what was written.
    try {
        RegFileWriter writer(*store_, file);
        writer.addKey(key.root, id);
        writer.finish();
    } catch (const RegToolError& error) {
        throw RegToolError(QStringLiteral("%1; %2 was not written")
                               .arg(QString::fromStdString(error.what()), commandLine.fileName));
    }
    // The target file is replaced only at this point, so success may be reported only after it.
    // The writer must have finished before.
    if (!file.commit()) {
        throw RegToolError(
            QStringLiteral("Cannot write %1: %2").arg(commandLine.fileName, file.errorString()));
    }
    completed();
}

// Reads and updates the current section: creating a key sets it, deleting a key clears it, and
// value changes use it. The caller keeps it from one change to the next.
void RegCommands::applyImported(const RegFileChange& change, std::optional<KeyId>& section) {
    const QString keyName =
        RegKeyName::fullName(change.root, change.keyNames.join(QLatin1Char('\\')));
    const bool needsSection = change.kind == RegFileChange::Kind::SetValue ||
                              change.kind == RegFileChange::Kind::DeleteValue;
    // Guards the dereferences of section in the two value cases below.
    if (needsSection && !section) {
        throw RegToolError(QStringLiteral("a value line without its key"));
    }
    switch (change.kind) {
    case RegFileChange::Kind::CreateKey:
        if (const std::optional<KeyId> created = store_->createKey(change.root, change.keyNames)) {
            section = created;
        } else {
            requireDone(ChangeResult::ReadOnly, QStringLiteral("the key %1").arg(keyName));
        }
        break;
    case RegFileChange::Kind::DeleteKey: {
        // Deleting what is not there is what the file asks for: nothing to do.
        const ChangeResult result = store_->deleteKey(change.root, change.keyNames);
        // Other failures still count: a root key or a read-only store stops the import.
        if (result != ChangeResult::KeyMissing) {
            requireDone(result, QStringLiteral("the key %1").arg(keyName));
        }
        // Cleared whichever key was deleted. After [A] and then [-B], a value line has no section,
        // even though A still exists.
        section.reset();
        break;
    }
    case RegFileChange::Kind::SetValue:
        requireDone(store_->writeValue(*section, change.valueName, change.value),
                    describedValue(change.valueName));
        break;
    case RegFileChange::Kind::DeleteValue: {
        const ChangeResult result = store_->deleteValue(*section, change.valueName);
        // A value already gone is accepted here, while the delete command reports it as an error.
        // A missing key still throws.
        if (result != ChangeResult::ValueMissing) {
            requireDone(result, describedValue(change.valueName));
        }
        break;
    }
    }
}

void RegCommands::importFile(const RegCommandLine& commandLine) {
    RegFileReader reader(commandLine.fileName);
    // Each change is made as it is read; the transaction makes them all or, at the first
    // problem anywhere in the file, none.
    RegistryTransaction transaction(store_);
    // The key of the latest [key] line, none after a [-key] line; values only follow a key, the
    // reader makes sure.
    std::optional<KeyId> section;
    try {
        while (const std::optional<RegFileChange> change = reader.next()) {
            try {
                applyImported(*change, section);
            } catch (const RegToolError& error) {
                throw RegToolError(QStringLiteral("%1 line %2: %3")
                                       .arg(commandLine.fileName)
                                       .arg(change->lineNumber)
                                       .arg(QString::fromStdString(error.what())));
            }
        }
    } catch (const RegToolError& error) {
        throw RegToolError(
            QStringLiteral("%1; nothing was imported").arg(QString::fromStdString(error.what())));
    }
    // Reached only when the reader has come to the end of the file and every change was applied.
    transaction.commit();
    completed();
}

} // namespace quavero::reg
