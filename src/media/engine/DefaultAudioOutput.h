#pragma once

#include <chrono>
#include <memory>

namespace quavero::media {

class AudioOutput;

// The process's one real output, made on first use and shared by every player that asks for
// the default: a stream of its own on the PulseAudio (or PipeWire) server where one answers;
// otherwise SDL's sound device; where none can be opened, a real-time null output (said once on
// stderr). SDL_AUDIODRIVER naming another SDL driver than pulseaudio chooses SDL. Once that
// output is lost (its sound server went away), the next call opens a new one in the same way;
// while SDL or the null output stands in for a server that did not answer, every call asks the
// server again and returns its output once it does.
std::shared_ptr<AudioOutput> defaultAudioOutput();

// Waits, at most `bound`, until whatever the default output still plays has been heard (the
// ring of the last notes, the fade of a cut); at once where none was made. For the end of the
// process.
void waitUntilDefaultOutputIsQuiet(std::chrono::milliseconds bound);

// The rate asked of the sound device; the device may choose another.
constexpr int preferredSampleRate = 44100;

} // namespace quavero::media
