#pragma once

#include "media/engine/Mutex.h"
#include "media/synth/LoadedSoundFont.h"

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace quavero::media {

// The SoundFonts of the process, each read once: the player starts reading its General MIDI
// SoundFont when the process starts, while the windows are built, and every synthesizer then
// plays from what was read.
//
// Threads. Any thread asks; each SoundFont is read on a thread of its own, and the futures it
// hands out tell when that is done. The list lies under mutex_.
class SoundFontLibrary {
public:
    static SoundFontLibrary& instance();

    // Starts reading the SoundFont at path, unless that is under way or done.
    void startLoading(const std::string& path);
    // The SoundFont at path, read on first use; waiting on the future waits for the read.
    std::shared_future<std::shared_ptr<const LoadedSoundFont>> soundFont(const std::string& path);

    // How many SoundFonts the library keeps read: the one in use and the one before it, so that
    // changing the setting back and forth reads nothing twice.
    static constexpr std::size_t kept = 2;

private:
    struct Entry {
        std::string path;
        std::shared_future<std::shared_ptr<const LoadedSoundFont>> loaded;
    };

    static std::shared_ptr<const LoadedSoundFont> load(const std::string& path);

    Mutex mutex_;
    std::vector<Entry> entries_ QUAVERO_GUARDED_BY(mutex_); // the most recently asked last
};

} // namespace quavero::media
