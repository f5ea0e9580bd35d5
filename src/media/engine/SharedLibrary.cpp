#include "media/engine/SharedLibrary.h"

#include <dlfcn.h>

namespace quavero::media {

namespace {
std::string loaderError(const char* fallback) {
    const char* error = dlerror();
    return error != nullptr ? error : fallback;
}
} // namespace

SharedLibrary::SharedLibrary(const char* fileName) {
    // Bound lazily, as a linked library would be: binding everything at once costs the first
    // MIDI file's start several milliseconds. The functions we call are each looked up below.
    handle_ = dlopen(fileName, RTLD_LAZY | RTLD_LOCAL);
    if (handle_ == nullptr) {
        failure_ = loaderError(fileName);
    }
}

void* SharedLibrary::address(const char* name) {
    if (handle_ == nullptr) {
        return nullptr;
    }
    dlerror();
    void* found = dlsym(handle_, name);
    if (found == nullptr && failure_.empty()) {
        failure_ = loaderError(name);
    }
    return found;
}

} // namespace quavero::media
