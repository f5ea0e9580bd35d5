/*
 * Opens a wave as a source, starts it on a new device and hands the device over, with its end
 * relay, to be kept for a later player.
 */
#include "media/wave/EarlyWaveStart.h"

#include "media/engine/EarlyPlayback.h"
#include "media/engine/PlaybackDevice.h"
#include "media/wave/WaveSource.h"

#include <exception>

namespace quavero::media {

bool startWavePlaybackEarly(const std::shared_ptr<AudioOutput>& output, const std::string& path) {
    try {
        std::shared_ptr<WaveSource> source = WaveSource::open(*output, path);
        // Set before the source moves into the device and play begins, so even a very short wave's
        // end reaches the relay, which the handler's own reference keeps alive.
        auto ends = std::make_shared<PlaybackEndRelay>();
        source->setEndHandler([ends](std::uint64_t playId, PlaybackOutcome outcome) {
            ends->ended(playId, outcome);
        });
        auto device = std::make_unique<PlaybackDevice>(output, std::move(source));
        device->play(earlyPlayId, AutoRewindMode::on);
        keepEarlyPlayback(EarlyPlayback{.path = path,
                                        .output = output,
                                        .device = std::move(device),
                                        .playId = earlyPlayId,
                                        .ends = std::move(ends)});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace quavero::media
