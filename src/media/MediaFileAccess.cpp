/*
 * Opens sound files for reading and refuses whatever is not a regular file, with a message that
 * names the file. readWholeFile() builds on openRegularFile() and loads the contents up to a size
 * limit. Failures leave through fail(), which raises EMCIDeviceError.
 */
#include "media/MediaFileAccess.h"

#include "media/EMCIDeviceError.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quavero::media {

namespace {
[[noreturn]] void fail(const QString& text) {
    throw EMCIDeviceError(text.toStdString());
}

// strerror() answers in the encoding of the locale, hence the conversion from local 8-bit text.
QString reasonOf(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Returns only for a regular file. Folders are told apart first to get their own message.
void requireRegular(const struct stat& status, const QString& path) {
    const QString name = MediaFileAccess::displayName(path);
    if (S_ISDIR(status.st_mode)) {
        fail(QStringLiteral("\"%1\" is a folder, not a sound file.").arg(name));
    }
    if (!S_ISREG(status.st_mode)) {
        fail(QStringLiteral("\"%1\" is not a regular file (it is a device, a pipe or a socket) "
                            "and cannot be played.")
                 .arg(name));
    }
}
} // namespace

QString MediaFileAccess::displayName(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The caller owns the descriptor returned and must close it. stat() follows symbolic links, so a
// link to a regular file is accepted.
int MediaFileAccess::openRegularFile(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    const QString name = displayName(path);
    struct stat status {};
    // Looked at before opening: opening a FIFO would block until a writer comes.
    if (::stat(encoded.constData(), &status) != 0) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        // ENOTDIR means that a part of the path above the name is not a folder, as in "a.wav/b";
        // for the user that is also a file not found.
        if (error == ENOENT || error == ENOTDIR) {
            fail(QStringLiteral("The file \"%1\" was not found.").arg(name));
        }
        fail(QStringLiteral("The file \"%1\" cannot be read (%2).").arg(name, reasonOf(error)));
    }
    requireRegular(status, path);
    const int descriptor = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        fail(QStringLiteral("The file \"%1\" cannot be read (%2).").arg(name, reasonOf(error)));
    }
    // The path may have changed between the two looks; the descriptor is what counts.
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(descriptor);
        requireRegular(opened, path);
        fail(QStringLiteral("The file \"%1\" cannot be read.").arg(name));
    }
    // Reads on a regular file never block; the flag only mattered for the open itself.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

std::vector<std::uint8_t> MediaFileAccess::readWholeFile(const QString& path,
                                                         std::int64_t maximumBytes) {
    const int descriptor = openRegularFile(path);
    struct stat status {};
    ::fstat(descriptor, &status);
    // Checked before the buffer is made, so that the limit also bounds the memory taken. A file of
    // exactly maximumBytes is accepted.
    if (status.st_size > maximumBytes) {
        ::close(descriptor);
        fail(QStringLiteral("The file \"%1\" is too large to be played (%2 MB).")
                 .arg(displayName(path))
                 .arg(status.st_size / (1024 * 1024)));
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    // read() may deliver less than asked: of 10000 bytes a first call may bring 4096, and the next
    // asks for the other 5904 at offset 4096. Bytes added to the file after its size was taken are
    // not read.
    while (done < bytes.size()) {
        const ssize_t count = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        // A signal came before any data; nothing was lost, so the same read is repeated.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            // Kept before close(), which may set errno itself.
            const int error = errno;
            ::close(descriptor);
            fail(QStringLiteral("The file \"%1\" cannot be read (%2).")
                     .arg(displayName(path), reasonOf(error)));
        }
        if (count == 0) {
            bytes.resize(done); // it shrank while being read: take what is there
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
    return bytes;
}

} // namespace quavero::media
