/*
 * Computes the figures that tell how alike two stereo renders are: levels, onset times and lags,
 * likeness of the spectra over time, and one-sided silences. Most of it rests on the mean square
 * over a stretch of frames, turned to dB with a tiny addend that keeps the logarithm finite. The
 * lag search takes onset times found in its second sound and compares the level rises of both
 * around them. The spectra pass through a Hann window, the Fourier transform and mel bands. No
 * state is kept between calls. Functions given two sounds take window lengths from one of them, so
 * both must share a sample rate.
 */
#include "SoundAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>

namespace quavero::bench {

namespace {

// Stands in for minus infinity. It equals the floor of the mean-square levels, where 1e-20 is
// added before the logarithm: 10 * log10(1e-20) = -200.
constexpr double silenceDecibels = -200;

double decibels(double amplitude) {
    return amplitude > 0 ? 20 * std::log10(amplitude) : silenceDecibels;
}

// The mean square of both channels over frames [first, first + count).
double meanSquare(const StereoSound& sound, std::int64_t first, std::int64_t count) {
    // A window that runs past the end is cut there, and the sum is divided by the frames really
    // present, so a short tail is not made quieter. With no frames left the result is 0. `first`
    // must not be negative.
    const std::int64_t end = std::min(first + count, sound.frames());
    double sum = 0;
    for (std::int64_t frame = first; frame < end; ++frame) {
        const double left = sound.samples[static_cast<std::size_t>(frame) * 2];
        const double right = sound.samples[static_cast<std::size_t>(frame) * 2 + 1];
        sum += (left * left + right * right) / 2;
    }
    return end > first ? sum / static_cast<double>(end - first) : 0;
}

// Window levels in dB over consecutive windows of `frames` frames.
std::vector<double> windowLevels(const StereoSound& sound, std::int64_t frames) {
    std::vector<double> levels;
    // A remainder shorter than a window is dropped: 1000 frames in windows of 441 give two levels.
    // `frames` must be above 0, or the loop would not advance.
    for (std::int64_t first = 0; first + frames <= sound.frames(); first += frames)
        levels.push_back(10 * std::log10(meanSquare(sound, first, frames) + 1e-20));
    return levels;
}

// An in-place radix-2 transform, forward and unscaled. The size must be a power of two, since the
// reordering and the doubling of `length` both rely on it.
void fourierTransform(std::vector<std::complex<double>>& values) {
    const std::size_t size = values.size();
    // Puts the values in bit-reversed order by counting `j` upwards from its top bit. With 8
    // values, index 1 (001) trades places with 4 (100) and 3 (011) with 6 (110).
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping just when i < j touches each pair once; a second swap would undo the first.
        if (i < j)
            std::swap(values[i], values[j]);
    }
    // Joins neighbouring transforms of half the length into one of `length`, until one spans all
    // values. `turn` is the rotation for position k, built up by multiplying with `step` instead
    // of calling sin and cos again.
    for (std::size_t length = 2; length <= size; length <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t start = 0; start < size; start += length) {
            std::complex<double> turn(1);
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = values[start + k];
                const std::complex<double> odd = values[start + k + length / 2] * turn;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                turn *= step;
            }
        }
    }
}

// The mel scale, near to hearing's sense of pitch: 700 Hz gives about 781 mel and 1000 Hz about
// 1000. hertzOf is its inverse.
double melOf(double hertz) {
    return 2595 * std::log10(1 + hertz / 700);
}

double hertzOf(double mel) {
    return 700 * (std::pow(10, mel / 2595) - 1);
}

// At 44100 Hz a frame is 46 ms with bins 21.5 Hz apart, and a hop is 11.6 ms. The frame size must
// stay a power of two for fourierTransform.
constexpr std::size_t frameSize = 2048;
constexpr std::int64_t hopSize = 512;
constexpr int bands = 40;

