#pragma once

#include "base/EQuaveroError.h"

#include <cstdint>
#include <string>

namespace quavero::media {

// Why a file could not be opened for playing. The layers below the device know no user texts:
// they say what went wrong and with which particulars, and the device words it for the user.
class OpenFailure : public EQuaveroError {
public:
    enum class Reason {
        notFound,
        isFolder,
        notRegularFile,      // a device, a pipe or a socket
        unreadable,          // detail: the system's reason, or empty; amount: its errno, or 0
        tooLarge,            // amount: the file's size in MB
        unsupportedEncoding, // detail: libsndfile's reason
        notWave,             // detail: libsndfile's reason, or empty
        otherContainer,      // detail: the name of the container found, or empty
        noChannels,
        unsupportedSampleRate, // amount: the rate in Hz
        // The wave's rate is not the output's and the resampler's library cannot be loaded;
        // detail: the dynamic loader's words, amount: the wave's rate in Hz.
        resamplerUnavailable,
        damagedLength,
        // Not a MIDI file that can be played, by the kind of damage the reader found; detail:
        // the reader's own message, amount: the byte at which it found it.
        notMidi,       // neither a standard MIDI file nor a RIFF MIDI file
        midiEmpty,     // no bytes at all
        midiTruncated, // cut short in the middle of something
        midiBadHeader, // the header chunk is unusable
        midiBadTrack,  // an event that cannot be read
        midiTooLarge,  // more bytes or events than the reader takes
        midiNoTracks,  // a header but no track
        noSoundFont,
        soundFontUnloadable, // detail: the SoundFont's path
        // The synthesizer's library cannot be loaded; detail: the dynamic loader's words.
        synthesizerUnavailable,
    };

    explicit OpenFailure(Reason reason, std::string detail = {}, std::int64_t amount = 0);

    Reason reason() const { return reason_; }
    // UTF-8 text or a path, as the reason says.
    const std::string& detail() const { return detail_; }
    std::int64_t amount() const { return amount_; }

private:
    Reason reason_;
    std::string detail_;
    std::int64_t amount_;
};

} // namespace quavero::media
