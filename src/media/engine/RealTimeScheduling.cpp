/*
 * Moves the calling thread to the lowest SCHED_FIFO priority.
 */
#include "media/engine/RealTimeScheduling.h"

#include <pthread.h>
#include <sched.h>

namespace quavero::media {

void askForRealTimeScheduling() noexcept {
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_min(SCHED_FIFO);
    // The result is dropped: a refusal leaves the scheduling as it was.
    pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &parameters);
}

} // namespace quavero::media
