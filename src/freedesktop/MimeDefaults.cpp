/*
 * Answers which installed program handles a MIME type, and collects changes to the mimeapps.list
 * files in memory. Questions and edits share lists_, a cache by path that readList() fills, so an
 * edit affects later answers at once. IDs from these lists count only when application() finds a
 * usable desktop entry for them. Nothing is written here: changedLists() hands the old and new
 * contents to the caller.
 */
#include "freedesktop/MimeDefaults.h"

#include "base/FileNameBytes.h"
#include "base/SystemErrorText.h"
#include "freedesktop/EDesktopFileError.h"
#include "freedesktop/FileReplacements.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace quavero::freedesktop {

namespace {

// The file of a desktop file ID under one applications folder: "vendor-name.desktop" is
// vendor-name.desktop there, or name.desktop in a subfolder vendor (at any depth).
std::optional<QString> fileOfId(const QString& folder, const QString& id) {
    // For "a-b-c.desktop" it tries the file itself, then b-c.desktop inside a (and there c.desktop
    // inside b), then c.desktop inside a-b. The shortest subfolder name wins where several would
    // fit.
    const QString direct = folder + u'/' + id;
    if (QFileInfo(direct).isFile())
        return direct;
    for (qsizetype dash = id.indexOf(u'-'); dash > 0; dash = id.indexOf(u'-', dash + 1)) {
        const QString subfolder = folder + u'/' + id.left(dash);
        if (QFileInfo(subfolder).isDir()) {
            if (std::optional<QString> found = fileOfId(subfolder, id.mid(dash + 1)))
                return found;
        }
    }
    return std::nullopt;
}

// The desktop entries under one applications folder, by ID in name order.
QStringList idsUnder(const QString& folder) {
    QStringList ids;
    QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString relative = QDir(folder).relativeFilePath(files.next());
        // The reverse of fileOfId(): vendor/name.desktop becomes "vendor-name.desktop".
        ids << QString(relative).replace(u'/', u'-');
    }
    // The iterator promises no order, and associatedInFolder() takes the first match, so without
    // sorting the answer could vary.
    ids.sort();
    return ids;
}

} // namespace

MimeDefaults::MimeDefaults(XdgDirectories directories) : directories_(std::move(directories)) {}

std::optional<DesktopApplication> MimeDefaults::application(const QString& id) const {
    if (!id.endsWith(QLatin1String(".desktop")))
        return std::nullopt;
    for (const QString& folder : directories_.applicationFolders()) {
        const std::optional<QString> path = fileOfId(folder, id);
        if (!path)
            continue;
        // The first folder that has the ID decides, also where its entry hides the program.
        std::optional<DesktopEntry> entry = DesktopEntry::read(*path);
        // Returning here instead of trying the next folder lets a user's hidden entry switch off a
        // system-wide one with the same ID.
        if (!entry || entry->isHidden() || !entry->isApplication() || !entry->programExists())
            return std::nullopt;
        return DesktopApplication{id, std::move(*entry)};
    }
    return std::nullopt;
}

// Goes through the lists twice: a default in the last file still wins over an added association in
// the first. Removed associations do not touch the defaults, which are checked against an empty
// set.
std::optional<DesktopApplication> MimeDefaults::defaultApplication(const QString& mimeType) {
    const QStringList paths = directories_.mimeAppsListPaths();
    for (const QString& path : paths) {
        const QStringList ids =
            readList(path).list.listed(MimeAppsList::defaultApplications, mimeType);
        if (std::optional<QString> id = firstInstalled(ids, {}))
            return application(*id);
    }
    // The set grows from list to list and is never emptied, so a removal applies to its own file,
    // to less important files and to the folders below, but not to a more important file already
    // passed.
    QSet<QString> removed;
    for (const QString& path : paths) {
        const MimeAppsList& list = readList(path).list;
        for (const QString& id : list.listed(MimeAppsList::removedAssociations, mimeType))
            removed.insert(id);
        if (std::optional<QString> id =
                firstInstalled(list.listed(MimeAppsList::addedAssociations, mimeType), removed))
            return application(*id);
    }
    for (const QString& folder : directories_.applicationFolders()) {
        if (std::optional<QString> id = associatedInFolder(folder, mimeType, removed))
            return application(*id);
    }
    return std::nullopt;
}

std::optional<QString> MimeDefaults::firstInstalled(const QStringList& ids,
                                                    const QSet<QString>& removed) const {
    for (const QString& id : ids) {
        if (!removed.contains(id) && application(id))
            return id;
    }
    return std::nullopt;
}

std::optional<QString> MimeDefaults::associatedInFolder(const QString& folder,
                                                        const QString& mimeType,
                                                        const QSet<QString>& removed) const {
    const FileContents cache = readFileContents(folder + QStringLiteral("/mimeinfo.cache"));
    // An existing cache is final for its folder: a type it does not list is not searched for in
    // the entries. A cache that cannot be read has no bytes and is treated like a missing one.
    if (cache.bytes) {
        return firstInstalled(
            MimeAppsList::parse(*cache.bytes).listed(MimeAppsList::mimeCache, mimeType), removed);
    }
    // Without the cache, the entries themselves, as the cache would list them.
    for (const QString& id : idsUnder(folder)) {
        if (removed.contains(id))
            continue;
        const std::optional<DesktopApplication> found = application(id);
        // application() may find the ID in a more important folder. That entry is not this
        // folder's, so its types are not counted here.
        if (found && found->entry.path().startsWith(folder + u'/') &&
            found->entry.mimeTypes().contains(mimeType))
            return id;
    }
    return std::nullopt;
}

// The line alone decides, even if its value is empty or names programs that are not installed. A
// file that cannot be read counts as having no line.
QString MimeDefaults::userListPath(const QString& mimeType) {
    for (const QString& path : directories_.userMimeAppsListPaths()) {
        if (readList(path).list.value(MimeAppsList::defaultApplications, mimeType))
            return path;
    }
    return directories_.configHome + QStringLiteral("/mimeapps.list");
}

MimeAppsList& MimeDefaults::editList(const QString& path) {
    // Fills the cache first, so that at() finds the path. The reference returned stays valid while
    // other files are read, because a std::map does not move its elements.
    readList(path);
    ReadList& read = lists_.at(path);
    // An unreadable file has an empty list in the cache. Editing that would produce contents
    // without the lines the file really holds.
    if (read.readError != 0)
        throw EDesktopFileError(
            QStringLiteral("Не удалось прочитать файл «%1»: %2")
                .arg(base::readableFileName(path), base::systemErrorText(read.readError)));
    return read.list;
}

std::vector<MimeDefaults::ChangedList> MimeDefaults::changedLists() const {
    std::vector<ChangedList> changed;
    for (const auto& [path, read] : lists_) {
        const QByteArray now = read.list.contents();
        // Compares bytes, not edits made, so a change that was taken back is not reported. A
        // missing file whose list is still empty counts as unchanged.
        if (read.readError == 0 && now != read.before.value_or(QByteArray()))
            changed.push_back({path, read.before, now});
    }
    return changed;
}

// A missing or unreadable file is remembered too and not tried again during this object's life.
const MimeDefaults::ReadList& MimeDefaults::readList(const QString& path) {
    auto found = lists_.find(path);
    if (found == lists_.end()) {
        const FileContents contents = readFileContents(path);
        ReadList read;
        read.before = contents.bytes;
        read.readError = contents.error;
        if (contents.bytes)
            read.list = MimeAppsList::parse(*contents.bytes);
        found = lists_.emplace(path, std::move(read)).first;
    }
    return found->second;
}

} // namespace quavero::freedesktop
