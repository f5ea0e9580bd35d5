#pragma once

#include "media/midi/TempoChange.h"
#include "media/midi/TimeDivision.h"

#include <cstdint>
#include <vector>

namespace quavero::midi {

// Turns ticks into microseconds. Every time is computed from the exact rational time of its
// tick (an integer numerator over one denominator for the whole file) and rounded only once,
// so times never drift however many tempo changes come before them.
class TempoMap {
public:
    static constexpr std::uint32_t defaultMicrosPerQuarterNote = 500000;

    // With SMPTE division the tempo changes are ignored: every tick lasts the same.
    TempoMap(const TimeDivision& division, const std::vector<TempoChange>& changesSortedByTick,
             std::int64_t maxTimeMicros);
    // One to which the changes are added as a reader meets them.
    TempoMap(const TimeDivision& division, std::int64_t maxTimeMicros);

    // A change at or after the tick of the last one added.
    void append(const TempoChange& change);

    std::int64_t microsAt(std::uint64_t tick) const;
    // The time of a tick at or after the last change added, without a search: for a reader
    // that meets the changes and the events in tick order.
    std::int64_t microsAtLatest(std::uint64_t tick) {
        // Most events share their tick with the one before.
        if (tick != latestTick_) {
            latestTick_ = tick;
            latestMicros_ = microsIn(segments_.back(), tick);
        }
        return latestMicros_;
    }

    // Converts ticks that only grow, without a search per tick.
    class Cursor {
    public:
        explicit Cursor(const TempoMap& map) : map_(map) {}
        std::int64_t microsAt(std::uint64_t tick);

    private:
        const TempoMap& map_;
        std::size_t segment_ = 0;
    };

private:
    __extension__ using UInt128 = unsigned __int128;

    struct Segment {
        std::uint64_t startTick;
        UInt128 startNumerator; // exact time of startTick, times denominator_
        std::uint64_t numeratorPerTick;
    };

    std::int64_t microsIn(const Segment& segment, std::uint64_t tick) const;

    std::vector<Segment> segments_;
    std::uint64_t denominator_ = 1;
    bool smpte_ = false;
    std::uint64_t latestTick_ = 0;
    std::int64_t latestMicros_ = 0; // of latestTick_ under the last segment
    std::int64_t maxTimeMicros_;
};

} // namespace quavero::midi
