#pragma once

#include <QString>
#include <cstdint>

namespace quavero::testing {

// Writes a format-0 MIDI file whose last event (End of Track) lies at lengthMilliseconds: one
// note from the start to half the length. One tick is one millisecond (500 ticks a quarter at
// the default tempo), so lengths are exact.
void writeMidiFile(const QString& path, std::int64_t lengthMilliseconds);

// Writes a 16-bit PCM stereo wave of the given length: a quiet 440 Hz tone.
void writeWaveFile(const QString& path, std::int64_t lengthMilliseconds, int sampleRate = 44100);

} // namespace quavero::testing
