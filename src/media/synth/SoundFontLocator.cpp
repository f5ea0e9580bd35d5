/*
 * Picks the path of the SoundFont to play by testing candidate files in order of preference. The
 * installed setting reader and the search mode are shared state under one mutex; the overload
 * without arguments takes both under the lock, then lets the other overload check the disk with
 * the lock released.
 */
#include "media/synth/SoundFontLocator.h"

#include "media/engine/Mutex.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quavero::media {

namespace {
// Set by the application and the tests, read at each Open.
Mutex readerMutex;
std::function<std::string()> settingReader QUAVERO_GUARDED_BY(readerMutex);
SoundFontSearch searchMode QUAVERO_GUARDED_BY(readerMutex) = SoundFontSearch::settingThenSystem;

bool isReadableFile(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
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

std::string locateSoundFont(const std::string& setting, const SoundFontPlaces& places) {
    for (const std::string* candidate : {&setting, &places.systemDefault, &places.fluidR3}) {
        if (isReadableFile(*candidate)) {
            return *candidate;
        }
    }
    return {};
}

std::string locateSoundFont() {
    std::string setting;
    SoundFontSearch search = SoundFontSearch::settingThenSystem;
    {
        // The reader runs with the mutex held, so a setter called on another thread waits until it
        // returns.
        MutexLock lock(readerMutex);
        if (settingReader) {
            setting = settingReader();
        }
        search = searchMode;
    }
    // For settingOnly both system places are empty strings, which isReadableFile turns down before
    // it asks the disk.
    return locateSoundFont(setting, search == SoundFontSearch::settingOnly
                                        ? SoundFontPlaces{std::string(), std::string()}
                                        : SoundFontPlaces{});
}

} // namespace quavero::media
