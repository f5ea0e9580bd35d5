#include "media/engine/RewriteStart.h"

#include <algorithm>

namespace quavero::media {

namespace {
// Woken this long after the read it waits for, so that the server's answer tells of it.
constexpr std::int64_t afterReadMicros = 100;
} // namespace

RewriteStart chooseRewriteStart(const ServerReport& report, const RewriteWait& wait,
                                int sampleRate) {
    const std::int64_t marginMicros = wait.marginMicros;
    if (!report.playing) {
        return {report.readFrame, 0, 0}; // nothing is read until it plays
    }
    if (report.untilReadMicros >= marginMicros) {
        return {report.readFrame, 0, report.untilReadMicros - marginMicros};
    }
    if (wait.waitedMicros > wait.longestMicros) {
        // By the time the frames arrive it has read on, each read taking at most readMicros.
        const std::int64_t beyond = marginMicros - report.untilReadMicros + report.readMicros;
        return {report.readFrame + beyond * sampleRate / 1000000, 0, 0};
    }
    return {std::nullopt, std::max<std::int64_t>(report.untilReadMicros, 0) + afterReadMicros, 0};
}

std::int64_t rewriteMarginMicros(std::int64_t lateMarginMicros,
                                 std::span<const std::int64_t> transportMicros) {
    std::int64_t longest = 0;
    for (const std::int64_t transport : transportMicros) {
        longest = std::max(longest, transport);
    }
    return std::max(lateMarginMicros, 2 * longest);
}

} // namespace quavero::media
