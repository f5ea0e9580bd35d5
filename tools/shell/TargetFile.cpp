#include "TargetFile.h"

#include "ShellError.h"

#include <QDir>
#include <QFileInfo>

namespace quavero::shell {

TargetFile TargetFile::resolve(const QString& fileName) {
    TargetFile target;
    // The program may run elsewhere and must not read a relative name, or a name beginning with
    // "-", as anything but this file; an absolute path is neither. Links are not followed, so
    // that the program sees the name the user chose.
    target.path = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
    if (!QFileInfo::exists(target.path))
        throw ShellError(QStringLiteral("the file \"%1\" does not exist").arg(target.path));

    const QString name = QFileInfo(target.path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name ending in "." has no extension either: there is no type to look up.
    if (dot < 0 || dot == name.size() - 1)
        throw ShellError(
            QStringLiteral("\"%1\" has no extension, so its type is unknown").arg(target.path));
    target.extension = name.mid(dot);
    return target;
}

} // namespace quavero::shell
