#pragma once

#include <QString>

namespace quavero::shell {

// The command the registry's class branch gives for a file extension and a verb:
// HKEY_CLASSES_ROOT\<extension> names the file type, and
// HKEY_CLASSES_ROOT\<type>\shell\<verb>\command holds the command. Names compare without regard
// to letter case, as everywhere in the registry.
//
// Raises ShellError when the extension has no type, the type has no such command, or the
// registry cannot be read. Lets go of the registry before returning, so that nothing of it is
// left open in the program started next.
QString findShellCommand(const QString& extension, const QString& verb);

} // namespace quavero::shell
