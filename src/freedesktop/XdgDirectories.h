#pragma once

#include <QString>
#include <QStringList>

namespace quavero::freedesktop {

// The base directories of the XDG Base Directory Specification and the names of the running
// desktop, as the environment gives them when the object is made.
struct XdgDirectories {
    QString configHome;
    // Most important first, as every list here.
    QStringList configDirs;
    QString dataHome;
    QStringList dataDirs;
    // $XDG_CURRENT_DESKTOP's names in lower case, as they prefix "mimeapps.list".
    QStringList currentDesktops;

    // Unset or empty variables take the specification's defaults; relative paths are invalid
    // there and are left out (a home then takes its default).
    static XdgDirectories fromEnvironment();

    // The folders that hold desktop entries: $XDG_DATA_HOME/applications, then each data
    // directory's.
    QStringList applicationFolders() const;
    // The mimeapps.list files in the order the desktop consults them: in the config home, the
    // config directories, then the applications folders, each desktop's own file before the
    // common one.
    QStringList mimeAppsListPaths() const;
    // The files of the config home alone, in the same order: those a user's choice is kept in.
    QStringList userMimeAppsListPaths() const;
};

} // namespace quavero::freedesktop
