#include "media/synth/SoundFontLocator.h"

#include "media/engine/Mutex.h"

#include <fluidsynth.h>
#include <sys/stat.h>
#include <vector>

namespace quavero::media {

namespace {
// Set by the application and the tests, read at each Open.
Mutex readerMutex;
std::function<std::string()> settingReader QUAVERO_GUARDED_BY(readerMutex);
SoundFontSearch searchMode QUAVERO_GUARDED_BY(readerMutex) = SoundFontSearch::settingThenSystem;

bool isReadableFile(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string fluidSynthDefaultSoundFont() {
    // Asked once: FluidSynth's settings are built from its compiled-in defaults.
    static const std::string path = [] {
        std::string result;
        fluid_settings_t* settings = new_fluid_settings();
        char* value = nullptr;
        if (settings &&
            fluid_settings_dupstr(settings, "synth.default-soundfont", &value) == FLUID_OK &&
            value) {
            result = value;
            fluid_free(value);
        }
        delete_fluid_settings(settings);
        return result;
    }();
    return path;
}
} // namespace

void setSoundFontSettingReader(std::function<std::string()> reader) {
    MutexLock lock(readerMutex);
    settingReader = std::move(reader);
}

void setSoundFontSearch(SoundFontSearch search) {
    MutexLock lock(readerMutex);
    searchMode = search;
}

std::string locateSoundFont() {
    std::string setting;
    SoundFontSearch search = SoundFontSearch::settingThenSystem;
    {
        MutexLock lock(readerMutex);
        if (settingReader) {
            setting = settingReader();
        }
        search = searchMode;
    }
    if (search == SoundFontSearch::settingOnly) {
        return isReadableFile(setting) ? setting : std::string();
    }
    // FluidR3 comes before FluidSynth's default on purpose: on Debian that default may lead to a
    // compressed SoundFont that takes seconds of CPU to load.
    const std::vector<std::string> candidates = {
        setting,
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        fluidSynthDefaultSoundFont(),
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf3/default-GM.sf3",
    };
    for (const std::string& candidate : candidates) {
        if (isReadableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

} // namespace quavero::media
