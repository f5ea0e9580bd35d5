#pragma once

#include "media/engine/RenderMix.h"
#include "media/engine/RenderThreadOutput.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct pa_threaded_mainloop pa_threaded_mainloop;
typedef struct pa_context pa_context;
typedef struct pa_stream pa_stream;
typedef struct pa_timing_info pa_timing_info;

namespace quavero::media {

// Plays through a PulseAudio server (PipeWire's pulse server included) with a stream of its own.
// The server holds a long buffer, so that it and the player wake rarely. A cut does not wait for
// that buffer to play out: what the server holds is written anew from just after what it has
// read (which its device is playing), starting with the fade and silence after it. A source that
// starts while others ring out is mixed into what the server holds in the same way. The stream
// is corked whenever nothing sounds, so that an idle player and its server cost nothing.
//
// A rewrite's first write covers everything the server holds beyond its start: a short piece
// of sound, so that it is heard soon, and silence after it, over which the pieces that follow
// in the same step are written; writes after the end of what the server holds are appended
// without a seek. Writing behind the server's read position would
// rely on the server going back (rewinding), which measured on a null sink with a short latency
// fails often enough to click; the device's own latency is small, and is what a cut costs.
//
// Threads. The render thread renders, writes to the stream and corks it. The server's requests
// for data arrive on the client library's own thread, whose callback only wakes the render
// thread; its underflow callback only counts. Stream calls run under the library's lock, which
// is never held while a source renders (a source's lock is taken before it, by position queries).
class PulseAudioOutput : public RenderThreadOutput {
public:
    // Connects to the server that the environment names (PULSE_SERVER, or the user's own);
    // nullptr and the reason in failure when none answers. No server is started for us.
    static std::shared_ptr<PulseAudioOutput> open(int sampleRate, std::string& failure);
    ~PulseAudioOutput() override;

    std::int64_t producedFrameIndex() const override QUAVERO_REQUIRES(renderSide) {
        return mix_.nextFrameIndex();
    }
    void fadeOutQueuedSound() override QUAVERO_REQUIRES(renderSide);
    void playNextFramesAtOnce() override QUAVERO_REQUIRES(renderSide);
    std::int64_t playedFrameIndex() const override;
    std::int64_t underrunCount() const override { return underruns_.load(); }
    bool lost() const override;

    // Whether the stream is corked now; for tests and diagnostics.
    bool corked() const { return corked_.load(); }
    // How often a rewrite reached the server after it had read beyond the rewrite's start, so
    // that the listener heard what was to be written over (a cut without its fade); for tests
    // and diagnostics.
    std::int64_t lateRewriteCount() const { return lateRewrites_.load(); }

    // What the server holds, and how much it asks for at a time. The server makes its own
    // latency half of what is left after two requests, 25 ms here, and that is what a cut waits
    // for where nothing else asks the server for less. Measured on a null sink, player and
    // server together while a wave plays: 300/75 ms 10.3 ms of CPU a second (with a 75 ms
    // server latency), 300/125 11.4, 400/175 8.7; mpv 17.7. 400/175 leaves the render thread
    // 200 ms to be late before anything is missed: ten minutes of MIDI and waves with every
    // other core busy (quavero_media_bench underruns) counted no underrun, against one at 300/75.
    static constexpr int bufferMilliseconds = 400;
    static constexpr int requestMilliseconds = 175;
    // How long before the server reads on a rewrite must be sent: at least this, and at least
    // twice the longest time one of the last few of the server's answers took to arrive (what
    // a write takes, under load too). A rewrite starts at the first frame the server has not
    // taken where that much time is left, else at the first one after its next read.
    static constexpr int rewriteMarginMicroseconds = 1000;
    // With real-time scheduling refused, a loaded machine can delay a rewrite longer than
    // that: each one that arrives late (a cut heard without its fade) doubles the margin, up
    // to this, so that it clicks once rather than at every cut.
    static constexpr int longestRewriteMarginMicroseconds = 16000;
    // The first write of a rewrite holds this much, or twice what the server reads at a time
    // where that is more, so that it is heard soon; what follows it is written in pieces that
    // double, each before the server has played what came before.
    static constexpr int firstRewriteMilliseconds = 10;

private:
    // A run of frames written to the stream in the order they were rendered.
    struct Segment {
        std::int64_t firstIndex;  // the mix's index of its first frame
        std::int64_t streamFrame; // where its first frame lies in the stream
        std::int64_t frames;
    };

