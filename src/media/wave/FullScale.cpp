#include "media/wave/FullScale.h"

namespace quavero::media {

void clampToFullScale(float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const float sample = samples[i];
        const float clamped = sample > 1.0f ? 1.0f : (sample < -1.0f ? -1.0f : sample);
        // A NaN fails every comparison, so it reaches here unchanged, and only it is unequal
        // to itself.
        samples[i] = clamped == clamped ? clamped : 0.0f;
    }
}

} // namespace quavero::media
