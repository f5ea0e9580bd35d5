#include "media/engine/DefaultAudioOutput.h"

#include "media/engine/NullAudioOutput.h"
#include "media/engine/PulseAudioOutput.h"
#include "media/engine/SdlAudioOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace quavero::media {

namespace {
std::mutex outputMutex;
std::shared_ptr<AudioOutput> output;

// SDL_AUDIODRIVER set to one of SDL's other drivers (disk, alsa, dummy ...) asks for SDL.
bool sdlDriverChosen() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return driver != nullptr && *driver != '\0' && std::strcmp(driver, "pulseaudio") != 0 &&
           std::strcmp(driver, "pulse") != 0;
}
} // namespace

std::shared_ptr<AudioOutput> defaultAudioOutput() {
    std::lock_guard lock(outputMutex);
    // A lost output is let go here; the players still on it keep it until they ask again.
    if (!output || output->lost()) {
        output.reset();
        std::string failure;
        if (!sdlDriverChosen()) {
            output = PulseAudioOutput::open(preferredSampleRate, failure);
        }
        if (!output) {
            failure.clear();
            output = SdlAudioOutput::open(preferredSampleRate, failure);
        }
        if (!output) {
            std::fprintf(stderr,
                         "quavero: звуковое устройство не открывается (%s); звука не будет\n",
                         failure.empty() ? "причина не названа" : failure.c_str());
            output = std::make_shared<NullAudioOutput>(preferredSampleRate);
        }
    }
    return output;
}

void waitUntilDefaultOutputIsQuiet(std::chrono::milliseconds bound) {
    std::shared_ptr<AudioOutput> made;
    {
        std::lock_guard lock(outputMutex);
        made = output;
    }
    if (made) {
        made->waitUntilQuiet(bound);
    }
}

} // namespace quavero::media