    PulseAudioOutput(int sampleRate, pa_threaded_mainloop* mainloop, pa_context* context,
                     pa_stream* stream, std::int64_t bufferFrames);
    static void requested(pa_stream* stream, std::size_t bytes, void* self);
    static void underflowed(pa_stream* stream, void* self);
    static void timingUpdated(pa_stream* stream, int success, void* self);
    static void rewriteChecked(pa_stream* stream, int success, void* self);

    // Render side.
    std::optional<std::chrono::nanoseconds> step() override QUAVERO_REQUIRES(renderSide);
    // Renders the mix; with ForChanges::stop, a change that waits stops it early.
    enum class ForChanges { stop, goOn };
    RenderMix::Rendered renderInto(float* out, int frames, ForChanges forChanges)
        QUAVERO_REQUIRES(renderSide);
    // Writes the fade of a cut over what the server holds from the listener on.
    void applyPendingCut() QUAVERO_REQUIRES(renderSide);
    // Writes frames the mix rendered (firstIndex is the first one's index): where a rewrite
    // waits, there; right after the last write where they follow it within one step; else
    // after what was written, or where the listener is after a pause.
    enum class Follows { lastWrite, unknown };
    void deliver(const float* frames, int count, std::int64_t firstIndex,
                 Follows follows = Follows::unknown) QUAVERO_REQUIRES(renderSide);

    // With the library's lock held.
    std::int64_t heardStreamFrame() const;
    std::int64_t heardOnServer() const;
    // Whether the server went away (and the stream with it).
    bool serverLost() const;
    std::int64_t serverReadFrame() const;
    void updateTimingNow();
    // Keeps how long the server's answer took to arrive (the margin follows the longest).
    void noteTransport(const pa_timing_info& info);
    // Asks the server for its timing and waits for the answer; the frame it reads next, or -1
    // where it gave none.
    std::int64_t askServerForTiming();
    // The first stream frame a rewrite can still reach the server in time for, asking the
    // server where it is unless the answer to the last question still holds (RewriteStart).
    std::int64_t rewritePoint();
    std::int64_t indexOfStreamFrame(std::int64_t streamFrame) const;
    std::int64_t streamFrameOfIndex(std::int64_t index) const;
    void setCorked(bool corked);
    // Writes at stream frame `at`: appended where the server's data ends, else written over it,
    // what lay beyond the new frames becoming silence.
    void writeAt(std::int64_t at, const float* frames, int count);
    void remember(std::int64_t at, std::int64_t firstIndex, int count);

    const std::int64_t bufferFrames_;
    pa_threaded_mainloop* mainloop_;
    pa_context* context_;
    pa_stream* stream_;

    // Holds the most one render gives: a whole buffer and a block.
    std::vector<float> block_ QUAVERO_GUARDED_BY(renderSide);
    // Silence to write after a rewrite, as long as the server may hold.
    const std::vector<float> silence_;
    // A start at once writes over what the server holds from there on.
    std::optional<std::int64_t> rewriteAt_ QUAVERO_GUARDED_BY(renderSide);
    // A cut whose fade the next step writes.
    bool cutPending_ QUAVERO_GUARDED_BY(renderSide) = false;

    // Under the library's lock: what was written where.
    std::vector<Segment> segments_;
    std::int64_t soundEnd_ = 0;      // the stream frame after the last one the mix rendered
    std::int64_t soundEndIndex_ = 0; // the mix's index of that frame
    std::int64_t serverEnd_ = 0; // the stream frame after the last one written, silence included
    std::int64_t checkedRewriteAt_ = 0; // the start of the last rewrite
    std::int64_t lateMarginMicros_ = rewriteMarginMicroseconds;
    // How long the last answers of the server took to arrive, oldest overwritten first.
    std::array<std::int64_t, 8> transportMicros_{};
    std::size_t nextTransport_ = 0;
    // The last rewrite point found, and until when a write started there arrives in time.
    std::int64_t knownPoint_ = 0;
    std::optional<std::chrono::steady_clock::time_point> knownPointUntil_;
    // The last frame heard from the server, and when and where it went away, if it did.
    mutable std::int64_t lastHeard_ = 0;
    mutable std::int64_t heardWhenLost_ = 0;
    mutable std::optional<std::chrono::steady_clock::time_point> lostAt_;

    std::atomic<bool> corked_{true};
    std::atomic<bool> streaming_{false}; // the source fills the buffer: running dry is an underrun
    std::atomic<std::int64_t> underruns_{0};
    std::atomic<std::int64_t> lateRewrites_{0};
};

} // namespace quavero::media