// Triangular band weights over the FFT bins.
std::vector<std::vector<double>> melBands(int sampleRate) {
    std::vector<double> edges;
    edges.reserve(bands + 2);
    const double low = melOf(30);
    // The top edge may not pass half the sample rate, where the bins end: 16000 Hz at a rate of
    // 44100, but 11025 Hz at 22050.
    const double high = melOf(std::min(16000.0, sampleRate / 2.0));
    for (int i = 0; i < bands + 2; ++i)
        edges.push_back(hertzOf(low + (high - low) * i / (bands + 1)));
    std::vector<std::vector<double>> weights(bands, std::vector<double>(frameSize / 2 + 1, 0));
    for (int band = 0; band < bands; ++band) {
        for (std::size_t bin = 0; bin <= frameSize / 2; ++bin) {
            const double hertz = static_cast<double>(bin) * sampleRate / frameSize;
            const double rise = (hertz - edges[band]) / (edges[band + 1] - edges[band]);
            const double fall = (edges[band + 2] - hertz) / (edges[band + 2] - edges[band + 1]);
            // The lower of the two slopes, cut at 0, makes the triangle: 1 at the middle edge, 0
            // outside the outer ones. At 44100 Hz the first band runs from 30 to about 150 Hz with
            // its peak near 88 Hz, so bin 4 at 86.1 Hz weighs about 0.97.
            weights[band][bin] = std::max(0.0, std::min(rise, fall));
        }
    }
    return weights;
}

std::vector<double> logMelFrame(const StereoSound& sound, std::int64_t first,
                                const std::vector<std::vector<double>>& weights) {
    std::vector<std::complex<double>> values(frameSize);
    for (std::size_t i = 0; i < frameSize; ++i) {
        const std::int64_t frame = first + static_cast<std::int64_t>(i);
        double mono = 0;
        // Frames beyond the end stay 0. The last windows need this, as they may start with just
        // one hop of sound left.
        if (frame < sound.frames())
            mono = (sound.samples[static_cast<std::size_t>(frame) * 2] +
                    sound.samples[static_cast<std::size_t>(frame) * 2 + 1]) /
                   2.0;
        // The Hann window fades both ends of the frame to 0, which keeps a loud tone from leaking
        // into distant bands.
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                                 static_cast<double>(frameSize));
        values[i] = mono * hann;
    }
    fourierTransform(values);
    // A full-scale sine peaks at frameSize / 4 in its bin through the Hann window.
    const double floor = 20 * std::log10(frameSize / 4.0) - 100;
    std::vector<double> levels;
    for (const std::vector<double>& band : weights) {
        double power = 0;
        for (std::size_t bin = 0; bin <= frameSize / 2; ++bin)
            power += band[bin] * std::norm(values[bin]);
        // The floor keeps differences far below hearing, such as dither against pure zeros, from
        // weighing in the correlation.
        levels.push_back(std::max(10 * std::log10(power + 1e-30), floor));
    }
    return levels;
}

} // namespace

// A full-scale sine has a mean square of 0.5 and so reads about -3 dB, not 0. An empty sound reads
// -200.
double rmsDecibels(const StereoSound& sound) {
    return 10 * std::log10(meanSquare(sound, 0, sound.frames()) + 1e-20);
}

double peakDecibels(const StereoSound& sound) {
    float peak = 0;
    for (float sample : sound.samples)
        peak = std::max(peak, std::fabs(sample));
    return decibels(peak);
}

