/*
 * Turns the XDG environment variables into cleaned absolute folders and builds from them the
 * ordered search paths for desktop entries and mimeapps.list files. fromEnvironment() reads the
 * variables once; the other methods work only on the stored fields. Order carries meaning, since
 * callers let the first match win.
 */
#include "freedesktop/XdgDirectories.h"

#include <QDir>

namespace quavero::freedesktop {

namespace {

// An empty or unset variable is not an absolute path either, so one test covers all three cases.
QString home(const char* variable, const QString& underHome) {
    const QString value = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + u'/' + underHome);
}

// "rel:/opt/x/" gives just "/opt/x". The defaults come in only when no usable folder is left, and
// are not added to those given.
QStringList folders(const char* variable, const QStringList& defaults) {
    QStringList result;
    for (const QString& folder : qEnvironmentVariable(variable).split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            result << QDir::cleanPath(folder);
    }
    return result.isEmpty() ? defaults : result;
}

// For the desktops "a" and "b" this gives a-mimeapps.list, b-mimeapps.list and then mimeapps.list.
QStringList listsIn(const QString& folder, const QStringList& desktops) {
    QStringList paths;
    for (const QString& desktop : desktops)
        paths << folder + u'/' + desktop + QStringLiteral("-mimeapps.list");
    paths << folder + QStringLiteral("/mimeapps.list");
    return paths;
}

} // namespace

XdgDirectories XdgDirectories::fromEnvironment() {
    XdgDirectories directories;
    directories.configHome = home("XDG_CONFIG_HOME", QStringLiteral(".config"));
    directories.configDirs = folders("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    directories.dataHome = home("XDG_DATA_HOME", QStringLiteral(".local/share"));
    directories.dataDirs = folders(
        "XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    for (const QString& desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        directories.currentDesktops << desktop.toLower();
    return directories;
}

QStringList XdgDirectories::applicationFolders() const {
    QStringList result{dataHome + QStringLiteral("/applications")};
    for (const QString& folder : dataDirs)
        result << folder + QStringLiteral("/applications");
    return result;
}

// The user's own applications folder comes after the system's config directories, because
// applicationFolders() starts with dataHome.
QStringList XdgDirectories::mimeAppsListPaths() const {
    QStringList paths = userMimeAppsListPaths();
    for (const QString& folder : configDirs)
        paths << listsIn(folder, currentDesktops);
    for (const QString& folder : applicationFolders())
        paths << listsIn(folder, currentDesktops);
    return paths;
}

QStringList XdgDirectories::userMimeAppsListPaths() const {
    return listsIn(configHome, currentDesktops);
}

} // namespace quavero::freedesktop
