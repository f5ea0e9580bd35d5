#pragma once

#include <cstdint>
#include <vector>

namespace quavero::bench {

// Interleaved stereo float samples at one rate.
struct StereoSound {
    int sampleRate = 44100;
    std::vector<float> samples;

    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size() / 2); }
};

// Levels in dB against full scale (-inf for silence shown as -200).
double rmsDecibels(const StereoSound& sound);
double peakDecibels(const StereoSound& sound);

// Note onsets, in seconds: where the level, taken over 5 ms every 1 ms, rises at least 12 dB above
// the quietest of the 30 ms before and above -50 dBFS; at most one every 30 ms.
std::vector<double> onsets(const StereoSound& sound);

// How far `ours` lies behind `theirs` at each of the given onsets (found in `theirs`), in seconds:
// the lag, within ±20 ms in 0.5 ms steps, at which the rises of the two sounds' levels around the
// onset (from 10 ms before to 40 ms after) correlate best (normalised). Onsets where no lag
// reaches a correlation of 0.8 are left out (not found).
struct OnsetOffset {
    double at = 0;     // the onset, in seconds
    double offset = 0; // ours - theirs, in seconds
};
std::vector<OnsetOffset> onsetOffsets(const StereoSound& ours, const StereoSound& theirs,
                                      const std::vector<double>& theirOnsets);

// Pearson correlation of the two sounds' log-mel spectrograms (2048-point frames every 512
// frames, 40 bands from 30 Hz to 16 kHz, levels in dB floored 100 dB below full scale) over the
// frames where either sounds (above -60 dBFS); 1 where neither does.
double logMelCorrelation(const StereoSound& ours, const StereoSound& theirs);

// The longest stretch, in seconds, of 10 ms windows in which `quiet` is silent (below
// -60 dBFS) while `loud` sounds (above -50 dBFS).
double longestGap(const StereoSound& quiet, const StereoSound& loud);

// The value below which the given share (0..1) of the values lie; 0 for none.
double quantile(std::vector<double> values, double share);

} // namespace quavero::bench
