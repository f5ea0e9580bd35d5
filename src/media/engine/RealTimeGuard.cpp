/*
 * Holds the per-thread flag behind the real-time section checks.
 */
#include "media/engine/RealTimeGuard.h"

namespace quavero::media {

bool& RealTimeGuard::active() {
    thread_local bool flag = false;
    return flag;
}

} // namespace quavero::media
