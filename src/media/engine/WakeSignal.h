#pragma once

#include <chrono>
#include <optional>

namespace quavero::media {

// Wakes one waiting thread (a render thread) from any other, the audio callback among them: the
// signal is a write to an eventfd, a single system call that neither blocks nor allocates.
// Signals given while nobody waits are kept, merged into one, so none is lost.
class WakeSignal {
public:
    WakeSignal(); // throws std::system_error when the system gives no eventfd
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread, real-time safe.
    void signal() noexcept;

    // The waiting thread: returns when signalled (true) or once the timeout has passed (false);
    // without a timeout it waits for the signal alone, however long that takes.
    bool wait(std::optional<std::chrono::nanoseconds> timeout);

private:
    int descriptor_;
};

} // namespace quavero::media
