/*
 * Changes a set of files as one step that can be taken back. The caller adds each file with its
 * contents before and after, no contents standing for no file; apply then works through them in
 * the order added. On a failure the files already changed are put back in reverse order and the
 * first error is thrown. New contents arrive by renaming a finished temporary file, so a reader
 * meets either the old file or the new one. applied_, shared by apply and undo, counts the files
 * changed so far.
 */
#include "freedesktop/FileReplacements.h"

#include "base/FileNameBytes.h"
#include "base/SystemErrorText.h"
#include "freedesktop/EDesktopFileError.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quavero::freedesktop {

namespace {

QString shown(const QString& path) {
    return QStringLiteral("«") + base::readableFileName(path) + QStringLiteral("»");
}

[[noreturn]] void failToWrite(const QString& path, int error) {
    throw EDesktopFileError(QStringLiteral("Не удалось записать файл %1: %2")
                                .arg(shown(path), base::systemErrorText(error)));
}

// The file a path ends at once its symbolic links are followed, so that a link is kept; the
// path itself where it is no link or leads nowhere yet.
QString targetOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    if (info.exists())
        return info.canonicalFilePath();
    // The canonical path of a link that leads nowhere is empty, so the link's own target is used
    // and the file is created there.
    const QString target = info.symLinkTarget();
    return target.isEmpty() ? path : target;
}

bool writeAll(int descriptor, const QByteArray& bytes) {
    qsizetype written = 0;
    // write may take fewer bytes than offered, so each round goes on from where the last one
    // stopped; an interrupted call is repeated.
    while (written < bytes.size()) {
        const ssize_t result = ::write(descriptor, bytes.constData() + written,
                                       static_cast<size_t>(bytes.size() - written));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return false;
        written += result;
    }
    return true;
}

// The rename changes the folder, so the folder is flushed as well for it to outlast a crash. A
// failure here is not reported, as the new contents are already in place.
void syncFolder(const QByteArray& folder) {
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

// Writes the bytes to a temporary file beside the target and renames it over the target.
void replaceFile(const QString& path, const QByteArray& bytes) {
    const QString target = targetOf(path);
    const QByteArray targetBytes = base::encodeFileName(target);
    const QByteArray folder = base::encodeFileName(QFileInfo(target).absolutePath());
    // Being in the same folder keeps both names on one file system, which rename requires. mkstemp
    // fills in the X's in place.
    QByteArray temporary = targetBytes + ".quavero-XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        failToWrite(path, errno);
    struct stat status {};
    mode_t mode = 0;
    if (::stat(targetBytes.constData(), &status) == 0) {
        // mkstemp makes the file readable by its owner alone, so the permissions of the file being
        // replaced are carried over.
        mode = status.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, hence the two calls. With a mask of 022 a new
        // file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    int error = 0;
    // The data is flushed before the rename, so that a crash cannot leave the target's name on a
    // file whose contents never reached the disk.
    if (::fchmod(descriptor, mode) != 0 || !writeAll(descriptor, bytes) || ::fsync(descriptor) != 0)
        error = errno;
    // The descriptor is closed in any case, but an earlier error is the one kept.
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), targetBytes.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        failToWrite(path, error);
    }
    syncFolder(folder);
}

void removeFile(const QString& path) {
    const QString target = targetOf(path);
    // A file that is already gone counts as removed.
    if (::unlink(base::encodeFileName(target).constData()) != 0 && errno != ENOENT)
        throw EDesktopFileError(QStringLiteral("Не удалось удалить файл %1: %2")
                                    .arg(shown(path), base::systemErrorText(errno)));
}

void setContents(const QString& path, const std::optional<QByteArray>& contents) {
    if (contents)
        replaceFile(path, *contents);
    else
        removeFile(path);
}

} // namespace

FileContents readFileContents(const QString& path) {
    const int descriptor = ::open(base::encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    // A missing file is not an error here; other failures carry their errno.
    if (descriptor < 0)
        return errno == ENOENT ? FileContents{} : FileContents{std::nullopt, errno};
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t result = ::read(descriptor, buffer, sizeof buffer);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0) {
            // Saved first, because close may change errno.
            const int error = errno;
            ::close(descriptor);
            return {std::nullopt, error};
        }
        if (result == 0)
            break;
        bytes.append(buffer, result);
    }
    ::close(descriptor);
    return {bytes, 0};
}

void FileReplacements::add(const QString& path, std::optional<QByteArray> before,
                           std::optional<QByteArray> after) {
    files_.push_back({path, std::move(before), std::move(after)});
}

bool FileReplacements::replaces(const QString& path) const {
    return std::any_of(files_.begin(), files_.end(),
                       [&](const File& file) { return file.path == path; });
}

void FileReplacements::apply() {
    // The member itself is the loop counter: if the file at index 2 fails, applied_ is 2, so undo
    // restores 1 and then 0 and skips the failed one, whose contents were not changed.
    for (applied_ = 0; applied_ < files_.size(); ++applied_) {
        const File& file = files_[applied_];
        try {
            setContents(file.path, file.after);
        } catch (const EDesktopFileError&) {
            try {
                undo();
            } catch (const EDesktopFileError&) {
                // What could not be put back is less than what failed: the first failure is
                // the one to tell.
            }
            throw;
        }
    }
}

void FileReplacements::undo() {
    std::optional<EDesktopFileError> failure;
    while (applied_ > 0) {
        // Counted down before the attempt, so a file that cannot be restored does not stop the
        // rest and is not tried again by a second undo.
        const File& file = files_[--applied_];
        try {
            setContents(file.path, file.before);
        } catch (const EDesktopFileError& error) {
            if (!failure)
                failure = error;
        }
    }
    if (failure)
        throw *failure;
}

void makeFolder(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    QStringList missing;
    // Climbs to the nearest folder that exists: with only /home present, /home/a/b gives /home/a,
    // then /home/a/b, the order mkdir needs.
    for (QString folder = clean; !QFileInfo(folder).isDir(); folder = QFileInfo(folder).path()) {
        missing.prepend(folder);
        // The root is its own parent, so the climb has to end there.
        if (folder == QFileInfo(folder).path())
            break;
    }
    for (const QString& folder : missing) {
        // A folder made by another process in the meantime is accepted; a plain file of that name
        // also gives EEXIST and is caught by the final check.
        if (::mkdir(base::encodeFileName(folder).constData(), 0777) != 0 && errno != EEXIST)
            throw EDesktopFileError(QStringLiteral("Не удалось создать папку %1: %2")
                                        .arg(shown(folder), base::systemErrorText(errno)));
    }
    if (!QFileInfo(clean).isDir())
        throw EDesktopFileError(QStringLiteral("Не удалось создать папку %1: %2")
                                    .arg(shown(clean), base::systemErrorText(EEXIST)));
}

} // namespace quavero::freedesktop
