#pragma once

#include "media/engine/RenderSide.h"
#include "media/engine/RenderSource.h"

#include <memory>
#include <utility>

namespace quavero::media {

// Runs work on the render side and keeps what it throws there. Nothing above could catch it: on
// a render thread an exception would end the process, and on a manual clock it would leave the
// caller in the middle of a step. The failure goes to the source attached once the work has
// stopped (`attached` is read then), which stops sounding and reports it.
template <typename Work>
void runWithinRenderBoundary(const std::shared_ptr<RenderSource>& attached, Work&& work) noexcept
    QUAVERO_REQUIRES(renderSide) {
    try {
        std::forward<Work>(work)();
    } catch (...) {
        if (attached) {
            try {
                attached->renderFailed();
            } catch (...) {
                // Not even the report could be made (no memory left for a notice); the sound has
                // stopped, which matters most.
            }
        }
    }
}

} // namespace quavero::media
