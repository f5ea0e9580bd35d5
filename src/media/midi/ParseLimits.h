#pragma once

#include <cstddef>

namespace quavero::midi {

// The most the reader accepts, so that a damaged or hostile file cannot exhaust the memory.
struct ParseLimits {
    std::size_t maxInputBytes = std::size_t{512} * 1024 * 1024;
    std::size_t maxMessages = std::size_t{64} * 1024 * 1024;
    // The track merge packs a message's tick and track into one number wherever every tick the
    // file can hold fits beside the track number (nearly always); false makes it compare them
    // as a pair, the way it must for the rest, so that tests see both give one order.
    bool packedMergeOrder = true;
};

} // namespace quavero::midi
