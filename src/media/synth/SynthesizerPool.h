#pragma once

#include "media/engine/Mutex.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quavero::media {

class InstrumentKeeper;
class Synthesizer;

// Synthesizers are expensive to make (a SoundFont each), so the process keeps them: a device
// takes one for as long as its file is open and gives it back afterwards, and the next file
// reuses it.
//
// Threads. Asked on the UI thread (open) and given back wherever the last holder lets go (often
// the render side); the lists lie under mutex_.
class SynthesizerPool {
public:
    static SynthesizerPool& instance();

    // A synthesizer at that rate with that SoundFont, to be given back by dropping the pointer.
    std::shared_ptr<Synthesizer> acquire(int sampleRate, const std::string& soundFontPath);
    // The process's keeper of instruments for that SoundFont, made (and loading) on first use.
    std::shared_ptr<InstrumentKeeper> keeper(const std::string& soundFontPath);

private:
    void giveBack(Synthesizer* synthesizer);

    Mutex mutex_;
    std::vector<std::unique_ptr<Synthesizer>> idle_ QUAVERO_GUARDED_BY(mutex_);
    std::vector<std::pair<std::string, std::shared_ptr<InstrumentKeeper>>>
        keepers_ QUAVERO_GUARDED_BY(mutex_);
};

} // namespace quavero::media
