// Where a rewrite of what the sound server holds starts, from the server's report of its timing:
// at the first frame it has not taken where the write reaches it before it reads on, else after
// waiting for that read.
#include "media/engine/RewriteStart.h"

#include <array>
#include <gtest/gtest.h>

using quavero::media::chooseRewriteStart;
using quavero::media::rewriteMarginMicros;
using quavero::media::RewriteStart;
using quavero::media::ServerReport;

namespace {

constexpr int rate = 48000;
// The frame given as the server's read position in each report below; at 48000 frames a second it
// lies two seconds in.
constexpr std::int64_t read = 96000;

// An expected answer that names a frame to write at and asks for no wait.
RewriteStart at(std::int64_t frame, std::int64_t holdsMicros = 0) {
    return {frame, 0, holdsMicros};
}
// An expected answer that asks for a wait and names no frame.
RewriteStart waitFor(std::int64_t micros) {
    return {std::nullopt, micros, 0};
}

// The expected values fix the arithmetic. With a margin of 1000, a read 1700 away leaves 700 to
// hold for, and one 400 away asks for a wait of 500, which ends 100 beyond it. In the last case
// 1000 has been waited, more than the longest wait of 900, so a frame is named although the margin
// does not fit: 96000 + 4500 * 48000 / 1000000 = 96216.
TEST(RewriteStartTest, StartsAtTheServersReadPositionOnlyWhereTheWriteArrivesBeforeItsNextRead) {
    struct Case {
        const char* what;
        ServerReport report;
        std::int64_t margin;
        std::int64_t waited;
        std::int64_t longestWait;
        RewriteStart expected;
    };
    // clang-format off
    const Case cases[] = {
        {"a stream that does not play is read from where it stands",
         {read, 0, 2000, false}, 1000, 0, 3000, at(read)},
        {"time enough before the read: there, and it holds for what is left",
         {read, 1700, 2000, true}, 1000, 0, 3000, at(read, 700)},
        {"just the margin left: there, for this write alone",
         {read, 1000, 2000, true}, 1000, 0, 3000, at(read)},
        {"the read comes sooner: waited for, a little beyond it",
         {read, 400, 2000, true}, 1000, 0, 3000, waitFor(500)},
        {"a read that is overdue is waited for briefly",
         {read, -300, 2000, true}, 1000, 0, 3000, waitFor(100)},
        {"the read came late: waited for again",
         {read, -200, 2000, true}, 1000, 500, 900, waitFor(100)},
        {"reads shorter than the margin: as far beyond as the server reads meanwhile",
         {read, 1500, 2000, true}, 4000, 1000, 900, at(read + 4500 * rate / 1000000)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RewriteStart start = chooseRewriteStart(
            c.report,
            {.marginMicros = c.margin, .waitedMicros = c.waited, .longestMicros = c.longestWait},
            rate);
        // The frame is optional, so this also checks that an answer asking for a wait names none.
        EXPECT_EQ(start.frame, c.expected.frame);
        EXPECT_EQ(start.waitMicros, c.expected.waitMicros);
        EXPECT_EQ(start.holdsMicros, c.expected.holdsMicros);
    }
}

// The slowest of the four answers counts, not their average. Twice 200 is 400, below the late
// margin, so 1000 stands; twice 900 is 1800 and wins over 1000 but not over 8000. Zeros leave the
// late margin as it is.
TEST(RewriteStartTest, TheMarginIsTheLateMarginOrTwiceTheSlowestRecentAnswer) {
    struct Case {
        const char* what;
        std::int64_t lateMargin;
        std::array<std::int64_t, 4> transports;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"quick answers", 1000, {120, 200, 90, 150}, 1000},
        {"one slow answer among quick ones", 1000, {120, 900, 90, 150}, 1800},
        {"after late rewrites", 8000, {120, 900, 90, 150}, 8000},
        {"no answer yet", 1000, {0, 0, 0, 0}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rewriteMarginMicros(c.lateMargin, c.transports), c.expected);
    }
}

} // namespace
