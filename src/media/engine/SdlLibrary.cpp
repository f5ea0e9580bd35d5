/*
 * Opens SDL at run time and looks its functions up by name into one table, which the process
 * shares through a single instance.
 */
#include "media/engine/SdlLibrary.h"

#include "media/engine/SdlFunctions.h"

namespace quavero::media {

const SdlLibrary& SdlLibrary::instance() {
    // Never destroyed: an output may still be closing while the process exits.
    static const SdlLibrary* const library = new SdlLibrary(fileName);
    return *library;
}

SdlLibrary::SdlLibrary(const char* fileName)
    : library_(fileName), functions_(std::make_unique<SdlFunctions>()) {
    // The lookups go on after a miss, but only the first failure's words are kept.
    library_.resolve("SDL_SetHint", functions_->SDL_SetHint);
    library_.resolve("SDL_InitSubSystem", functions_->SDL_InitSubSystem);
    library_.resolve("SDL_QuitSubSystem", functions_->SDL_QuitSubSystem);
    library_.resolve("SDL_GetError", functions_->SDL_GetError);
    library_.resolve("SDL_OpenAudioDevice", functions_->SDL_OpenAudioDevice);
    library_.resolve("SDL_CloseAudioDevice", functions_->SDL_CloseAudioDevice);
    library_.resolve("SDL_PauseAudioDevice", functions_->SDL_PauseAudioDevice);
}

// Defaulted here because deleting the table needs SdlFunctions complete, and the header only
// declares it.
SdlLibrary::~SdlLibrary() = default;

} // namespace quavero::media
