#pragma once

#include <QString>

namespace quavero::shell {

// The file a verb is applied to, as the associated program will be given it.
struct TargetFile {
    // Absolute and clean ("." and ".." and doubled "/" removed), symbolic links kept as named.
    QString path;
    // The text from the last "." of the file's name, the dot included: ".mid".
    QString extension;

    // Raises ShellError when the file does not exist or its name has no extension.
    static TargetFile resolve(const QString& fileName);
};

} // namespace quavero::shell
