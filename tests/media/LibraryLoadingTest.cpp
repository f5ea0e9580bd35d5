// FluidSynth, SDL and libsoxr are opened when first needed, not linked. A library that cannot
// serve, missing or lacking a function the player calls, is said with the loader's reason, and
// nothing of it is called: opening a MIDI file, or a wave at another rate than the output's, then
// fails with that reason, the SDL output is not made.
#include "media/engine/OpenFailure.h"
#include "media/engine/SdlAudioOutput.h"
#include "media/engine/SdlLibrary.h"
#include "media/synth/FluidSynthLibrary.h"
#include "media/wave/SoxrLibrary.h"
#include "media/wave/StereoFrameInput.h"
#include "media/wave/StereoResampler.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using quavero::media::FluidSynthLibrary;
using quavero::media::OpenFailure;
using quavero::media::SdlAudioOutput;
using quavero::media::SdlLibrary;
using quavero::media::SoxrLibrary;
using quavero::media::StereoFrameInput;
using quavero::media::StereoResampler;

struct Unusable {
    const char* fileName;
    const char* named; // what the failure must name
};

TEST(LibraryLoading, FluidSynthThatCannotServeIsSaidAndTheRealOneMatchesItsHeaders) {
    for (const Unusable& row : {Unusable{"libquavero-absent.so.0", "libquavero-absent.so.0"},
                                Unusable{"libm.so.6", "fluid_version"}}) {
        const FluidSynthLibrary library(row.fileName);
        EXPECT_FALSE(library.loaded()) << row.fileName;
        EXPECT_NE(library.failure().find(row.named), std::string::npos) << library.failure();
    }
    const FluidSynthLibrary& library = FluidSynthLibrary::instance();
    ASSERT_TRUE(library.loaded()) << library.failure();
    int major = 0, minor = 0, micro = 0;
    library.functions().fluid_version(&major, &minor, &micro);
    EXPECT_EQ(major, FLUIDSYNTH_VERSION_MAJOR);
    EXPECT_EQ(minor, FLUIDSYNTH_VERSION_MINOR);
}

TEST(LibraryLoading, WithoutAUsableSdlNoSdlOutputIsMade) {
    for (const Unusable& row : {Unusable{"libquavero-absent.so.0", "libquavero-absent.so.0"},
                                Unusable{"libm.so.6", "SDL_SetHint"}}) {
        const SdlLibrary library(row.fileName);
        std::string failure;
        EXPECT_EQ(SdlAudioOutput::open(44100, failure, library), nullptr) << row.fileName;
        EXPECT_NE(failure.find(row.named), std::string::npos) << failure;
    }
    EXPECT_TRUE(SdlLibrary::instance().loaded()) << SdlLibrary::instance().failure();
}

// A steady half-scale stereo signal, as long as asked.
class SteadyInput : public StereoFrameInput {
public:
    int readStereo(float* out, int frames) override {
        std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * 2, 0.5F);
        return frames;
    }
};

TEST(LibraryLoading, WithoutAUsableSoxrAWaveAtAnotherRateFailsToOpenWithTheReason) {
    SteadyInput input;
    const StereoResampler::Rates rates{.input = 48000, .output = 44100};
    for (const Unusable& row : {Unusable{"libquavero-absent.so.0", "libquavero-absent.so.0"},
                                Unusable{"libm.so.6", "soxr_quality_spec"}}) {
        const SoxrLibrary library(row.fileName);
        EXPECT_FALSE(library.loaded()) << row.fileName;
        try {
            StereoResampler resampler(rates, 48000, input, library);
            ADD_FAILURE() << "a resampler was made over " << row.fileName;
        } catch (const OpenFailure& failure) {
            EXPECT_EQ(failure.reason(), OpenFailure::Reason::resamplerUnavailable);
            EXPECT_EQ(failure.amount(), 48000);
            EXPECT_NE(failure.detail().find(row.named), std::string::npos) << failure.detail();
        }
    }
    ASSERT_TRUE(SoxrLibrary::instance().loaded()) << SoxrLibrary::instance().failure();
    StereoResampler resampler(rates, 48000, input);
    // Past the filter's start the steady input comes out steady.
    std::vector<float> out(4410 * 2);
    resampler.produce(out.data(), 4410);
    EXPECT_NEAR(out[out.size() - 2], 0.5F, 1e-3F);
    EXPECT_NEAR(out[out.size() - 1], 0.5F, 1e-3F);
}

} // namespace
