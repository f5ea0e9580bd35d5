/*
 * Fills the function table by looking up each listed name in the library and storing it in the
 * member of that name.
 */
#include "media/wave/SoxrLibrary.h"

namespace quavero::media {

SoxrLibrary::SoxrLibrary(const char* fileName) : LibraryFunctions(fileName) {
#define QUAVERO_SOXR_RESOLVE(name) library_.resolve(#name, functions_.name);
    QUAVERO_SOXR_FUNCTIONS(QUAVERO_SOXR_RESOLVE)
#undef QUAVERO_SOXR_RESOLVE
}

} // namespace quavero::media
