/*
 * Keeps synthesizers going round between three states: ready in clean_, lent out, and used in
 * dirty_. acquire() takes one from the lists or builds one, and handOut() wraps it so that
 * dropping the last pointer runs giveBack(). The background thread in cleanLoop() turns used ones
 * into ready ones and works off the requests in spares_. The lists change only under mutex_, while
 * cleaning, building and destroying happen outside it, so a render thread does not wait for them.
 */
#include "media/synth/SynthesizerPool.h"

#include "media/synth/Synthesizer.h"

#include <algorithm>
#include <thread>

namespace quavero::media {

namespace {
// The SoundFont is compared by address, so two LoadedSoundFont objects with the same path count as
// different kinds.
bool sameKind(const Synthesizer& synthesizer, int sampleRate, const LoadedSoundFont* soundFont) {
    return synthesizer.sampleRate() == sampleRate && &synthesizer.soundFont() == soundFont;
}
} // namespace

SynthesizerPool& SynthesizerPool::instance() {
    // Never destroyed: render threads may give synthesizers back while the process exits.
    static SynthesizerPool* pool = new SynthesizerPool;
    return *pool;
}

SynthesizerPool::SynthesizerPool() {
    // The cleaning thread lives as long as the process; it sleeps while there is nothing to do.
    std::thread([this] { cleanLoop(); }).detach();
}

std::shared_ptr<Synthesizer>
SynthesizerPool::acquire(int sampleRate, std::shared_ptr<const LoadedSoundFont> soundFont) {
    std::unique_ptr<Synthesizer> found;
    bool needsCleaning = false;
    {
        MutexLock lock(mutex_);
        const auto it = std::find_if(clean_.begin(), clean_.end(), [&](const auto& candidate) {
            return sameKind(*candidate, sampleRate, soundFont.get());
        });
        if (it != clean_.end()) {
            found = std::move(*it);
            clean_.erase(it);
        } else if (soundFont->loadedByFluidSynth()) {
            // Loading another would take long: clean a used one here instead.
            const auto used = std::find_if(dirty_.begin(), dirty_.end(), [&](const auto& c) {
                return sameKind(*c, sampleRate, soundFont.get());
            });
            if (used != dirty_.end()) {
                found = std::move(*used);
                dirty_.erase(used);
                needsCleaning = true;
            }
        }
        // The next one is made ahead.
        spares_.push_back({sampleRate, soundFont});
        // The request holds its own copy of soundFont, which is still needed below to build one.
        // It is queued even when a clean one was found, because that one has just left clean_.
        work_.notify_one();
    }
    if (needsCleaning) {
        found->clean();
    } else if (!found) {
        found = std::make_unique<Synthesizer>(sampleRate, std::move(soundFont));
    }
    return handOut(std::move(found));
}

// The deleter runs on whichever thread drops the last pointer. It may capture this because the
// pool is never destroyed.
std::shared_ptr<Synthesizer> SynthesizerPool::handOut(std::unique_ptr<Synthesizer> synthesizer) {
    return std::shared_ptr<Synthesizer>(synthesizer.release(),
                                        [this](Synthesizer* returned) { giveBack(returned); });
}

void SynthesizerPool::prepareSpare(int sampleRate,
                                   std::shared_ptr<const LoadedSoundFont> soundFont) {
    MutexLock lock(mutex_);
    spares_.push_back({sampleRate, std::move(soundFont)});
    work_.notify_one();
}

bool SynthesizerPool::knownToFail(const std::string& path) {
    MutexLock lock(mutex_);
    return std::find(failedPaths_.begin(), failedPaths_.end(), path) != failedPaths_.end();
}

void SynthesizerPool::giveBack(Synthesizer* synthesizer) {
    // Declared before the lock, so it is destroyed after mutex_ is released when a failed
    // synthesizer is dropped below.
    std::unique_ptr<Synthesizer> returned(synthesizer);
    MutexLock lock(mutex_);
    if (returned->soundFontFailed()) {
        if (std::find(failedPaths_.begin(), failedPaths_.end(), returned->soundFont().path) ==
            failedPaths_.end()) {
            failedPaths_.push_back(returned->soundFont().path);
        }
        return;
    }
    dirty_.push_back(std::move(returned));
    work_.notify_one();
}

void SynthesizerPool::cleanLoop() {
    MutexLock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this]() QUAVERO_REQUIRES(mutex_) {
            return !dirty_.empty() || !spares_.empty();
        });
        // Used ones go before requests: one that is cleaned first can meet a waiting request,
        // which then builds nothing.
        if (!dirty_.empty()) {
            std::unique_ptr<Synthesizer> synthesizer = std::move(dirty_.back());
            dirty_.pop_back();
            lock.unlock();
            synthesizer->clean();
            lock.lock();
            if (clean_.size() < kept) {
                clean_.push_back(std::move(synthesizer));
            } else {
                lock.unlock();
                synthesizer.reset();
                lock.lock();
            }
            continue;
        }
        // Copied out, since spares_ may change while the lock is released.
        const Kind kind = spares_.back();
        spares_.pop_back();
        const bool ready = std::any_of(clean_.begin(), clean_.end(), [&](const auto& candidate) {
            return sameKind(*candidate, kind.sampleRate, kind.soundFont.get());
        });
        if (ready || clean_.size() >= kept) {
            continue;
        }
        lock.unlock();
        auto made = std::make_unique<Synthesizer>(kind.sampleRate, kind.soundFont);
        made->waitUntilLoaded();
        lock.lock();
        // No second size check is needed: only this thread adds to clean_, so it can only have
        // shrunk since the test above.
        clean_.push_back(std::move(made));
    }
}

} // namespace quavero::media