std::vector<double> onsets(const StereoSound& sound) {
    // At least one frame, or the loops below would stand still at very low rates. At 44100 Hz it
    // is 44 frames, a little under 1 ms.
    const std::int64_t step = std::max(1, sound.sampleRate / 1000); // 1 ms
    std::vector<double> levels;
    for (std::int64_t first = 0; first + 5 * step <= sound.frames(); first += step)
        levels.push_back(10 * std::log10(meanSquare(sound, first, 5 * step) + 1e-20));
    const std::size_t lookBack = 30;
    const double refractory = 0.030;
    std::vector<double> found;
    // The search starts once 30 earlier windows exist, so an attack in the first 30 ms or so is
    // not reported.
    for (std::size_t i = lookBack; i < levels.size(); ++i) {
        const double quietest =
            *std::min_element(levels.begin() + static_cast<std::ptrdiff_t>(i - lookBack),
                              levels.begin() + static_cast<std::ptrdiff_t>(i));
        // The window that ends where the level has risen: the attack lies in its last part.
        const double time =
            static_cast<double>(i + 5) * static_cast<double>(step) / sound.sampleRate;
        // A step from -62 to -49 dB counts, one from -75 to -55 does not, being too quiet. The
        // quiet windows before an attack stay in the look-back for up to 29 more windows, and the
        // refractory time keeps that same rise from counting again.
        if (levels[i] > -50 && levels[i] - quietest >= 12 &&
            (found.empty() || time - found.back() >= refractory))
            found.push_back(time);
    }
    return found;
}

namespace {

// How much the level rose over the last 2.5 ms, at every 0.5 ms step (dB, rises only), the level
// taken over 4 ms: smooth enough that noise-like sounds (shakers, rolls) do not rise at random.
std::vector<double> levelRises(const StereoSound& sound, std::int64_t hop) {
    std::vector<double> levels;
    // Levels are clamped at -80 dB, so a step from digital silence to -79 dB is a rise of 1 dB and
    // not of 121.
    for (std::int64_t first = 0; first + 8 * hop <= sound.frames(); first += hop)
        levels.push_back(
            std::max(-80.0, 10 * std::log10(meanSquare(sound, first, 8 * hop) + 1e-20)));
    std::vector<double> rises(levels.size(), 0.0);
    for (std::size_t n = 5; n < levels.size(); ++n)
        rises[n] = std::max(0.0, levels[n] - levels[n - 5]);
    return rises;
}

} // namespace

// Compares rises instead of levels, because a rise marks the attack while the level also carries
// the decay of older notes.
std::vector<OnsetOffset> onsetOffsets(const StereoSound& ours, const StereoSound& theirs,
                                      const std::vector<double>& theirOnsets) {
    const std::int64_t hop = std::max(1, theirs.sampleRate / 2000);
    const double step = static_cast<double>(hop) / theirs.sampleRate;
    const std::vector<double> a = levelRises(ours, hop);
    const std::vector<double> b = levelRises(theirs, hop);
    // At 44100 Hz the step is 22 frames, so these become 20, 80 and 40 steps: a stretch of 100
    // steps compared at lags from -40 to 40.
    const auto before = static_cast<std::int64_t>(0.010 / step);
    const auto after = static_cast<std::int64_t>(0.040 / step);
    const auto reach = static_cast<std::int64_t>(0.020 / step);
    const auto size = static_cast<std::int64_t>(std::min(a.size(), b.size()));
    const auto at = [](const std::vector<double>& values, std::int64_t n) {
        return values[static_cast<std::size_t>(n)];
    };
    std::vector<OnsetOffset> offsets;
    for (double onset : theirOnsets) {
        const auto centre = static_cast<std::int64_t>(onset / step);
        const std::int64_t first = centre - before;
        const std::int64_t last = centre + after;
        // Every lag must stay inside both lists, or the loops below would read beyond them. Onsets
        // too near the start or the end are left out for that.
        if (first - reach < 0 || last + reach > size)
            continue;
        double own = 0;
        for (std::int64_t n = first; n < last; ++n)
            own += at(b, n) * at(b, n);
        double best = 0;
        std::int64_t bestLag = 0;
        // Lags nearest 0 first; a farther lag must agree clearly better, so that sounds that are
        // alike keep the nearer one.
        for (std::int64_t distance = 0; distance <= reach; ++distance) {
            // Distance 0 is tried twice, which changes nothing since the second try cannot beat
            // the first by the margin.
            for (std::int64_t lag : {-distance, distance}) {
                double product = 0;
                double energy = 0;
                for (std::int64_t n = first; n < last; ++n) {
                    // Ours is read at n + lag, so a positive lag means that ours comes later.
                    product += at(b, n) * at(a, n + lag);
                    energy += at(a, n + lag) * at(a, n + lag);
                }
                const double agreement =
                    own > 0 && energy > 0 ? product / std::sqrt(own * energy) : 0;
                // With 0.90 at lag 0, a 0.94 farther out is ignored and a 0.96 wins.
                if (agreement > best + 0.05) {
                    best = agreement;
                    bestLag = lag;
                }
            }
        }
        if (best >= 0.8)
            offsets.push_back({onset, static_cast<double>(bestLag) * step});
    }
    return offsets;
}

