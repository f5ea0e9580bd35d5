#pragma once

namespace quavero::media {

// Asks, for the calling thread, for the lowest real-time priority (SCHED_FIFO). Under load the
// normal scheduler often lets other processes run for a millisecond or more before a woken
// thread; a seek or a Stop waits for the render thread, and a cut written anew to the sound
// server must reach it before the server reads on. The lowest priority: the sound server's own
// threads (PulseAudio asks for 5) must never wait for ours. Refused (a user without a real-time
// limit), the thread keeps normal scheduling; nothing depends on it. Processes started from the
// thread get normal scheduling.
void askForRealTimeScheduling() noexcept;

} // namespace quavero::media
