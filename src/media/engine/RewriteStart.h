#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace quavero::media {

// Where a rewrite of what a sound server holds can start, from the server's own report of its
// timing. The server keeps nothing it has read, so new frames go from the first one it has not
// taken; they are heard there if they reach it before it reads on, which it does when what it
// read last is about to be played (its sink latency has run out). Where that is too soon, the
// writer waits for that read and asks again; where it is too soon even then, the frames go as
// far beyond as the server can read before they arrive.
struct ServerReport {
    std::int64_t readFrame;       // the first frame the server has not taken
    std::int64_t untilReadMicros; // its sink latency less the report's age (may be below 0)
    std::int64_t readMicros;      // the most it reads at a time (its configured sink latency)
    bool playing;
};

struct RewriteStart {
    // The frame to start at; nullopt: wait for waitMicros and ask the server again.
    std::optional<std::int64_t> frame;
    std::int64_t waitMicros = 0;
    // How long a write started at frame still reaches the server in time (0: no longer than
    // this one write).
    std::int64_t holdsMicros = 0;
};

struct RewriteWait {
    std::int64_t marginMicros;  // how long before the server reads on a write must be sent
    std::int64_t waitedMicros;  // how long this rewrite has waited so far
    std::int64_t longestMicros; // beyond this (about one read of the server's), no more waits
};

RewriteStart chooseRewriteStart(const ServerReport& report, const RewriteWait& wait,
                                int sampleRate);

// The margin: lateMarginMicros (which grows with every rewrite that arrived late), and at least
// twice the longest time one of the server's recent answers took to arrive, which is about what
// a write takes, also on a loaded machine.
std::int64_t rewriteMarginMicros(std::int64_t lateMarginMicros,
                                 std::span<const std::int64_t> transportMicros);

} // namespace quavero::media
