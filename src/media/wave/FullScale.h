#pragma once

#include <cstddef>

namespace quavero::media {

// Brings samples within full scale, [-1, 1]: beyond it they are clamped, and a NaN (a damaged
// float file) becomes silence. Samples within it are left exactly as they are.
void clampToFullScale(float* samples, std::size_t count);

} // namespace quavero::media
