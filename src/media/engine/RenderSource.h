#pragma once

#include "media/engine/RenderSide.h"
#include "media/engine/StereoFrames.h"

#include <cstdint>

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

    // The output has played every frame below playedFrameIndex. Called after each render pass
    // and whenever the render side wakes up.
    virtual void playedUpTo(std::int64_t playedFrameIndex) QUAVERO_REQUIRES(renderSide) = 0;

    // Another source took the output over: this one will not be rendered any more.
    virtual void detachedFromOutput() QUAVERO_REQUIRES(renderSide) = 0;

    // Something the render side ran for this source threw (such as running out of memory in a
    // seek's chase): the source stops sounding, drops what it had queued and tells whoever
    // plays it. It may throw in turn; the output then gives up on telling anyone.
    virtual void renderFailed() QUAVERO_REQUIRES(renderSide) = 0;
};

} // namespace quavero::media
