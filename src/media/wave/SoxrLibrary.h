#pragma once

#include "media/engine/SharedLibrary.h"

#include <soxr.h>
#include <string>

namespace quavero::media {

// Every libsoxr function the resampler calls, typed by the library's own header.
#define QUAVERO_SOXR_FUNCTIONS(X)                                                                  \
    X(soxr_quality_spec)                                                                           \
    X(soxr_runtime_spec)                                                                           \
    X(soxr_io_spec)                                                                                \
    X(soxr_create)                                                                                 \
    X(soxr_delete)                                                                                 \
    X(soxr_set_input_fn)                                                                           \
    X(soxr_clear)                                                                                  \
    X(soxr_output)

// One member per function, named as the function.
struct SoxrFunctions {
// The argument is a name to declare, which parentheses would make an expression.
#define QUAVERO_SOXR_MEMBER(name)                                                                  \
    decltype(&::name) name = nullptr; // NOLINT(bugprone-macro-parentheses)
    QUAVERO_SOXR_FUNCTIONS(QUAVERO_SOXR_MEMBER)
#undef QUAVERO_SOXR_MEMBER
};

// libsoxr, opened when a wave first needs another rate rather than linked: it and the OpenMP
// runtime it pulls in would otherwise cost every start, also the launcher's that plays a wave at
// the output's own rate.
//
// Threads. instance() loads it once, on whichever thread asks first; another thread that asks
// meanwhile waits for that load. The table is never changed after it.
class SoxrLibrary : public LibraryFunctions<SoxrFunctions> {
public:
    static constexpr const char* fileName = "libsoxr.so.0";

    // The process's libsoxr.
    static const SoxrLibrary& instance() {
        // Never destroyed: a resampler may still play while the process exits.
        static const SoxrLibrary* const library = new SoxrLibrary(fileName);
        return *library;
    }

    // Loads the library at fileName (a test names one that cannot serve).
    explicit SoxrLibrary(const char* fileName);
};

// The Debian package that installs the library.
constexpr const char* resamplerPackage = "libsoxr0";

} // namespace quavero::media
