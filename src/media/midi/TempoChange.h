#pragma once

#include <cstdint>

namespace quavero::midi {

// A Set Tempo meta event: from this tick on, a quarter note lasts microsPerQuarterNote.
struct TempoChange {
    std::uint64_t tick = 0;
    std::uint32_t microsPerQuarterNote = 0;
};

} // namespace quavero::midi
