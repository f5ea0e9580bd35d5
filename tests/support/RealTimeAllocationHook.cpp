#include "RealTimeAllocationHook.h"

#include "media/engine/RealTimeGuard.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

// glibc's own allocator under its internal names; the hook adds its check and hands over. The
// names are glibc's, reserved as they are.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

thread_local bool failNextNew = false;

void writeError(const char* text) {
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void requireNotRealTime(const char* call) {
    if (!quavero::media::RealTimeGuard::isActive()) {
        return;
    }
    // Nothing here may allocate in turn: the message goes straight to the descriptor.
    writeError("real-time rule broken: ");
    writeError(call);
    writeError(" inside a real-time section (the audio callback)\n");
    std::abort();
}

} // namespace

void quavero::testing::failNextAllocationOnThisThread() {
    failNextNew = true;
}

extern "C" {

void* malloc(std::size_t size) noexcept {
    requireNotRealTime("malloc");
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    requireNotRealTime("calloc");
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) noexcept {
    requireNotRealTime("realloc");
    return __libc_realloc(pointer, size);
}

void free(void* pointer) noexcept {
    if (pointer != nullptr) {
        requireNotRealTime("free");
    }
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    requireNotRealTime("memalign");
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    requireNotRealTime("aligned_alloc");
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    requireNotRealTime("posix_memalign");
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) {
        return ENOMEM;
    }
    *result = pointer;
    return 0;
}

} // extern "C"

// The nothrow and array forms of new come here; the aligned ones, and every delete, end in the
// C functions above.
void* operator new(std::size_t size) {
    requireNotRealTime("operator new");
    if (failNextNew) {
        failNextNew = false;
        throw std::bad_alloc();
    }
    for (;;) {
        if (void* pointer = __libc_malloc(size == 0 ? 1 : size)) {
            return pointer;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}
