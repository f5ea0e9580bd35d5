#pragma once

namespace quavero::media {

// Called once as the process starts, before the windows are built: loads FluidSynth, finds the
// General MIDI SoundFont (the setting reader must be installed), starts reading it in the
// background, and has a synthesizer at the likely rate made once it is read, so that the first
// MIDI file plays without waiting for any of them.
void startMidiPlaybackEarly(int likelySampleRate);

} // namespace quavero::media
