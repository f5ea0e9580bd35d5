/*
 * One mutex-guarded slot carries a playback from whoever starts it to whoever takes it, while the
 * relay parks an end that arrives before a handler is set.
 */
#include "media/engine/EarlyPlayback.h"

#include "media/engine/PlaybackDevice.h"

#include <mutex>

namespace quavero::media {

void PlaybackEndRelay::ended(std::uint64_t playId, PlaybackOutcome outcome) {
    MutexLock lock(mutex_);
    if (handler_) {
        handler_(playId, outcome);
    } else {
        held_ = End{playId, outcome};
    }
}

void PlaybackEndRelay::forwardTo(PlaybackEndHandler handler) {
    MutexLock lock(mutex_);
    handler_ = std::move(handler);
    if (held_ && handler_) {
        handler_(held_->playId, held_->outcome);
    }
    held_.reset();
}

namespace {
std::mutex keptMutex;
std::optional<EarlyPlayback> kept;
} // namespace

void keepEarlyPlayback(EarlyPlayback playback) {
    // Declared before the lock and so destroyed after it is released: a replaced device is torn
    // down without holding keptMutex.
    std::optional<EarlyPlayback> former;
    std::lock_guard lock(keptMutex);
    former.swap(kept);
    kept = std::move(playback);
}

std::optional<EarlyPlayback> takeEarlyPlayback() {
    std::optional<EarlyPlayback> taken;
    std::lock_guard lock(keptMutex);
    // Swapping, unlike moving from kept, leaves it empty, so a second take finds nothing.
    taken.swap(kept);
    return taken;
}

void dropEarlyPlayback() {
    // The device's destruction cuts the sound; outside the lock.
    std::optional<EarlyPlayback> dropped = takeEarlyPlayback();
}

} // namespace quavero::media
