#include "media/engine/SdlAudioOutput.h"

#include "media/engine/SdlFunctions.h"
#include "media/engine/SdlLibrary.h"

#include <cstdio>
#include <cstring>

namespace quavero::media {

namespace {
SDL_AudioSpec wantedSpec(int sampleRate, SDL_AudioCallback callback, void* target) {
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = SdlAudioOutput::periodFrames;
    wanted.callback = callback;
    wanted.userdata = target;
    return wanted;
}
} // namespace

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::open(int preferredSampleRate,
                                                     std::string& failure) {
    return open(preferredSampleRate, failure, SdlLibrary::instance());
}

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::open(int preferredSampleRate, std::string& failure,
                                                     const SdlLibrary& library) {
    if (!library.loaded()) {
        failure = "SDL: " + library.failure();
        return nullptr;
    }
    const SdlFunctions& sdl = library.functions();
    // SDL would otherwise install its own SIGINT/SIGTERM handlers and swallow them.
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        failure = sdl.SDL_GetError();
        return nullptr;
    }
    auto target = std::make_unique<CallbackTarget>();
    SDL_AudioSpec wanted = wantedSpec(preferredSampleRate, &SdlAudioOutput::callback, target.get());
    SDL_AudioSpec obtained{};
    // The ring holds float stereo; SDL converts if the device wants otherwise. Only the rate
    // may change, and the synthesizer and the resampler follow it.
    const SDL_AudioDeviceID device =
        sdl.SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        failure = sdl.SDL_GetError();
        sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // Nothing plays yet: the device is opened again when something does.
    sdl.SDL_CloseAudioDevice(device);
    return std::unique_ptr<SdlAudioOutput>(
        new SdlAudioOutput(sdl, obtained.freq, std::move(target)));
}

SdlAudioOutput::SdlAudioOutput(const SdlFunctions& sdl, int sampleRate,
                               std::unique_ptr<CallbackTarget> target)
    : ThreadedAudioOutput({.sampleRate = sampleRate, .framesPerConsume = periodFrames}), sdl_(sdl),
      target_(std::move(target)) {
    target_->output.store(this, std::memory_order_release);
    startRendering();
}

SdlAudioOutput::~SdlAudioOutput() {
    stopRendering();
    if (device_ != 0) {
        sdl_.SDL_CloseAudioDevice(device_); // the callback has stopped when this returns
    }
    sdl_.SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioOutput::pauseDevice() {
    sdl_.SDL_CloseAudioDevice(device_);
    device_ = 0;
}

bool SdlAudioOutput::resumeDevice() {
    SDL_AudioSpec wanted = wantedSpec(sampleRate(), &SdlAudioOutput::callback, target_.get());
    // The output's rate is fixed: should the device now want another, SDL converts.
    device_ = sdl_.SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) {
        if (!failureSaid_) {
            std::fprintf(stderr, "quavero: звуковое устройство не открывается снова (%s)\n",
                         sdl_.SDL_GetError());
            failureSaid_ = true;
        }
        return false;
    }
    failureSaid_ = false;
    sdl_.SDL_PauseAudioDevice(device_, 0);
    return true;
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
