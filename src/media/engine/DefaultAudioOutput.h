#pragma once

#include <memory>

namespace quavero::media {

class AudioOutput;

// The process's one real output, made on first use and shared by every player that asks for
// the default: SDL's sound device, or, where none can be opened, a real-time null output (said
// once on stderr).
std::shared_ptr<AudioOutput> defaultAudioOutput();

// The rate asked of the sound device; the device may choose another.
constexpr int preferredSampleRate = 44100;

} // namespace quavero::media
