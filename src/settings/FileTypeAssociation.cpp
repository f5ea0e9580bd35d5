#include "settings/FileTypeAssociation.h"

#include "playback/CommandLine.h"
#include "settings/ClassBranch.h"
#include "settings/ERegistryException.h"
#include "settings/SettingsKey.h"
#include "settings/TRegistry.h"

#include <QFileInfo>
#include <array>
#include <optional>

namespace quavero::settings {

namespace {

// A verb's command key under a type, and the settings value that keeps its earlier command.
struct Verb {
    const QString& commandKey;
    QString savedName;
};

std::array<Verb, 2> verbsOf(const QString& extension) {
    return {Verb{openCommandKey, QStringLiteral("OldOpenString") + extension},
            Verb{playCommandKey, QStringLiteral("OldSaveString") + extension}};
}

[[noreturn]] void failToSetData(const QString& name) {
    throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

// Into a command key that exists: associating changes the commands a type has and makes none.
void writeCommand(const DefaultValue& value) {
    if (!writeClassDefault(value, MissingKey::refuse))
        failToSetData(QString());
}

} // namespace

FileTypeAssociation::FileTypeAssociation(QString programPath)
    : programPath_(std::move(programPath)) {}

const QStringList& FileTypeAssociation::extensions() {
    static const QStringList associated{QStringLiteral(".wav"), QStringLiteral(".mid")};
    return associated;
}

QString FileTypeAssociation::typeOf(const QString& extension) {
    QString type = readClassDefault(extension).value_or(QString());
    // An empty name would be the root of the class branch itself.
    if (type.isEmpty() || !classKeyExists(type))
        return {};
    return type;
}

std::optional<QString> FileTypeAssociation::openCommandOf(const QString& type) {
    return readClassDefault(type + openCommandKey);
}

QString FileTypeAssociation::openCommand() const {
    return QStringLiteral("\"%1\" \"%2\"").arg(programPath_, QStringLiteral("%1"));
}

QString FileTypeAssociation::playCommand() const {
    return openCommand() + QStringLiteral(" /close");
}

bool FileTypeAssociation::startsProgram(const QString& command) const {
    const QStringList parameters = playback::splitCommandLine(command);
    if (parameters.isEmpty())
        return false;
    const QString& program = parameters.front();
    if (program == programPath_)
        return true;
    // The same file under another name: through a link, or with "." and ".." in its path.
    const QString canonical = QFileInfo(program).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(programPath_).canonicalFilePath();
}

FileTypeAssociation::ClassBranchState FileTypeAssociation::classBranchState() const {
    bool anyType = false;
    for (const QString& extension : extensions()) {
        const QString type = typeOf(extension);
        if (type.isEmpty())
            continue;
        anyType = true;
        for (const Verb& verb : verbsOf(extension)) {
            if (startsProgram(readClassDefault(type + verb.commandKey).value_or(QString())))
                return ClassBranchState::NamesProgram;
        }
    }
    return anyType ? ClassBranchState::NamesOthers : ClassBranchState::NoType;
}

bool FileTypeAssociation::inForce(ClassBranchState state, bool flag) {
    switch (state) {
    case ClassBranchState::NamesProgram:
        return true;
    case ClassBranchState::NamesOthers:
        return false;
    case ClassBranchState::NoType:
        break;
    }
    return flag;
}

void FileTypeAssociation::associate(const QString& extension) const {
    const QString type = typeOf(extension);
    if (type.isEmpty())
        return;
    // Every command key is checked, and the earlier commands kept, before any is replaced.
    const std::array<Verb, 2> verbs = verbsOf(extension);
    std::array<QString, 2> earlier;
    for (std::size_t index = 0; index < verbs.size(); ++index) {
        const std::optional<QString> command = readClassDefault(type + verbs[index].commandKey);
        if (!command)
            failToSetData(QString());
        earlier[index] = *command;
    }
    TRegistry settings;
    settings.SetRootKey(settingsRoot);
    settings.OpenKey(settingsKeyPath, false);
    for (std::size_t index = 0; index < verbs.size(); ++index) {
        // Associated already (by another player, or by a run whose flag was lost): what was kept
        // then is the user's, and the program's own command is no earlier one.
        if (!startsProgram(earlier[index]))
            settings.WriteString(verbs[index].savedName, earlier[index]);
    }
    settings.CloseKey();
    writeCommand({.keyPath = type + openCommandKey, .text = openCommand()});
    writeCommand({.keyPath = type + playCommandKey, .text = playCommand()});
}

bool FileTypeAssociation::restore(const QString& extension) const {
    const QString type = typeOf(extension);
    if (type.isEmpty())
        return true;
    TRegistry settings;
    settings.SetRootKey(settingsRoot);
    const bool settingsOpen = settings.OpenKey(settingsKeyPath, false);
    bool allKnown = true;
    for (const Verb& verb : verbsOf(extension)) {
        const QString path = type + verb.commandKey;
        // A command that does not start the program is the user's, whoever set it: it stays.
        if (!startsProgram(readClassDefault(path).value_or(QString())))
            continue;
        const std::optional<QString> earlier =
            settingsOpen && settings.valueExists(verb.savedName)
                ? std::optional(settings.ReadString(verb.savedName))
                : std::nullopt;
        if (!earlier || startsProgram(*earlier)) {
            allKnown = false;
            continue;
        }
        writeCommand({.keyPath = path, .text = *earlier});
    }
    return allKnown;
}

QString FileTypeAssociation::previousCommandsUnknownMessage(const QStringList& extensions) {
    return QStringLiteral("Неизвестно, какая программа открывала файлы %1 до Quavero: они "
                          "по-прежнему открываются в Quavero.")
        .arg(extensions.join(QStringLiteral(" и ")));
}

} // namespace quavero::settings
