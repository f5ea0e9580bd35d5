#pragma once

#include <cstddef>

namespace quavero::midi {

// The most the reader accepts, so that a damaged or hostile file cannot exhaust the memory.
struct ParseLimits {
    std::size_t maxInputBytes = std::size_t{512} * 1024 * 1024;
    std::size_t maxMessages = std::size_t{64} * 1024 * 1024;
};

} // namespace quavero::midi
