#pragma once

namespace quavero::testing {

// Linked into a test executable (as an object library, so that it is always part of it), the
// hook interposes malloc and its kin and replaces operator new. An allocation or a free made
// inside a real-time section (a RealTimeGuard is active on the thread) aborts the test with a
// message saying which one. It also injects failures:

// The next operator new on the calling thread throws std::bad_alloc. C code (FluidSynth,
// libsndfile) allocates with malloc and is left alone, so the failure lands in our own code.
void failNextAllocationOnThisThread();

} // namespace quavero::testing
