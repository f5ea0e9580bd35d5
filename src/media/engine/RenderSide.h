#pragma once

#include "media/engine/ThreadAnnotations.h"

namespace quavero::media {

// The render side as a role in clang's thread-safety analysis. An output has one render side at
// a time: its render thread, or the thread that drives a manual clock. Fields only the render
// side touches are QUAVERO_GUARDED_BY(renderSide), functions only it calls
// QUAVERO_REQUIRES(renderSide); the analysis then rejects a use from anywhere else.
class QUAVERO_CAPABILITY("role") RenderSideRole {};
inline RenderSideRole renderSide;

// Said where the render side begins: at the top of a render thread, of a manual clock's step and
// of every change sent to the render side. It costs nothing at run time.
inline void assertOnRenderSide() QUAVERO_ASSERT_CAPABILITY(renderSide) {}

} // namespace quavero::media
