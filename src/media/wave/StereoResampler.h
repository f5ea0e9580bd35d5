#pragma once

#include <cstdint>
#include <vector>

struct soxr;

namespace quavero::media {

class StereoFrameInput;
class SoxrLibrary;
struct SoxrFunctions;

// Converts stereo frames from one rate to another with libsoxr, at the recipe of `sox rate -h`
// (20-bit precision, 95 % of the band kept, linear phase): images and aliases stay about 120 dB
// below the signal.
//
// The ratio is fixed, so output frame k always lies at input frame k * inputRate / outputRate:
// a long file never drifts. A restart can only begin where both grids meet (every
// inputRate / gcd input frames), so restartAt() starts at such a point far enough before the
// target for the filter to fill with the input's own samples, and drops what comes before the
// target: the frames after a seek are the frames that playing through gives (to float rounding).
//
// Threads. Made with its source on the UI thread; from then on only the render side uses it.
// Nothing is allocated while it produces.
class StereoResampler {
public:
    // The two rates, named where they are given so that they cannot change places unseen.
    struct Rates {
        int input;
        int output;
    };

    // Raises OpenFailure when libsoxr cannot be loaded (a test names a library that cannot serve)
    // or cannot convert between the two rates.
    StereoResampler(Rates rates, std::int64_t inputFrameCount, StereoFrameInput& input,
                    const SoxrLibrary& library = defaultLibrary());
    ~StereoResampler();
    StereoResampler(const StereoResampler&) = delete;
    StereoResampler& operator=(const StereoResampler&) = delete;

    // Output frames that cover the input, whose milliseconds are the file's.
    std::int64_t outputLength() const;

    // Where the input must stand before restartAt(outputFrame).
    std::int64_t inputStartFor(std::int64_t outputFrame) const;
    // The input stands at inputStartFor(outputFrame): the next frame produced is outputFrame.
    void restartAt(std::int64_t outputFrame);

    // Produces frames output frames (silence once the input is used up).
    void produce(float* out, int frames);

private:
    static const SoxrLibrary& defaultLibrary();
    static std::size_t supplyInput(void* self, const void** data, std::size_t requested);
    std::int64_t restartPointFor(std::int64_t outputFrame) const;

    const SoxrFunctions& functions_; // libsoxr's, loaded
    std::int64_t inputRate_;
    std::int64_t outputRate_;
    std::int64_t inputFrameCount_;
    std::int64_t inputPeriod_;  // input frames from one meeting point of the grids to the next
    std::int64_t outputPeriod_; // the same span in output frames
    std::int64_t prerollOutputFrames_;
    StereoFrameInput& input_;
    soxr* resampler_ = nullptr;

    std::int64_t inputPosition_ = 0;  // next input frame handed to libsoxr
    std::vector<float> inputBlock_;   // what libsoxr was handed last
    std::vector<float> discardBlock_; // output before a restart's target
};

} // namespace quavero::media
