#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quavero::media {

class InstrumentKeeper;
class Synthesizer;

// Synthesizers are expensive to make (a SoundFont each), so the process keeps them: a device
// takes one for as long as its file is open and gives it back afterwards, and the next file
// reuses it.
class SynthesizerPool {
public:
    static SynthesizerPool& instance();

    // A synthesizer at that rate with that SoundFont, to be given back by dropping the pointer.
    std::shared_ptr<Synthesizer> acquire(int sampleRate, const std::string& soundFontPath);
    // The process's keeper of instruments for that SoundFont, made (and loading) on first use.
    std::shared_ptr<InstrumentKeeper> keeper(const std::string& soundFontPath);

private:
    void giveBack(Synthesizer* synthesizer);

    std::mutex mutex_;
    std::vector<std::unique_ptr<Synthesizer>> idle_;
    std::vector<std::pair<std::string, std::shared_ptr<InstrumentKeeper>>> keepers_;
};

} // namespace quavero::media
