/*
 * Turns ticks into microseconds through a list of segments, one for each stretch of constant
 * tempo, that share one denominator. The constructor puts a segment at tick 0, so the list is
 * never empty, and append adds to its end or changes the last one. The lookups differ only in how
 * they choose a segment; microsIn then does the arithmetic, the rounding and the cap for them all.
 */
#include "media/midi/TempoMap.h"

#include <algorithm>

namespace quavero::midi {

TempoMap::TempoMap(const TimeDivision& division,
                   const std::vector<TempoChange>& changesSortedByTick, std::int64_t maxTimeMicros)
    : TempoMap(division, maxTimeMicros) {
    for (const TempoChange& change : changesSortedByTick) {
        append(change);
    }
}

// The values of the division in use must be above zero, since microsIn divides by their product.
TempoMap::TempoMap(const TimeDivision& division, std::int64_t maxTimeMicros)
    : maxTimeMicros_(maxTimeMicros) {
    if (division.kind == TimeDivision::Kind::SmpteFrames) {
        smpte_ = true;
        // 29 stands for 29.97 frames per second: 30000 frames in 1001 seconds.
        if (division.framesPerSecond == 29) {
            denominator_ =
                std::uint64_t{30000} * static_cast<std::uint64_t>(division.ticksPerFrame);
            segments_.push_back({0, 0, std::uint64_t{1000000} * 1001});
        } else {
            denominator_ = static_cast<std::uint64_t>(division.framesPerSecond) *
                           static_cast<std::uint64_t>(division.ticksPerFrame);
            // At 25 frames of 40 ticks the denominator is 1000, so a tick lasts 1000000 / 1000 =
            // 1000 microseconds.
            segments_.push_back({0, 0, 1000000});
        }
        return;
    }
    denominator_ = static_cast<std::uint64_t>(division.ticksPerQuarterNote);
    segments_.push_back({0, 0, defaultMicrosPerQuarterNote});
}

void TempoMap::append(const TempoChange& change) {
    if (smpte_) {
        return;
    }
    // The time of the latest tick converted stays: a change acts from its own tick on.
    Segment& last = segments_.back();
    if (change.tick <= last.startTick) {
        // Several changes on one tick: the last one read is the one in force after it.
        last.numeratorPerTick = change.microsPerQuarterNote;
        return;
    }
    // Kept undivided, so no rounding is passed on. At 480 ticks per quarter note and the default
    // tempo, a change at tick 960 starts at 960 * 500000 = 480000000, which is 1000000
    // microseconds.
    const UInt128 start =
        last.startNumerator + UInt128{change.tick - last.startTick} * last.numeratorPerTick;
    segments_.push_back({change.tick, start, change.microsPerQuarterNote});
}

// The tick must not lie before the segment's start: the unsigned difference would wrap.
std::int64_t TempoMap::microsIn(const Segment& segment, std::uint64_t tick) const {
    const UInt128 numerator =
        segment.startNumerator + UInt128{tick - segment.startTick} * segment.numeratorPerTick;
    // Adding half the denominator makes the division round to the nearest microsecond.
    const UInt128 rounded = numerator + denominator_ / 2;
    // Most times fit in 64 bits, where division is much cheaper.
    const UInt128 micros = (rounded >> 64) == 0
                               ? UInt128{static_cast<std::uint64_t>(rounded) / denominator_}
                               : rounded / denominator_;
    if (micros > static_cast<UInt128>(maxTimeMicros_)) {
        return maxTimeMicros_;
    }
    return static_cast<std::int64_t>(micros);
}

std::int64_t TempoMap::microsAt(std::uint64_t tick) const {
    // Finds the first segment that starts after the tick; the one before it applies. A tick on a
    // boundary thus gets the new tempo, and the segment at tick 0 ensures there is one before.
    const auto after =
        std::upper_bound(segments_.begin(), segments_.end(), tick,
                         [](std::uint64_t value, const Segment& s) { return value < s.startTick; });
    return microsIn(*(after - 1), tick);
}

std::int64_t TempoMap::Cursor::microsAt(std::uint64_t tick) {
    // One step may pass several segments. The cursor does not go back, so ticks must not fall from
    // call to call.
    while (segment_ + 1 < map_.segments_.size() && map_.segments_[segment_ + 1].startTick <= tick) {
        ++segment_;
    }
    return map_.microsIn(map_.segments_[segment_], tick);
}

} // namespace quavero::midi
