#pragma once

#include "media/engine/RenderSide.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace quavero::media {

class RenderSource;

// The sink the engine renders into: a sample rate, interleaved stereo float frames, and a render
// side on which sources are rendered and changes to them are applied between blocks.
// An output plays one source at a time; attaching another takes the output over. A source let
// go while it plays is cut with a fade; one whose content has ended rings out under the next.
class AudioOutput {
public:
    enum class Wait { untilApplied, no };

    virtual ~AudioOutput() = default;

    virtual int sampleRate() const = 0;

    // UI side. attach waits until the render side uses the new source; detach waits until the
    // render side has let the source go, so that nothing more of it is rendered (but what rings
    // out of it) after it returns.
    virtual void attach(std::shared_ptr<RenderSource> source) = 0;
    virtual void detach(const RenderSource& source) = 0;

    // Runs change on the render side between two blocks, in the order of the calls; with
    // Wait::untilApplied it returns once the change has run. An output that is closing drops
    // changes asked for after it began to close.
    virtual void runOnRenderSide(std::function<void()> change, Wait wait) = 0;

    // Render side: the running index of the next frame a source renders.
    virtual std::int64_t producedFrameIndex() const QUAVERO_REQUIRES(renderSide) = 0;
    // Render side: a cut. What the listener is about to hear fades out within a few
    // milliseconds, and nothing rendered beyond it is heard; whatever rings out of sources let
    // go ends with it.
    virtual void fadeOutQueuedSound() QUAVERO_REQUIRES(renderSide) = 0;
    // Render side: what is rendered next is heard as soon as the device allows, with whatever
    // still rings mixed under it, not after all that the device already holds.
    virtual void playNextFramesAtOnce() QUAVERO_REQUIRES(renderSide) = 0;

    // Any thread: every frame below this running index has been heard (or taken by the sound
    // device, where it cannot tell more).
    virtual std::int64_t playedFrameIndex() const = 0;

    // Any thread: how often the sound device found fewer frames ready than it asked for while a
    // source was streaming (it then plays silence in their place).
    virtual std::int64_t underrunCount() const = 0;

    // UI side: returns once nothing sounds any more (the rings have rung out, the last fade has
    // been heard), or once `bound` has passed. An output driven by hand returns at once.
    virtual void waitUntilQuiet(std::chrono::milliseconds bound) = 0;

    // Any thread: whether the sound device went away for good (a sound server that quit), so
    // that nothing played through this output is heard any more; sound needs a new output.
    // The output goes on as a real-time clock, so positions move and plays end as they would.
    virtual bool lost() const { return false; }
};

} // namespace quavero::media
