/*
 * Serves a SoundFont's bytes from one of two places, a private read-only mapping of a file or a
 * shared buffer, through the same pointer and size. mapping_ tells them apart: it is set just for
 * a mapping, so the destructor unmaps and the read-ahead calls act in that case alone.
 */
#include "media/synth/SoundFontBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quavero::media {

namespace {
std::size_t pageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}
} // namespace

std::shared_ptr<const SoundFontBytes> SoundFontBytes::mapFile(const std::filesystem::path& path,
                                                              Failure& failure) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        failure.reason = std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        failure.reason = S_ISREG(status.st_mode) ? std::strerror(errno) : "not a regular file";
        ::close(descriptor);
        return nullptr;
    }
    std::shared_ptr<SoundFontBytes> bytes(new SoundFontBytes);
    const auto size = static_cast<std::size_t>(status.st_size);
    // mmap refuses a length of 0, so an empty file skips it and gives an object with no bytes.
    if (size > 0) {
        void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (mapping == MAP_FAILED) {
            failure.reason = std::strerror(errno);
            ::close(descriptor);
            return nullptr;
        }
        // Voices read a sample from its start onwards, and most of the file is never played.
        ::madvise(mapping, size, MADV_RANDOM);
        bytes->mapping_ = mapping;
        bytes->mappingSize_ = size;
        bytes->data_ = static_cast<const std::uint8_t*>(mapping);
        bytes->size_ = size;
    }
    ::close(descriptor);
    return bytes;
}

std::shared_ptr<const SoundFontBytes>
SoundFontBytes::hold(std::shared_ptr<const std::vector<std::uint8_t>> buffer, std::size_t offset,
                     std::size_t length) {
    std::shared_ptr<SoundFontBytes> bytes(new SoundFontBytes);
    // Offset and length are both cut to the buffer: for 100 bytes, offset 90 and length 50 serve
    // the last 10, and offset 200 serves none.
    offset = std::min(offset, buffer->size());
    bytes->data_ = buffer->data() + offset;
    bytes->size_ = std::min(length, buffer->size() - offset);
    bytes->buffer_ = std::move(buffer);
    return bytes;
}

SoundFontBytes::~SoundFontBytes() {
    if (mapping_ != nullptr) {
        ::munmap(mapping_, mappingSize_);
    }
}

void SoundFontBytes::readAhead(std::size_t offset, std::size_t length) const {
    if (mapping_ == nullptr || offset >= size_) {
        return;
    }
    // madvise wants a page-aligned start. With pages of 4096 bytes, offset 5000 goes back to 4096.
    const std::size_t begin = offset / pageSize() * pageSize();
    const std::size_t end = std::min(size_, offset + length);
    ::madvise(static_cast<std::uint8_t*>(mapping_) + begin, end - begin, MADV_WILLNEED);
}

void SoundFontBytes::bringIn(std::size_t offset, std::size_t length) const {
    if (mapping_ == nullptr || offset >= size_) {
        return;
    }
    const std::size_t end = std::min(size_, offset + length);
    readAhead(offset, end - offset);
    // volatile keeps the compiler from dropping reads whose result nobody uses.
    volatile std::uint8_t sink = 0;
    // Starting on a page boundary makes the steps hit each page once, the last one too; from an
    // unaligned start the final step could jump past the end and miss it.
    for (std::size_t at = offset / pageSize() * pageSize(); at < end; at += pageSize()) {
        sink = sink + data_[at];
    }
}

} // namespace quavero::media
