#pragma once

namespace quavero::midi {

// How the file measures time: ticks per quarter note (scaled by the tempo) or SMPTE frames.
struct TimeDivision {
    enum class Kind { TicksPerQuarterNote, SmpteFrames };

    Kind kind = Kind::TicksPerQuarterNote;
    int ticksPerQuarterNote = 0; // with TicksPerQuarterNote
    int framesPerSecond = 0;     // with SmpteFrames: 24, 25, 29 (meaning 29.97 drop frame) or 30
    int ticksPerFrame = 0;       // with SmpteFrames
};

} // namespace quavero::midi
