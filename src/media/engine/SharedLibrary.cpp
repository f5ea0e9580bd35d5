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
    // Bound at once: a function missing from an older build fails here, not at its first call.
    handle_ = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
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
