/*
 * Wraps an eventfd counter: signal() adds one to it, and wait() sleeps in ppoll until the counter
 * is above zero, then reads it back to zero.
 */
#include "media/engine/WakeSignal.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace quavero::media {

// Non-blocking, so that a write to a full counter fails at once instead of holding up the
// signalling thread.
WakeSignal::WakeSignal() : descriptor_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (descriptor_ < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

WakeSignal::~WakeSignal() {
    ::close(descriptor_);
}

void WakeSignal::signal() noexcept {
    const std::uint64_t one = 1;
    // Only a counter about to overflow refuses the write, and then a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t written = ::write(descriptor_, &one, sizeof one);
}

bool WakeSignal::wait(std::optional<std::chrono::nanoseconds> timeout) {
    timespec limit{};
    if (timeout) {
        // A negative timeout becomes 0, a check without sleeping, since ppoll rejects negative
        // times.
        const auto nanoseconds = std::max<std::int64_t>(timeout->count(), 0);
        limit.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
        limit.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    }
    pollfd ready{descriptor_, POLLIN, 0};
    int result = 0;
    do {
        result = ::ppoll(&ready, 1, timeout ? &limit : nullptr, nullptr);
    } while (result < 0 && errno == EINTR);
    if (result <= 0) {
        return false;
    }
    std::uint64_t count = 0;
    // Reading resets the counter; otherwise the next wait() would return at once for the same
    // signal.
    [[maybe_unused]] const ssize_t read = ::read(descriptor_, &count, sizeof count);
    return true;
}

} // namespace quavero::media
