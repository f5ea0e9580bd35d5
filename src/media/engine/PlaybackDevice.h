#pragma once

#include "media/engine/PlaybackSource.h"

#include <cstdint>
#include <memory>

namespace quavero::media {

class AudioOutput;

// The UI side of an open file: sends the player's requests to the render side of its source
// and answers the player's questions. Positions and lengths are in frames at the output's rate.
// Destroying it takes the source off the output, which cuts the sound at once.
//
// Threads. The UI thread's alone; what it asks of the source goes through the output's render
// side or through the source's own locked state.
class PlaybackDevice {
public:
    PlaybackDevice(std::shared_ptr<AudioOutput> output, std::shared_ptr<PlaybackSource> source);
    ~PlaybackDevice();
    PlaybackDevice(const PlaybackDevice&) = delete;
    PlaybackDevice& operator=(const PlaybackDevice&) = delete;

    int sampleRate() const;
    std::int64_t lengthFrames() const { return source_->lengthFrames(); }
    std::int64_t positionFrames() const { return source_->heardPosition(); }
    bool isPlaying() const { return source_->isPlaying(); }

    // Returns at once; the render side starts at its next block.
    void play(std::uint64_t playId, AutoRewindMode autoRewind);
    // Both return when the render side has applied them: the sound has stopped.
    void stop();
    SeekResult seek(std::int64_t frame);

    PlaybackSource& source() const { return *source_; }

private:
    std::shared_ptr<AudioOutput> output_;
    std::shared_ptr<PlaybackSource> source_;
};

} // namespace quavero::media
