#include "media/engine/OpenFailure.h"

namespace quavero::media {

namespace {
std::string describe(OpenFailure::Reason reason, const std::string& detail) {
    // For logs and tests only; the user reads the device's own wording.
    std::string text =
        "cannot open the file (reason " + std::to_string(static_cast<int>(reason)) + ")";
    if (!detail.empty()) {
        text += ": " + detail;
    }
    return text;
}
} // namespace

OpenFailure::OpenFailure(Reason reason, std::string detail, std::int64_t amount)
    : EQuaveroError(describe(reason, detail)), reason_(reason), detail_(std::move(detail)),
      amount_(amount) {}

} // namespace quavero::media
