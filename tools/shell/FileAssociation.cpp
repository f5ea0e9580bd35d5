/*
 * Turns an extension and a verb into a command string by two registry reads: the extension key's
 * default value gives a type name, which becomes part of the path to the key holding the command.
 * A missing or blank value at either step ends in a ShellError. The TRegistry object lives only
 * inside readDefaultText, so it is already destroyed when findShellCommand closes the shared
 * store, on success and failure alike.
 */
#include "FileAssociation.h"

#include "ShellError.h"
#include "settings/ERegistryException.h"
#include "settings/RegistryStore.h"
#include "settings/TRegistry.h"

#include <optional>

namespace quavero::shell {

namespace {

// The key's default value when it is text; a missing key or value, or data of another type,
// is no usable entry.
std::optional<QString> readDefaultText(const QString& path) {
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    if (!registry.OpenKey(path, false))
        return std::nullopt;
    const std::optional<settings::RegistryValue> value = registry.readValue(QString());
    if (!value || (value->type != settings::RegistryValueType::String &&
                   value->type != settings::RegistryValueType::ExpandString))
        return std::nullopt;
    return value->text();
}

QString lookUp(const QString& extension, const QString& verb) {
    const QString type = readDefaultText(extension).value_or(QString());
    if (type.trimmed().isEmpty())
        throw ShellError(QStringLiteral("no program is associated with %1 files").arg(extension));

    // With type "Song.File" and verb "play" this reads "Song.File\shell\play\command".
    QString command =
        readDefaultText(type + QStringLiteral("\\shell\\") + verb + QStringLiteral("\\command"))
            .value_or(QString());
    if (command.trimmed().isEmpty())
        throw ShellError(QStringLiteral("%1 files have no '%2' command").arg(extension, verb));
    return command;
}

} // namespace

QString findShellCommand(const QString& extension, const QString& verb) {
    try {
        QString command = lookUp(extension, verb);
        settings::RegistryStore::closeShared();
        return command;
    } catch (const ERegistryException& error) {
        settings::RegistryStore::closeShared();
        throw ShellError(QStringLiteral("the registry cannot be read: %1")
                             .arg(QString::fromStdString(error.what())));
    } catch (...) {
        // The ShellErrors raised by lookUp pass through here, so their messages reach the caller
        // unchanged.
        settings::RegistryStore::closeShared();
        throw;
    }
}

} // namespace quavero::shell
