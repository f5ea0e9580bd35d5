#include "media/engine/DefaultAudioOutput.h"

#include "media/engine/NullAudioOutput.h"
#include "media/engine/SdlAudioOutput.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace quavero::media {

std::shared_ptr<AudioOutput> defaultAudioOutput() {
    static std::mutex mutex;
    static std::shared_ptr<AudioOutput> output;
    std::lock_guard lock(mutex);
    if (!output) {
        std::string failure;
        if (auto sdl = SdlAudioOutput::open(preferredSampleRate, failure)) {
            output = std::move(sdl);
        } else {
            std::fprintf(stderr,
                         "quavero: no audio device could be opened (%s); playing silently\n",
                         failure.empty() ? "no reason given" : failure.c_str());
            output = std::make_shared<NullAudioOutput>(preferredSampleRate);
        }
    }
    return output;
}

} // namespace quavero::media
