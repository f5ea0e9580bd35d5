#include "media/engine/MediaFileAccess.h"

#include "media/engine/OpenFailure.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quavero::media {

namespace {
using Reason = OpenFailure::Reason;

[[noreturn]] void failWithError(int error) {
    throw OpenFailure(Reason::unreadable, std::strerror(error), error);
}

void requireRegular(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) {
        throw OpenFailure(Reason::isFolder);
    }
    if (!S_ISREG(status.st_mode)) {
        throw OpenFailure(Reason::notRegularFile);
    }
}

// Closes the descriptor when the scope is left, however it is left.
class DescriptorCloser {
public:
    explicit DescriptorCloser(int descriptor) : descriptor_(descriptor) {}
    ~DescriptorCloser() { ::close(descriptor_); }
    DescriptorCloser(const DescriptorCloser&) = delete;
    DescriptorCloser& operator=(const DescriptorCloser&) = delete;

private:
    int descriptor_;
};
} // namespace

int MediaFileAccess::openRegularFile(const std::filesystem::path& path) {
    struct stat status {};
    // Looked at before opening: opening a FIFO would block until a writer comes.
    if (::stat(path.c_str(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            throw OpenFailure(Reason::notFound);
        }
        failWithError(error);
    }
    requireRegular(status);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        failWithError(errno);
    }
    // The path may have changed between the two looks; the descriptor is what counts.
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(descriptor);
        requireRegular(opened);
        throw OpenFailure(Reason::unreadable);
    }
    // Reads on a regular file never block; the flag only mattered for the open itself.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

std::vector<std::uint8_t> MediaFileAccess::readWholeFile(const std::filesystem::path& path,
                                                         std::int64_t maximumBytes) {
    const int descriptor = openRegularFile(path);
    const DescriptorCloser closer(descriptor);
    struct stat status {};
    ::fstat(descriptor, &status);
    if (status.st_size > maximumBytes) {
        constexpr std::int64_t bytesPerMegabyte = std::int64_t{1024} * 1024;
        throw OpenFailure(Reason::tooLarge, {}, status.st_size / bytesPerMegabyte);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            failWithError(errno);
        }
        if (count == 0) {
            bytes.resize(done); // it shrank while being read: take what is there
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    return bytes;
}

} // namespace quavero::media
