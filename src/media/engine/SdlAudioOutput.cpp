#include "media/engine/SdlAudioOutput.h"

#include <SDL.h>
#include <cstring>

namespace quavero::media {

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::open(int preferredSampleRate,
                                                     std::string& failure) {
    // SDL would otherwise install its own SIGINT/SIGTERM handlers and swallow them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        failure = SDL_GetError();
        return nullptr;
    }
    auto target = std::make_unique<CallbackTarget>();
    SDL_AudioSpec wanted{};
    wanted.freq = preferredSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 512; // about 12 ms per callback; the ring holds the rest of the lead
    wanted.callback = &SdlAudioOutput::callback;
    wanted.userdata = target.get();
    SDL_AudioSpec obtained{};
    // The ring holds float stereo; SDL converts if the device wants otherwise. Only the rate
    // may change, and the synthesizer and the resampler follow it.
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        failure = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::unique_ptr<SdlAudioOutput>(
        new SdlAudioOutput({.id = device, .sampleRate = obtained.freq}, std::move(target)));
}

SdlAudioOutput::SdlAudioOutput(OpenedDevice device, std::unique_ptr<CallbackTarget> target)
    : ThreadedAudioOutput(device.sampleRate), device_(device.id), target_(std::move(target)) {
    startRendering();
    target_->output.store(this, std::memory_order_release);
    SDL_PauseAudioDevice(device_, 0);
}

SdlAudioOutput::~SdlAudioOutput() {
    SDL_CloseAudioDevice(device_); // the callback has stopped when this returns
    stopRendering();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioOutput::callback(void* userData, std::uint8_t* stream, int length) {
    auto* target = static_cast<CallbackTarget*>(userData);
    SdlAudioOutput* self = target->output.load(std::memory_order_acquire);
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = length / static_cast<int>(sizeof(float) * 2);
    if (self == nullptr) {
        std::memset(stream, 0, static_cast<std::size_t>(length));
        return;
    }
    self->consume(out, frames);
}

} // namespace quavero::media
