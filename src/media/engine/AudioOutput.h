#pragma once

#include "media/engine/RenderSide.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace quavero::media {

class RenderSource;

// The sink the engine renders into: a sample rate, interleaved stereo float frames, and a render
// side on which sources are rendered and changes to them are applied between blocks.
// An output plays one source at a time; attaching another takes the output over.
class AudioOutput {
public:
    enum class Wait { untilApplied, no };

    virtual ~AudioOutput() = default;

    virtual int sampleRate() const = 0;

    // UI side. attach waits until the render side uses the new source; detach waits until the
    // render side has let the source go, so nothing of it is rendered after it returns.
    virtual void attach(std::shared_ptr<RenderSource> source) = 0;
    virtual void detach(const RenderSource& source) = 0;

    // Runs change on the render side between two blocks, in the order of the calls; with
    // Wait::untilApplied it returns once the change has run. An output that is closing drops
    // changes asked for after it began to close.
    virtual void runOnRenderSide(std::function<void()> change, Wait wait) = 0;

    // Render side: the running index of the next frame a source renders.
    virtual std::int64_t producedFrameIndex() const QUAVERO_REQUIRES(renderSide) = 0;
    // Render side: frames rendered but not yet played are dropped, so what was rendered ahead
    // is not heard.
    virtual void discardQueuedFrames() QUAVERO_REQUIRES(renderSide) = 0;

    // Any thread: every frame below this running index has been taken by the sound device.
    virtual std::int64_t playedFrameIndex() const = 0;

    // Any thread: how often the sound device found fewer frames ready than it asked for while a
    // source was streaming (it then plays silence in their place).
    virtual std::int64_t underrunCount() const = 0;
};

} // namespace quavero::media
