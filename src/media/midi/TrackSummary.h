#pragma once

#include "media/midi/ParseError.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quavero::midi {

// What reading one track found.
struct TrackSummary {
    std::uint64_t lastEventTick = 0; // tick of the last event read, End of Track included
    bool endOfTrackFound = false;
    // Where reading stopped: just after the End of Track, or where the track ended otherwise.
    std::size_t stoppedAt = 0;
    // The event that ended the track early; what came before it is kept.
    std::optional<ParseError> error;
    // Damage that was stepped over without ending the track.
    std::vector<ParseError> warnings;
};

} // namespace quavero::midi
