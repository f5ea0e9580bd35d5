#pragma once

#include "media/engine/ThreadAnnotations.h"

#include <mutex>

namespace quavero::media {

// A std::mutex that clang's thread-safety analysis knows as a lock, so that fields marked
// QUAVERO_GUARDED_BY(it) cannot be touched without holding it. Its lock type is below.
class QUAVERO_CAPABILITY("mutex") Mutex {
public:
    void lock() QUAVERO_ACQUIRE() { mutex_.lock(); }
    void unlock() QUAVERO_RELEASE() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

// Holds a Mutex for its scope, and can let it go and take it again in between (which also makes
// it a lock that std::condition_variable_any waits with).
class QUAVERO_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) QUAVERO_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() QUAVERO_RELEASE() {
        if (held_) {
            mutex_.unlock();
        }
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void lock() QUAVERO_ACQUIRE() {
        mutex_.lock();
        held_ = true;
    }
    void unlock() QUAVERO_RELEASE() {
        held_ = false;
        mutex_.unlock();
    }

private:
    Mutex& mutex_;
    bool held_ = true;
};

} // namespace quavero::media
