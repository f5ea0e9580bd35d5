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
        unreadable,          // detail: the system's reason, or empty
        tooLarge,            // amount: the file's size in MB
        unsupportedEncoding, // detail: libsndfile's reason
        notWave,             // detail: libsndfile's reason, or empty
        otherContainer,      // detail: the name of the container found, or empty
        noChannels,
        unsupportedSampleRate, // amount: the rate in Hz
        damagedLength,
        notMidi, // detail: the reader's message
        noSoundFont,
        soundFontUnloadable, // detail: the SoundFont's path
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
