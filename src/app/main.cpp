// The launcher: applies the command line's rule before anything of the toolkit is loaded, so
// that a wave the program plays first starts at once, and then loads the rest of the program,
// which takes that playback over as its window opens the file.
#include "app/ProgramEntry.h"
#include "app/StartTrace.h"
#include "media/engine/DefaultAudioOutput.h"
#include "media/engine/EarlyPlayback.h"
#include "media/wave/EarlyWaveStart.h"
#include "playback/CommandLineRule.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool variableSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Where the command line plays a wave first and a display is named for the window that will
// own it: the wave starts now. Without a display the program ends at once with a message, and
// nothing must sound before that.
void startFirstWaveEarly(int argc, char** argv) {
    if (!variableSet("DISPLAY") && !variableSet("WAYLAND_DISPLAY"))
        return;
    std::vector<std::string_view> parameters;
    for (int i = 1; i < argc; ++i)
        parameters.emplace_back(argv[i]);
    namespace rule = quavero::playback::rule;
    const std::optional<std::string> first = rule::startUpCommandOf(parameters).playedFirst();
    if (!first || rule::soundFileKindOf(*first) != rule::SoundFileKind::wave)
        return;
    if (quavero::media::startWavePlaybackEarly(quavero::media::defaultAudioOutput(), *first))
        quavero::app::traceStartStep("first wave playing");
}

} // namespace

int main(int argc, char** argv) {
    quavero::app::traceStartStep("main");
    startFirstWaveEarly(argc, argv);
    // Found through the launcher's run path: beside it in the build, in the installation's
    // library folder once installed. Its own symbols and those of its libraries are looked up
    // there first: otherwise every one of the toolkit's relocations would be looked up through
    // all the libraries of the launcher before (2 to 3 ms more until the window is mapped).
    void* program = dlopen(quavero::app::programLibrary, RTLD_LAZY | RTLD_LOCAL | RTLD_DEEPBIND);
    if (program == nullptr) {
        std::fprintf(stderr, "quavero: программа не загружается: %s\n", dlerror());
        quavero::media::dropEarlyPlayback();
        return EXIT_FAILURE;
    }
    auto entry =
        reinterpret_cast<quavero::app::ProgramEntry>(dlsym(program, quavero::app::programEntry));
    if (entry == nullptr) {
        std::fprintf(stderr, "quavero: программа не загружается: %s\n", dlerror());
        quavero::media::dropEarlyPlayback();
        return EXIT_FAILURE;
    }
    // The library stays loaded to the end: its objects live until the process ends.
    return entry(argc, argv);
}
