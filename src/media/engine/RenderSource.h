#pragma once

#include "media/engine/RenderSide.h"
#include "media/engine/StereoFrames.h"

#include <cstdint>
#include <limits>

namespace quavero::media {

// What an output renders from. Every call happens on the output's render side: its render
// thread, or the thread that drives a manual clock. Never on the audio callback.
class RenderSource {
public:
    virtual ~RenderSource() = default;

    // Fills the first frames of out and returns how many it produced; fewer than out holds
    // means there is nothing more to play for now. firstFrameIndex is the output's running index
    // of out's first frame, so the source can tell later when that frame has been heard.
    virtual int render(StereoFrames out, std::int64_t firstFrameIndex)
        QUAVERO_REQUIRES(renderSide) = 0;

    // How many frames from here the source renders in one go anyway, such as its synthesizer's
    // next call (0: nothing of the kind). A render that stops for waiting changes renders pieces
    // that long, within RenderMix's bounds, rather than cut such a call in pieces that each pay
    // its fixed cost.
    virtual int framesInOneGo() const QUAVERO_REQUIRES(renderSide) { return 0; }

    // The output has played every frame below playedFrameIndex. Called after each render pass
    // and whenever the render side wakes up.
    virtual void playedUpTo(std::int64_t playedFrameIndex) QUAVERO_REQUIRES(renderSide) = 0;

    // The running index whose playing the source waits to hear of through playedUpTo (just
    // after the end of its content), so that the output wakes its render side then.
    static constexpr std::int64_t noFrameAwaited = std::numeric_limits<std::int64_t>::max();
    virtual std::int64_t awaitedFrameIndex() const QUAVERO_REQUIRES(renderSide) = 0;

    // What the source makes heard now: nothing (letting it go needs no fade), only what rings
    // after the end of its content (it rings out when let go), or its content (a cut).
    enum class Sound { none, ringing, content };
    virtual Sound sound() const QUAVERO_REQUIRES(renderSide) = 0;

    // How the output lets a source go. cut: nothing more of it is rendered. ringOut: its
    // content has ended and what still rings of it (a released note, an echo) is rendered on,
    // mixed under whatever plays next, until render gives nothing.
    enum class Release { cut, ringOut };
    // The output has let the source go (it was detached, or another source took the output).
    virtual void detachedFromOutput(Release release) QUAVERO_REQUIRES(renderSide) = 0;

    // Something the render side ran for this source threw (such as running out of memory in a
    // seek's chase): the source stops sounding, drops what it had queued and tells whoever
    // plays it. It may throw in turn; the output then gives up on telling anyone.
    virtual void renderFailed() QUAVERO_REQUIRES(renderSide) = 0;
};

} // namespace quavero::media
