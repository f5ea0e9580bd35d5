#include "media/synth/SynthesizerPool.h"

#include "media/synth/InstrumentKeeper.h"
#include "media/synth/Synthesizer.h"

namespace quavero::media {

SynthesizerPool& SynthesizerPool::instance() {
    // Never destroyed: render threads may give synthesizers back while the process exits.
    static SynthesizerPool* pool = new SynthesizerPool;
    return *pool;
}

std::shared_ptr<Synthesizer> SynthesizerPool::acquire(int sampleRate,
                                                      const std::string& soundFontPath) {
    std::unique_ptr<Synthesizer> found;
    {
        MutexLock lock(mutex_);
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            if ((*it)->sampleRate() == sampleRate && (*it)->soundFontPath() == soundFontPath) {
                found = std::move(*it);
                idle_.erase(it);
                break;
            }
        }
    }
    if (!found) {
        found = std::make_unique<Synthesizer>(sampleRate, soundFontPath);
    }
    return std::shared_ptr<Synthesizer>(
        found.release(), [this](Synthesizer* synthesizer) { giveBack(synthesizer); });
}

std::shared_ptr<InstrumentKeeper> SynthesizerPool::keeper(const std::string& soundFontPath) {
    MutexLock lock(mutex_);
    for (const auto& [path, keeper] : keepers_) {
        if (path == soundFontPath) {
            return keeper;
        }
    }
    keepers_.emplace_back(soundFontPath, std::make_shared<InstrumentKeeper>(soundFontPath));
    return keepers_.back().second;
}

void SynthesizerPool::giveBack(Synthesizer* synthesizer) {
    std::unique_ptr<Synthesizer> returned(synthesizer);
    // Keep a few: one per open device is what a player needs.
    constexpr std::size_t kept = 4;
    MutexLock lock(mutex_);
    if (idle_.size() < kept) {
        idle_.push_back(std::move(returned));
    }
}

} // namespace quavero::media
