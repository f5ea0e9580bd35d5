#pragma once

#include "media/engine/Mutex.h"
#include "media/synth/LoadedSoundFont.h"

#include <condition_variable>
#include <memory>
#include <string>
#include <vector>

namespace quavero::media {

class Synthesizer;

// The synthesizers of the process. A source takes a clean one (nothing sounding, reverb and
// chorus empty) for its file, and takes another at every cut, so that what sounded before the
// cut never rings into what comes after it, while the synthesizer it plays on keeps its reverb
// and chorus untouched. What is given back is cleaned on the pool's own thread, off the render
// side, and kept for the next file or cut; one clean synthesizer is kept ready ahead.
//
// Since every synthesizer plays from the one SoundFont the library has read, making one costs
// about a millisecond; with a SoundFont that FluidSynth loads itself (SF3) it costs a load, so
// those are only ever cleaned and reused.
//
// Threads. Asked wherever a source prepares or cuts (the render side) and given back wherever
// the last holder lets go; the lists lie under mutex_; the cleaning thread holds a synthesizer
// alone while it cleans it.
class SynthesizerPool {
public:
    static SynthesizerPool& instance();

    // A clean synthesizer at that rate with that SoundFont, to be given back by dropping the
    // pointer. Waits only if none is ready (then it is made here).
    std::shared_ptr<Synthesizer> acquire(int sampleRate,
                                         std::shared_ptr<const LoadedSoundFont> soundFont);
    // Has one made ahead, so that the first file finds it (and FluidSynth's own start-up) done.
    void prepareSpare(int sampleRate, std::shared_ptr<const LoadedSoundFont> soundFont);
    // Whether a synthesizer has tried to load the SoundFont at path itself and failed.
    bool knownToFail(const std::string& path);

    // Clean synthesizers kept idle: the one ready for the next cut or file, and one more for a
    // second output or rate. Each holds a few megabytes of voices and effect buffers.
    static constexpr std::size_t kept = 2;

private:
    struct Kind {
        int sampleRate;
        std::shared_ptr<const LoadedSoundFont> soundFont;
    };

    SynthesizerPool();
    void giveBack(Synthesizer* synthesizer);
    std::shared_ptr<Synthesizer> handOut(std::unique_ptr<Synthesizer> synthesizer);
    void cleanLoop();

    Mutex mutex_;
    std::condition_variable_any work_;
    std::vector<std::unique_ptr<Synthesizer>> clean_ QUAVERO_GUARDED_BY(mutex_);
    std::vector<std::unique_ptr<Synthesizer>> dirty_ QUAVERO_GUARDED_BY(mutex_);
    std::vector<Kind> spares_ QUAVERO_GUARDED_BY(mutex_); // to be made ahead
    std::vector<std::string> failedPaths_ QUAVERO_GUARDED_BY(mutex_);
};

} // namespace quavero::media
