#include "media/synth/SoundFontLibrary.h"

#include "media/synth/SoundFontBytes.h"
#include "media/synth/SoundFontImage.h"

#include <algorithm>
#include <variant>

namespace quavero::media {

SoundFontLibrary& SoundFontLibrary::instance() {
    // Never destroyed: synthesizers may still play from it while the process exits.
    static SoundFontLibrary* library = new SoundFontLibrary;
    return *library;
}

void SoundFontLibrary::startLoading(const std::string& path) {
    soundFont(path);
}

std::shared_future<std::shared_ptr<const LoadedSoundFont>>
SoundFontLibrary::soundFont(const std::string& path) {
    MutexLock lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.path == path; });
    if (found != entries_.end()) {
        Entry entry = *found;
        entries_.erase(found);
        entries_.push_back(entry);
        return entry.loaded;
    }
    // Read on a thread of its own; the future is kept, so nobody waits for the thread to end.
    auto loaded = std::async(std::launch::async, [path] { return load(path); }).share();
    entries_.push_back({path, loaded});
    if (entries_.size() > kept) {
        entries_.erase(entries_.begin());
    }
    return loaded;
}

std::shared_ptr<const LoadedSoundFont> SoundFontLibrary::load(const std::string& path) {
    auto loaded = std::make_shared<LoadedSoundFont>();
    loaded->path = path;
    SoundFontBytes::Failure failure;
    std::shared_ptr<const SoundFontBytes> bytes = SoundFontBytes::mapFile(path, failure);
    if (bytes == nullptr) {
        loaded->failure = failure.reason;
        return loaded;
    }
    auto read = SoundFontImage::read(std::move(bytes));
    if (auto* image = std::get_if<std::shared_ptr<const SoundFontImage>>(&read)) {
        loaded->image = std::move(*image);
    } else if (!std::get<SoundFontImage::Failure>(read).compressed) {
        loaded->failure = std::get<SoundFontImage::Failure>(read).message;
    }
    // A compressed SoundFont stays to FluidSynth's own loader, which decodes its samples.
    return loaded;
}

} // namespace quavero::media
