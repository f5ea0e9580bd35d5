#pragma once

#include "media/engine/ThreadedAudioOutput.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace quavero::media {

// Plays through SDL's audio, on whichever driver SDL picks (SDL_AUDIODRIVER is honoured, so
// SDL's disk driver can record exactly what is played). The SDL callback only copies from the
// ring.
//
// Threads. SDL's audio thread runs the callback, the consumer (see ThreadedAudioOutput); it finds
// the output through the callback target, published once the output is built. The device
// handle is the making and destroying thread's.
class SdlAudioOutput : public ThreadedAudioOutput {
public:
    // Opens the default sound device; nullptr and the reason in failure when none can be opened.
    static std::unique_ptr<SdlAudioOutput> open(int preferredSampleRate, std::string& failure);
    ~SdlAudioOutput() override;

private:
    // The device is opened before the output exists (its rate decides the output's), so the
    // callback reaches the output through this, set once the output is built.
    struct CallbackTarget {
        std::atomic<SdlAudioOutput*> output{nullptr};
    };

    // What SDL opened: the device and the rate it chose.
    struct OpenedDevice {
        std::uint32_t id;
        int sampleRate;
    };

    SdlAudioOutput(OpenedDevice device, std::unique_ptr<CallbackTarget> target);
    static void callback(void* userData, std::uint8_t* stream, int length);

    std::uint32_t device_ = 0;
    std::unique_ptr<CallbackTarget> target_;
};

} // namespace quavero::media
