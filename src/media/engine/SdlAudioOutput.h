#pragma once

#include "media/engine/ThreadedAudioOutput.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace quavero::media {

class SdlLibrary;
struct SdlFunctions;

// Plays through SDL's audio, on whichever driver SDL picks (SDL_AUDIODRIVER is honoured, so
// SDL's disk driver can record exactly what is played). The SDL callback only copies from the
// ring. SDL keeps its device running (feeding silence) even when paused, so the device is
// closed whenever nothing sounds and opened again, in the same format, when something does.
//
// Threads. SDL's audio thread runs the callback, the consumer (see ThreadedAudioOutput); it finds
// the output through the callback target, published once the output is built. The render thread
// opens and closes the device while the output lives; the destroying thread closes it last.
class SdlAudioOutput : public ThreadedAudioOutput {
public:
    // Opens the default sound device once to learn its rate; nullptr and the reason in failure
    // when none can be opened, or when SDL itself cannot be loaded (a test gives a library).
    static std::unique_ptr<SdlAudioOutput> open(int preferredSampleRate, std::string& failure);
    static std::unique_ptr<SdlAudioOutput> open(int preferredSampleRate, std::string& failure,
                                                const SdlLibrary& library);
    ~SdlAudioOutput() override;

    // Frames per callback: about 23 ms at 44.1 kHz. This is the fallback where no sound server
    // is reached. Measured with a sine through SDL's pulse driver on a null sink, player and
    // server together: 512 frames 81 ms of CPU a second, 1024 51, 2048 26; a cut waits for up
    // to a period in SDL and the server's buffer, which holds about as much again.
    static constexpr int periodFrames = 1024;

private:
    // The device is opened before the output exists (its rate decides the output's), so the
    // callback reaches the output through this, set once the output is built.
    struct CallbackTarget {
        std::atomic<SdlAudioOutput*> output{nullptr};
    };

    SdlAudioOutput(const SdlFunctions& sdl, int sampleRate, std::unique_ptr<CallbackTarget> target);
    static void callback(void* userData, std::uint8_t* stream, int length);
    void pauseDevice() override;
    bool resumeDevice() override;

    const SdlFunctions& sdl_;
    std::uint32_t device_ = 0; // 0 while closed
    std::unique_ptr<CallbackTarget> target_;
    bool failureSaid_ = false;
};

} // namespace quavero::media
