#pragma once

#include "media/engine/SharedLibrary.h"

#include <memory>
#include <string>

namespace quavero::media {

// The SDL functions the SDL output calls (SdlFunctions.h: only the engine sees SDL's headers).
struct SdlFunctions;

// SDL, opened only where its output is wanted (no sound server, or SDL_AUDIODRIVER naming one of
// its drivers) rather than linked: with its X11, Wayland and DRM libraries it would otherwise
// cost every start.
//
// Threads. instance() loads it once, on whichever thread asks first; another thread that asks
// meanwhile waits for that load. The table is never changed after it.
class SdlLibrary {
public:
    static constexpr const char* fileName = "libSDL2-2.0.so.0";

    // The process's SDL.
    static const SdlLibrary& instance();

    // Loads the library at fileName (a test names one that cannot serve).
    explicit SdlLibrary(const char* fileName);
    ~SdlLibrary();
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;

    // Every function was found.
    bool loaded() const { return !library_.failed(); }
    // Why not: the loader's words.
    const std::string& failure() const { return library_.failure(); }
    // Only once loaded().
    const SdlFunctions& functions() const { return *functions_; }

private:
    SharedLibrary library_;
    std::unique_ptr<SdlFunctions> functions_;
};

} // namespace quavero::media
