#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace quavero::media {

class AudioOutput;

// Opens the wave on the output and starts it playing at once, kept for the player that opens
// the same file (see media/engine/EarlyPlayback.h). Returns whether it plays. A file that
// cannot be played leaves nothing kept and says nothing: the player's own Open reports it.
bool startWavePlaybackEarly(const std::shared_ptr<AudioOutput>& output, const std::string& path);

// The id of the play begun early; the player that takes the playback over counts on from it.
inline constexpr std::uint64_t earlyPlayId = 1;

} // namespace quavero::media
