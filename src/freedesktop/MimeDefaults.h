#pragma once

#include "freedesktop/DesktopEntry.h"
#include "freedesktop/MimeAppsList.h"
#include "freedesktop/XdgDirectories.h"

#include <QSet>
#include <QString>
#include <map>
#include <optional>

namespace quavero::freedesktop {

// An installed application: a desktop entry that is found, not hidden, and whose program
// exists.
struct DesktopApplication {
    QString id; // the desktop file ID, "vendor-name.desktop"
    DesktopEntry entry;
};

// Which application the desktop opens a MIME type with, as the MIME Applications Associations
// specification decides it: the first installed application of the type's
// "Default Applications" line in the first mimeapps.list that has one; without any, the first
// of the "Added Associations" and then of the entries that name the type themselves (through
// each applications folder's mimeinfo.cache, or the entries where it has none), leaving out
// what "Removed Associations" remove.
//
// The mimeapps.list files are read once each, when first needed; changes made through
// editList() are seen by every later question, so that a change can be weighed before it is
// written.
class MimeDefaults {
public:
    explicit MimeDefaults(XdgDirectories directories);

    const XdgDirectories& directories() const { return directories_; }

    std::optional<DesktopApplication> application(const QString& id) const;
    std::optional<DesktopApplication> defaultApplication(const QString& mimeType);

    // The user's file in which the type's default is kept: the first one of the config home
    // that has a default line for it, else $XDG_CONFIG_HOME/mimeapps.list.
    QString userListPath(const QString& mimeType);
    // That file to be changed; raises EDesktopFileError where it exists but cannot be read.
    MimeAppsList& editList(const QString& path);
    // The files changed through editList(): the path, the contents as read (none where the file
    // did not exist) and as they are now. Files left as they were are not named.
    struct ChangedList {
        QString path;
        std::optional<QByteArray> before;
        QByteArray after;
    };
    std::vector<ChangedList> changedLists() const;

private:
    struct ReadList {
        MimeAppsList list;
        std::optional<QByteArray> before; // none: no file
        int readError = 0;                // the errno of a file that exists and cannot be read
    };

    const ReadList& readList(const QString& path);
    // The first of the IDs that is installed and not among those removed.
    std::optional<QString> firstInstalled(const QStringList& ids,
                                          const QSet<QString>& removed) const;
    std::optional<QString> associatedInFolder(const QString& folder, const QString& mimeType,
                                              const QSet<QString>& removed) const;

    XdgDirectories directories_;
    std::map<QString, ReadList> lists_;
};

} // namespace quavero::freedesktop
