#include "FileAssociation.h"

#include "ShellError.h"
#include "settings/ERegistryException.h"
#include "settings/RegistryKeyPath.h"
#include "settings/RegistryRoot.h"
#include "settings/RegistryStore.h"

#include <optional>

namespace quavero::shell {

namespace {

using settings::RegistryStore;

// The key's default value when it is text; a missing key or value, or data of another type,
// is no usable entry.
std::optional<QString> readDefaultText(RegistryStore& store, const QString& path) {
    const std::optional<QStringList> names = settings::splitRegistryKeyPath(path);
    if (!names)
        return std::nullopt;
    const std::optional<RegistryStore::KeyId> key =
        store.findKey(settings::RegistryRoot::ClassesRoot, *names);
    if (!key)
        return std::nullopt;
    const std::optional<settings::RegistryValue> value = store.readValue(*key, QString());
    if (!value || (value->type != settings::RegistryValueType::String &&
                   value->type != settings::RegistryValueType::ExpandString))
        return std::nullopt;
    return value->text();
}

QString lookUp(RegistryStore& store, const QString& extension, const QString& verb) {
    const QString type = readDefaultText(store, extension).value_or(QString());
    if (type.trimmed().isEmpty())
        throw ShellError(QStringLiteral("no program is associated with %1 files").arg(extension));

    QString command = readDefaultText(store, type + QStringLiteral("\\shell\\") + verb +
                                                 QStringLiteral("\\command"))
                          .value_or(QString());
    if (command.trimmed().isEmpty())
        throw ShellError(QStringLiteral("%1 files have no '%2' command").arg(extension, verb));
    return command;
}

} // namespace

QString findShellCommand(const QString& extension, const QString& verb) {
    try {
        // A store of its own rather than the shared one: the shell only reads, so where there is
        // no store it makes none, and the file is closed before the program is started.
        RegistryStore store(RegistryStore::defaultFilePath(),
                            RegistryStore::OpenMode::ExistingOnly);
        return lookUp(store, extension, verb);
    } catch (const ERegistryException& error) {
        throw ShellError(QStringLiteral("the registry cannot be read: %1")
                             .arg(QString::fromStdString(error.what())));
    }
}

} // namespace quavero::shell