double logMelCorrelation(const StereoSound& ours, const StereoSound& theirs) {
    const auto weights = melBands(ours.sampleRate);
    const std::int64_t frames = std::min(ours.frames(), theirs.frames());
    std::vector<double> a;
    std::vector<double> b;
    for (std::int64_t first = 0; first + hopSize <= frames; first += hopSize) {
        const auto count = static_cast<std::int64_t>(frameSize);
        // Shared silence is skipped because its floor values agree perfectly and would lift the
        // correlation of any two sounds.
        if (meanSquare(ours, first, count) < 1e-6 && meanSquare(theirs, first, count) < 1e-6)
            continue; // neither sounds (-60 dBFS)
        const std::vector<double> x = logMelFrame(ours, first, weights);
        const std::vector<double> y = logMelFrame(theirs, first, weights);
        // The 40 levels of every frame are strung into one long list, so a single correlation
        // covers time and frequency together. Subtracting the means later removes a constant
        // difference in dB, so loudness alone hardly lowers it.
        a.insert(a.end(), x.begin(), x.end());
        b.insert(b.end(), y.begin(), y.end());
    }
    if (a.empty())
        return 1;
    const double meanA = std::accumulate(a.begin(), a.end(), 0.0) / static_cast<double>(a.size());
    const double meanB = std::accumulate(b.begin(), b.end(), 0.0) / static_cast<double>(b.size());
    double covariance = 0;
    double varianceA = 0;
    double varianceB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        covariance += (a[i] - meanA) * (b[i] - meanB);
        varianceA += (a[i] - meanA) * (a[i] - meanA);
        varianceB += (b[i] - meanB) * (b[i] - meanB);
    }
    // With no variation the quotient would be 0 / 0. Two flat lists count as alike, one flat list
    // against a varying one as unrelated.
    if (varianceA <= 0 || varianceB <= 0)
        return varianceA == varianceB ? 1 : 0;
    return covariance / std::sqrt(varianceA * varianceB);
}

double longestGap(const StereoSound& quiet, const StereoSound& loud) {
    const std::int64_t window = quiet.sampleRate / 100;
    const std::vector<double> quietLevels = windowLevels(quiet, window);
    const std::vector<double> loudLevels = windowLevels(loud, window);
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = 0; i < std::min(quietLevels.size(), loudLevels.size()); ++i) {
        // The 10 dB between the two limits keep a sound that hovers near one threshold from
        // counting as a gap. One window that fails either test resets the run; 25 in a row give
        // 0.25 s.
        run = quietLevels[i] < -60 && loudLevels[i] > -50 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return static_cast<double>(longest) * 0.010;
}

// Takes the nearest value and does not interpolate: of 4 values a share of 0.5 gives index
// lround(1.5) = 2, the third smallest. The list is a copy, so the caller's order survives the
// sort.
double quantile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index =
        static_cast<std::size_t>(std::lround(share * static_cast<double>(values.size() - 1)));
    return values[std::min(index, values.size() - 1)];
}

} // namespace quavero::bench
