// FluidSynth and SDL are opened when first needed, not linked. A library that cannot serve,
// missing or lacking a function the player calls, is said with the loader's reason, and nothing
// of it is called: opening a MIDI file then fails with that reason, the SDL output is not made.
#include "media/engine/SdlAudioOutput.h"
#include "media/engine/SdlLibrary.h"
#include "media/synth/FluidSynthLibrary.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using quavero::media::FluidSynthLibrary;
using quavero::media::SdlAudioOutput;
using quavero::media::SdlLibrary;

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

} // namespace
