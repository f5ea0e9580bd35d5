#pragma once

#include <QString>
#include <optional>

namespace quavero::settings {

// The default values of the class branch (HKEY_CLASSES_ROOT) that the association lives in: an
// extension's key names its file type, and a type's verb keys hold their commands.

// The keys of a type's commands, below the type's own key.
inline const QString openCommandKey = QStringLiteral("\\shell\\open\\command");
inline const QString playCommandKey = QStringLiteral("\\shell\\play\\command");

// A text to write as a key's default value.
struct DefaultValue {
    QString keyPath;
    QString text;
};

// Whether writing a default value makes its key (and any missing parents) first.
enum class MissingKey { refuse, create };

bool classKeyExists(const QString& keyPath);
// The key's default value as text, empty where it has none; none when the key is missing.
std::optional<QString> readClassDefault(const QString& keyPath);
// False, with nothing written, when the key is missing and refused or cannot be made; a write
// that fails raises ERegistryException as TRegistry::WriteString does.
bool writeClassDefault(const DefaultValue& value, MissingKey missing);

} // namespace quavero::settings
