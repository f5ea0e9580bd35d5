/*
 * Builds small MIDI and wave files in memory with the fixtures helpers and writes them to the
 * given path.
 */
#include "SoundFiles.h"

#include "fixtures/MidiFile.h"
#include "fixtures/Sine.h"
#include "fixtures/WaveFile.h"

namespace quavero::testing {

namespace {

std::filesystem::path pathOf(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

} // namespace

void writeMidiFile(const QString& path, std::int64_t lengthMilliseconds) {
    const auto length = static_cast<std::uint32_t>(lengthMilliseconds);
    fixtures::MidiTrack track;
    // Times count from the previous event. For 1001 the note ends at 500 and the track 501 later,
    // so odd lengths stay exact.
    track.noteOn(0, 0, 60).noteOff(length / 2, 0, 60).endOfTrack(length - length / 2);
    // 500 ticks a quarter at the default 120 beats a minute: a tick is a millisecond.
    fixtures::writeFile(pathOf(path), fixtures::smfFile(0, 500, {track}));
}

void writeWaveFile(const QString& path, std::int64_t lengthMilliseconds, int sampleRate) {
    // The frame count is rounded down: 15 ms at 44100 Hz is 661.5, so 661 frames are written.
    const fixtures::Sine tone{sampleRate, 2, 440.0, 0.09, lengthMilliseconds * sampleRate / 1000};
    fixtures::writeFile(pathOf(path), fixtures::waveFile({.sampleRate = sampleRate, .channels = 2},
                                                         fixtures::samplesOf(tone)));
}

} // namespace quavero::testing
