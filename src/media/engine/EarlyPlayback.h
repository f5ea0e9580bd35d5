#pragma once

#include "media/engine/Mutex.h"
#include "media/engine/PlaybackDevice.h"
#include "media/engine/PlaybackSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quavero::media {

class AudioOutput;

// Holds the ends of a source's plays until their receiver is known: a play begun before its
// player existed (and perhaps ended before) reports its end to that player all the same.
class PlaybackEndRelay {
public:
    // The source's end handler; render side.
    void ended(std::uint64_t playId, PlaybackOutcome outcome);
    // From now on ends go to handler; one that came before goes to it now. UI side.
    void forwardTo(PlaybackEndHandler handler);

private:
    struct End {
        std::uint64_t playId;
        PlaybackOutcome outcome;
    };
    Mutex mutex_;
    PlaybackEndHandler handler_ QUAVERO_GUARDED_BY(mutex_);
    std::optional<End> held_ QUAVERO_GUARDED_BY(mutex_);
};

// A playback begun as the process starts, before the player that is to own it exists: the
// launcher starts the wave that the command line plays first while the windows still load, and
// the player that first opens that file takes it over as it plays (TMediaPlayer::Open).
struct EarlyPlayback {
    std::string path; // the name the file was opened by, as bytes
    std::shared_ptr<AudioOutput> output;
    std::unique_ptr<PlaybackDevice> device; // playing, under playId
    std::uint64_t playId = 0;
    std::shared_ptr<PlaybackEndRelay> ends; // the source's end handler sends its ends here
};

// Keeps the playback until a player takes it; one at a time, a former one is dropped.
void keepEarlyPlayback(EarlyPlayback playback);
// The kept playback, taken (once); nothing where none is kept.
std::optional<EarlyPlayback> takeEarlyPlayback();
// Cuts and lets go a playback no player took.
void dropEarlyPlayback();

} // namespace quavero::media
