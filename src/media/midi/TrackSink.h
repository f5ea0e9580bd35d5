#pragma once

#include "media/midi/MidiMessage.h"
#include "media/midi/TempoChange.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavero::midi {

// Where the events of the tracks go while the file is read. The messages' timeMicros holds
// the absolute tick until the file reader converts ticks to time after the last track.
struct TrackSink {
    std::vector<MidiMessage>& messages;
    std::vector<std::uint8_t>& sysexData;
    std::vector<TempoChange>& tempoChanges;
    std::size_t maxMessages;
};

} // namespace quavero::midi
