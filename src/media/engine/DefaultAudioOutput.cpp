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
// The output stands in for the sound server, which did not answer when it was made: every later
// call asks the server again, so a server that starts (or comes back) after the player is heard
// from the next Open or Play on, as after a restart it noticed.
bool standsInForServer = false;

// SDL_AUDIODRIVER set to one of SDL's other drivers (disk, alsa, dummy ...) asks for SDL.
bool sdlDriverChosen() {
    // Unset, empty, "pulse" and "pulseaudio" give false; "alsa" gives true, and PulseAudio is then
    // not tried.
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return driver != nullptr && *driver != '\0' && std::strcmp(driver, "pulseaudio") != 0 &&
           std::strcmp(driver, "pulse") != 0;
}
} // namespace

std::shared_ptr<AudioOutput> defaultAudioOutput() {
    std::lock_guard lock(outputMutex);
    std::string failure;
    if (output && standsInForServer) {
        if (std::shared_ptr<AudioOutput> server =
                PulseAudioOutput::open(preferredSampleRate, failure)) {
            output = std::move(server); // the players on the stand-in keep it until they ask
            standsInForServer = false;
        }
    }
    // A lost output is let go here; the players still on it keep it until they ask again.
    if (!output || output->lost()) {
        output.reset();
        const bool serverWanted = !sdlDriverChosen();
        if (serverWanted) {
            output = PulseAudioOutput::open(preferredSampleRate, failure);
        }
        standsInForServer = serverWanted && !output;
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
    // The wait runs on a copy, outside the lock, so it doesn't hold up defaultAudioOutput() for as
    // long as `bound`.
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
