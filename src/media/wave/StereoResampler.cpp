#include "media/wave/StereoResampler.h"

#include "media/engine/OpenFailure.h"
#include "media/wave/SoxrLibrary.h"
#include "media/wave/StereoFrameInput.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace quavero::media {

namespace {
constexpr int inputBlockFrames = 4096;
constexpr int discardBlockFrames = 1024;
// Input frames before a restart's target that fill the filter with the input's own samples:
// the filter reaches about 130 input frames back on upsampling (measured: 256 frames agree with
// playing through to 3e-7), and as many output frames back on downsampling. Twice that.
constexpr std::int64_t prerollFrames = 512;
} // namespace

StereoResampler::StereoResampler(Rates rates, std::int64_t inputFrameCount, StereoFrameInput& input,
                                 const SoxrLibrary& library)
    : functions_(library.functions()), inputRate_(rates.input), outputRate_(rates.output),
      inputFrameCount_(std::max<std::int64_t>(inputFrameCount, 0)),
      inputPeriod_(rates.input / std::gcd(rates.input, rates.output)),
      outputPeriod_(rates.output / std::gcd(rates.input, rates.output)), input_(input),
      inputBlock_(static_cast<std::size_t>(inputBlockFrames) * 2),
      discardBlock_(static_cast<std::size_t>(discardBlockFrames) * 2) {
    if (!library.loaded()) {
        throw OpenFailure(OpenFailure::Reason::resamplerUnavailable, library.failure(),
                          rates.input);
    }
    prerollOutputFrames_ =
        std::max<std::int64_t>(prerollFrames * outputRate_ / inputRate_, prerollFrames);
    soxr_quality_spec_t quality = functions_.soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
    quality.passband_end = 0.95;
    // One thread: the render thread is the only one that should work for playback.
    const soxr_runtime_spec_t runtime = functions_.soxr_runtime_spec(1);
    const soxr_io_spec_t io = functions_.soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_error_t error = nullptr;
    resampler_ =
        functions_.soxr_create(static_cast<double>(rates.input), static_cast<double>(rates.output),
                               2, &error, &io, &quality, &runtime);
    if (resampler_ == nullptr || error != nullptr) {
        functions_.soxr_delete(resampler_);
        throw OpenFailure(OpenFailure::Reason::unsupportedSampleRate, {}, rates.input);
    }
    functions_.soxr_set_input_fn(resampler_, &StereoResampler::supplyInput, this, inputBlockFrames);
}

const SoxrLibrary& StereoResampler::defaultLibrary() {
    return SoxrLibrary::instance();
}

StereoResampler::~StereoResampler() {
    functions_.soxr_delete(resampler_);
}

std::int64_t StereoResampler::outputLength() const {
    // The output frames that cover the input, less the last one where that would carry the
    // length into the next millisecond: lengths and positions stay the file's own milliseconds.
    const std::int64_t covering = (inputFrameCount_ * outputRate_ + inputRate_ - 1) / inputRate_;
    auto milliseconds = [](std::int64_t frames, std::int64_t rate) {
        return (frames * 1000 + rate / 2) / rate;
    };
    return covering > 0 &&
                   milliseconds(covering, outputRate_) != milliseconds(inputFrameCount_, inputRate_)
               ? covering - 1
               : covering;
}

std::int64_t StereoResampler::restartPointFor(std::int64_t outputFrame) const {
    // The last meeting point of the grids at least the preroll before the target.
    const std::int64_t earliest = std::max<std::int64_t>(outputFrame - prerollOutputFrames_, 0);
    return earliest / outputPeriod_ * outputPeriod_;
}

std::int64_t StereoResampler::inputStartFor(std::int64_t outputFrame) const {
    return restartPointFor(outputFrame) / outputPeriod_ * inputPeriod_;
}

void StereoResampler::restartAt(std::int64_t outputFrame) {
    const std::int64_t restartPoint = restartPointFor(outputFrame);
    functions_.soxr_clear(resampler_);
    functions_.soxr_set_input_fn(resampler_, &StereoResampler::supplyInput, this, inputBlockFrames);
    inputPosition_ = restartPoint / outputPeriod_ * inputPeriod_;
    std::int64_t discard = outputFrame - restartPoint;
    while (discard > 0) {
        const int count = static_cast<int>(std::min<std::int64_t>(discard, discardBlockFrames));
        const std::size_t done = functions_.soxr_output(resampler_, discardBlock_.data(),
                                                        static_cast<std::size_t>(count));
        if (done == 0) {
            break; // the input ended before the target: what follows is silence anyway
        }
        discard -= static_cast<std::int64_t>(done);
    }
}

std::size_t StereoResampler::supplyInput(void* self, const void** data, std::size_t requested) {
    auto* resampler = static_cast<StereoResampler*>(self);
    // A pointer with no frames tells the end of the input; a null pointer would be a failure.
    *data = resampler->inputBlock_.data();
    const std::int64_t left = resampler->inputFrameCount_ - resampler->inputPosition_;
    const int wanted = static_cast<int>(
        std::min<std::int64_t>({static_cast<std::int64_t>(requested), left, inputBlockFrames}));
    if (wanted <= 0) {
        return 0;
    }
    float* block = resampler->inputBlock_.data();
    const int got = resampler->input_.readStereo(block, wanted);
    // A damaged file ends early: the rest is silence, so playing goes on to the length.
    std::memset(block + static_cast<std::size_t>(got) * 2, 0,
                sizeof(float) * 2 * static_cast<std::size_t>(wanted - got));
    resampler->inputPosition_ += wanted;
    return static_cast<std::size_t>(wanted);
}

void StereoResampler::produce(float* out, int frames) {
    int done = 0;
    while (done < frames) {
        const std::size_t count =
            functions_.soxr_output(resampler_, out + static_cast<std::size_t>(done) * 2,
                                   static_cast<std::size_t>(frames - done));
        if (count == 0) {
            break;
        }
        done += static_cast<int>(count);
    }
    std::memset(out + static_cast<std::size_t>(done) * 2, 0,
                sizeof(float) * 2 * static_cast<std::size_t>(frames - done));
}

} // namespace quavero::media
