#include "media/engine/PulseAudioOutput.h"

#include "media/engine/RealTimeGuard.h"
#include "media/engine/RealTimeScheduling.h"
#include "media/engine/RenderFailureBoundary.h"
#include "media/engine/RenderSource.h"
#include "media/engine/RewriteStart.h"

#include <algorithm>
#include <cstdio>
#include <pulse/pulseaudio.h>
#include <thread>

namespace quavero::media {

namespace {
constexpr int frameBytes = 2 * static_cast<int>(sizeof(float));
constexpr int blockFrames = 4096;

// Holds the client library's lock for a scope.
class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) {
        pa_threaded_mainloop_lock(mainloop_);
    }
    ~MainloopLock() { pa_threaded_mainloop_unlock(mainloop_); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* mainloop_;
};

void signalMainloop(void* mainloop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}

void release(pa_threaded_mainloop* mainloop, pa_context* context, pa_stream* stream) {
    if (mainloop) {
        pa_threaded_mainloop_lock(mainloop);
    }
    if (stream) {
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    if (mainloop) {
        pa_threaded_mainloop_unlock(mainloop);
        pa_threaded_mainloop_stop(mainloop);
        pa_threaded_mainloop_free(mainloop);
    }
}

std::uint32_t bytesOf(int milliseconds, int sampleRate) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(sampleRate) * milliseconds / 1000 *
                                      frameBytes);
}

// Waits, with the lock held, until the server has answered.
void waitFor(pa_threaded_mainloop* mainloop, pa_operation* operation) {
    if (operation == nullptr) {
        return;
    }
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        pa_threaded_mainloop_wait(mainloop);
    }
    pa_operation_unref(operation);
}

void forget(pa_operation* operation) {
    if (operation != nullptr) {
        pa_operation_unref(operation);
    }
}
} // namespace

std::shared_ptr<PulseAudioOutput> PulseAudioOutput::open(int sampleRate, std::string& failure) {
    pa_threaded_mainloop* mainloop = pa_threaded_mainloop_new();
    if (mainloop == nullptr) {
        failure = "the sound server's client could not start";
        return nullptr;
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quavero");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "quavero");
    pa_context* context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop), "Quavero", properties);
    pa_proplist_free(properties);
    if (context == nullptr) {
        release(mainloop, nullptr, nullptr);
        failure = "the sound server's client could not start";
        return nullptr;
    }
    pa_context_set_state_callback(
        context, [](pa_context*, void* loop) { signalMainloop(loop); }, mainloop);
    pa_stream* stream = nullptr;
    std::int64_t bufferFrames = 0;
    {
        MainloopLock lock(mainloop);
        bool good = pa_threaded_mainloop_start(mainloop) >= 0 &&
                    pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
        if (good) {
            // The client library's thread sends what we write: a cut's rewrite must reach the
            // server within a couple of milliseconds, also under load.
            pa_threaded_mainloop_once_unlocked(
                mainloop, [](pa_threaded_mainloop*, void*) { askForRealTimeScheduling(); },
                nullptr);
        }
        while (good && pa_context_get_state(context) != PA_CONTEXT_READY) {
            good = PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
            if (good) {
                pa_threaded_mainloop_wait(mainloop);
            }
        }
        if (good) {
            const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(sampleRate),
                                        2};
            pa_channel_map map;
            pa_channel_map_init_stereo(&map);
            stream = pa_stream_new(context, "Playback", &format, &map);
            good = stream != nullptr;
        }
        if (good) {
            pa_stream_set_state_callback(
                stream, [](pa_stream*, void* loop) { signalMainloop(loop); }, mainloop);
            pa_buffer_attr attributes{};
            attributes.maxlength = static_cast<std::uint32_t>(-1);
            attributes.tlength = bytesOf(bufferMilliseconds, sampleRate);
            // Nothing waits for a full buffer: a cut's fade plays as soon as it is written.
            attributes.prebuf = 0;
            attributes.minreq = bytesOf(requestMilliseconds, sampleRate);
            attributes.fragsize = static_cast<std::uint32_t>(-1);
            // The server sets its own latency from the buffer's: left to itself a null sink
            // would hold seconds.
            const auto flags =
                static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
            good = pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr,
                                              nullptr) >= 0;
            while (good && pa_stream_get_state(stream) != PA_STREAM_READY) {
                good = PA_STREAM_IS_GOOD(pa_stream_get_state(stream));
                if (good) {
                    pa_threaded_mainloop_wait(mainloop);
                }
            }
        }
        if (good) {
            bufferFrames = pa_stream_get_buffer_attr(stream)->tlength / frameBytes;
        } else {
            failure = pa_strerror(pa_context_errno(context));
        }
    }
    if (!failure.empty()) {
        release(mainloop, context, stream);
        return nullptr;
    }
    return std::shared_ptr<PulseAudioOutput>(
        new PulseAudioOutput(sampleRate, mainloop, context, stream, bufferFrames));
}

PulseAudioOutput::PulseAudioOutput(int sampleRate, pa_threaded_mainloop* mainloop,
                                   pa_context* context, pa_stream* stream,
                                   std::int64_t bufferFrames)
    : RenderThreadOutput({.sampleRate = sampleRate,
                          // Everything the server may hold, and what is rendered on top of it.
                          .historyFrames = static_cast<int>(bufferFrames) + 2 * blockFrames}),
      bufferFrames_(bufferFrames), mainloop_(mainloop), context_(context), stream_(stream),
      block_(static_cast<std::size_t>(bufferFrames_ + blockFrames) * 2),
      silence_(static_cast<std::size_t>(bufferFrames_ + blockFrames) * 2, 0.0f) {
    {
        MainloopLock lock(mainloop_);
        pa_stream_set_write_callback(stream_, &PulseAudioOutput::requested, this);
        pa_stream_set_underflow_callback(stream_, &PulseAudioOutput::underflowed, this);
    }
    startRendering();
}

PulseAudioOutput::~PulseAudioOutput() {
    stopRendering();
    release(mainloop_, context_, stream_);
}

void PulseAudioOutput::requested(pa_stream*, std::size_t, void* self) {
    RealTimeGuard guard;
    static_cast<PulseAudioOutput*>(self)->wakeRenderThread();
}

void PulseAudioOutput::underflowed(pa_stream*, void* self) {
    RealTimeGuard guard;
    auto* output = static_cast<PulseAudioOutput*>(self);
    if (output->streaming_.load()) {
        output->underruns_.fetch_add(1);
    }
}

bool PulseAudioOutput::lost() const {
    // A server that restarts is another server: this stream never comes back.
    MainloopLock lock(mainloop_);
    return serverLost();
}

RenderMix::Rendered PulseAudioOutput::renderInto(float* out, int frames, ForChanges forChanges) {
    RenderMix::Rendered rendered{0, false};
    runWithinRenderBoundary(mix_.attached(), [&]() QUAVERO_REQUIRES(renderSide) {
        if (forChanges == ForChanges::stop) {
            rendered = mix_.render(StereoFrames(out, frames), [this] { return changesWaiting(); });
        } else {
            rendered = {mix_.render(StereoFrames(out, frames)), false};
        }
    });
    return rendered;
}

std::int64_t PulseAudioOutput::serverReadFrame() const {
    const pa_timing_info* info = pa_stream_get_timing_info(stream_);
    return info != nullptr && !info->read_index_corrupt ? info->read_index / frameBytes : 0;
}

bool PulseAudioOutput::serverLost() const {
    if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
        return false;
    }
    if (!lostAt_) {
        // Said once; from now on the clock runs on by itself, so that positions move and plays
        // end as they would have.
        std::fprintf(stderr, "quavero: звуковой сервер пропал; файл играет дальше без звука, звук "
                             "вернётся при следующем воспроизведении или открытии\n");
        heardWhenLost_ = lastHeard_;
        lostAt_ = std::chrono::steady_clock::now();
    }
    return true;
}

std::int64_t PulseAudioOutput::heardStreamFrame() const {
    if (serverLost()) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - *lostAt_);
        return heardWhenLost_ + elapsed.count() * sampleRate() / 1000000;
    }
    lastHeard_ = heardOnServer();
    return lastHeard_;
}

std::int64_t PulseAudioOutput::heardOnServer() const {
    // From the server's last report, carried on by the time since while the stream plays. (The
    // client library's own estimate goes astray after a cork.) A corked stream has been taken
    // back to the frame after the last one played.
    const pa_timing_info* info = pa_stream_get_timing_info(stream_);
    if (info == nullptr || info->read_index_corrupt) {
        return 0;
    }
    const std::int64_t read = info->read_index / frameBytes;
    if (corked_.load()) {
        return read;
    }
    std::int64_t microseconds = -static_cast<std::int64_t>(info->sink_usec);
    if (info->playing) {
        timeval now{};
        pa_gettimeofday(&now);
        microseconds += std::max<std::int64_t>(
            static_cast<std::int64_t>(pa_timeval_diff(&now, &info->timestamp)), 0);
    }
    return std::max<std::int64_t>(read + microseconds * sampleRate() / 1000000, 0);
}

void PulseAudioOutput::updateTimingNow() {
    waitFor(mainloop_,
            pa_stream_update_timing_info(
                stream_, [](pa_stream*, int, void* loop) { signalMainloop(loop); }, mainloop_));
}

void PulseAudioOutput::noteTransport(const pa_timing_info& info) {
    transportMicros_[nextTransport_] = static_cast<std::int64_t>(info.transport_usec);
    nextTransport_ = (nextTransport_ + 1) % transportMicros_.size();
}

std::int64_t PulseAudioOutput::askServerForTiming() {
    updateTimingNow();
    const pa_timing_info* info = pa_stream_get_timing_info(stream_);
    if (info == nullptr || info->read_index_corrupt) {
        return -1;
    }
    noteTransport(*info);
    return info->read_index / frameBytes;
}

std::int64_t PulseAudioOutput::rewritePoint() {
    // A question to the server costs a round trip: an answer that still holds (a seek's cut,
    // then its Play) is used again.
    if (knownPointUntil_ && std::chrono::steady_clock::now() < *knownPointUntil_) {
        return std::max(knownPoint_, heardStreamFrame());
    }
    knownPointUntil_.reset();
    std::int64_t waited = 0;
    std::optional<std::int64_t> longestWait;
    for (;;) {
        // The server may have gone meanwhile, and its timing with it.
        if (askServerForTiming() < 0) {
            return serverEnd_;
        }
        const pa_timing_info& info = *pa_stream_get_timing_info(stream_);
        timeval now{};
        pa_gettimeofday(&now);
        const std::int64_t age = std::max<std::int64_t>(
            static_cast<std::int64_t>(pa_timeval_diff(&now, &info.timestamp)), 0);
        const ServerReport report{
            .readFrame = info.read_index / frameBytes,
            .untilReadMicros = static_cast<std::int64_t>(info.sink_usec) - age,
            .readMicros = static_cast<std::int64_t>(info.configured_sink_usec),
            .playing = info.playing != 0};
        const std::int64_t margin = rewriteMarginMicros(lateMarginMicros_, transportMicros_);
        // Its next read is waited for, and a little more where it comes late; a server that
        // reads less at a time than the margin is not waited for again.
        if (!longestWait) {
            longestWait = std::max<std::int64_t>(report.untilReadMicros, 0) + 500;
        }
        const RewriteStart start = chooseRewriteStart(
            report, {.marginMicros = margin, .waitedMicros = waited, .longestMicros = *longestWait},
            sampleRate());
        if (start.frame) {
            if (start.holdsMicros > 0) {
                knownPoint_ = *start.frame;
                knownPointUntil_ =
                    std::chrono::steady_clock::now() + std::chrono::microseconds(start.holdsMicros);
            }
            return std::max(*start.frame, heardStreamFrame());
        }
        pa_threaded_mainloop_unlock(mainloop_);
        std::this_thread::sleep_for(std::chrono::microseconds(start.waitMicros));
        pa_threaded_mainloop_lock(mainloop_);
        waited += start.waitMicros;
    }
}

std::int64_t PulseAudioOutput::indexOfStreamFrame(std::int64_t streamFrame) const {
    if (segments_.empty() || streamFrame >= soundEnd_) {
        return soundEndIndex_;
    }
    const Segment* found = &segments_.front();
    for (const Segment& segment : segments_) {
        if (segment.streamFrame <= streamFrame) {
            found = &segment;
        }
    }
    return found->firstIndex +
           std::clamp<std::int64_t>(streamFrame - found->streamFrame, 0, found->frames);
}

std::int64_t PulseAudioOutput::streamFrameOfIndex(std::int64_t index) const {
    for (const Segment& segment : segments_) {
        if (index >= segment.firstIndex && index < segment.firstIndex + segment.frames) {
            return segment.streamFrame + (index - segment.firstIndex);
        }
    }
    // Not written yet: it follows on from the last frame written.
    if (segments_.empty()) {
        return soundEnd_;
    }
    const Segment& last = segments_.back();
    return last.streamFrame + last.frames +
           std::max<std::int64_t>(index - last.firstIndex - last.frames, 0);
}

std::int64_t PulseAudioOutput::playedFrameIndex() const {
    MainloopLock lock(mainloop_);
    return indexOfStreamFrame(heardStreamFrame());
}

void PulseAudioOutput::setCorked(bool corked) {
    if (corked_.load() == corked) {
        return;
    }
    corked_.store(corked);
    knownPointUntil_.reset();
    forget(pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr));
}

void PulseAudioOutput::writeAt(std::int64_t at, const float* frames, int count) {
    const std::int64_t heldUntil = serverEnd_;
    if (count > 0) {
        // Appending needs no seek; a seek would make the server drop what it read already.
        const bool follows = at == serverEnd_;
        pa_stream_write(stream_, frames, static_cast<std::size_t>(count) * frameBytes, nullptr,
                        follows ? 0 : at * frameBytes,
                        follows ? PA_SEEK_RELATIVE : PA_SEEK_ABSOLUTE);
    }
    if (heldUntil > at + count) {
        // Written over what the server held: the rest of it must not be heard any more. It
        // becomes silence in the same go, until frames that follow are appended after it.
        const std::int64_t longest = static_cast<std::int64_t>(silence_.size() / 2);
        for (std::int64_t from = at + count; from < heldUntil; from += longest) {
            const bool seeks = from == at; // nothing written before it
            pa_stream_write(
                stream_, silence_.data(),
                static_cast<std::size_t>(std::min(heldUntil - from, longest)) * frameBytes, nullptr,
                seeks ? from * frameBytes : 0, seeks ? PA_SEEK_ABSOLUTE : PA_SEEK_RELATIVE);
        }
    }
    serverEnd_ = std::max(heldUntil, at + count);
}

void PulseAudioOutput::remember(std::int64_t at, std::int64_t firstIndex, int count) {
    // Frames written over are no longer anywhere.
    std::erase_if(segments_, [&](const Segment& segment) { return segment.streamFrame >= at; });
    for (Segment& segment : segments_) {
        segment.frames = std::min(segment.frames, at - segment.streamFrame);
    }
    if (count > 0) {
        if (!segments_.empty() && segments_.back().streamFrame + segments_.back().frames == at &&
            segments_.back().firstIndex + segments_.back().frames == firstIndex) {
            segments_.back().frames += count;
        } else {
            segments_.push_back({firstIndex, at, count});
        }
    }
    soundEnd_ = at + count;
    soundEndIndex_ = firstIndex + count;
    // Only what may still be heard is kept.
    const std::int64_t heard = heardStreamFrame();
    while (segments_.size() > 1 && segments_[1].streamFrame <= heard) {
        segments_.erase(segments_.begin());
    }
}

void PulseAudioOutput::deliver(const float* frames, int count, std::int64_t firstIndex,
                               Follows follows) {
    MainloopLock lock(mainloop_);
    std::int64_t at = 0;
    bool rewrite = false;
    if (rewriteAt_) {
        at = *rewriteAt_;
        rewriteAt_.reset();
        rewrite = true;
    } else if (corked_.load()) {
        // After a pause: uncorked first, then written where the server can still take them.
        corked_.store(false);
        knownPointUntil_.reset();
        waitFor(
            mainloop_,
            pa_stream_cork(
                stream_, 0, [](pa_stream*, int, void* loop) { signalMainloop(loop); }, mainloop_));
        at = std::max(serverEnd_, rewritePoint());
    } else if (follows == Follows::lastWrite ||
               soundEnd_ - serverReadFrame() >= bufferFrames_ / 2 ||
               soundEnd_ - heardStreamFrame() >= sampleRate() / 10) {
        // Right after what this step wrote, or far beyond what the server reads in one go: on
        // from what was written, at once.
        at = soundEnd_;
    } else {
        // On from what was written, or, after the sound ran dry, where the listener is.
        at = std::max(soundEnd_, rewritePoint());
    }
    writeAt(at, frames, count);
    remember(at, firstIndex, count);
    if (rewrite) {
        // Asked after the write, answered once the server has taken it: where it had read
        // beyond the rewrite's start by then, what it played there was not rewritten.
        checkedRewriteAt_ = at;
        forget(pa_stream_update_timing_info(stream_, &PulseAudioOutput::rewriteChecked, this));
    }
}

void PulseAudioOutput::timingUpdated(pa_stream* stream, int success, void* self) {
    const pa_timing_info* info = success != 0 ? pa_stream_get_timing_info(stream) : nullptr;
    if (info != nullptr) {
        static_cast<PulseAudioOutput*>(self)->noteTransport(*info);
    }
}

void PulseAudioOutput::rewriteChecked(pa_stream* stream, int success, void* self) {
    timingUpdated(stream, success, self);
    auto* output = static_cast<PulseAudioOutput*>(self);
    if (success != 0 && output->serverReadFrame() > output->checkedRewriteAt_) {
        output->lateRewrites_.fetch_add(1);
        output->lateMarginMicros_ =
            std::min<std::int64_t>(output->lateMarginMicros_ * 2, longestRewriteMarginMicroseconds);
    }
}

std::optional<std::chrono::nanoseconds> PulseAudioOutput::step() {
    applyPendingCut();
    std::int64_t queued = 0;
    {
        MainloopLock lock(mainloop_);
        queued =
            std::max<std::int64_t>((rewriteAt_ ? *rewriteAt_ : soundEnd_) - heardStreamFrame(), 0);
        if (!corked_.load()) {
            // Keeps the estimate of the heard frame close to the server's own count.
            forget(pa_stream_update_timing_info(stream_, &PulseAudioOutput::timingUpdated, this));
        }
    }
    bool sounding = true;
    bool wrote = false;
    // After a rewrite's first piece, the longest piece that follows; 0: no bound.
    int nextPiece = 0;
    while (queued < bufferFrames_) {
        // Topping up a playing stream takes one write, since each costs the server a wake-up;
        // a start writes its first block at once, before the rest is rendered.
        const std::int64_t most =
            corked_.load() ? blockFrames : static_cast<std::int64_t>(block_.size() / 2);
        int count = static_cast<int>(std::min<std::int64_t>(bufferFrames_ - queued, most));
        if (rewriteAt_) {
            // A start at once is heard after its first piece only: a short one, with silence
            // after it (over what the server held) until the next pieces follow.
            MainloopLock lock(mainloop_);
            const pa_timing_info* info = pa_stream_get_timing_info(stream_);
            const std::int64_t reads =
                info != nullptr ? static_cast<std::int64_t>(info->configured_sink_usec) : 0;
            const std::int64_t first =
                std::max(std::int64_t{firstRewriteMilliseconds} * 1000, 2 * reads) * sampleRate() /
                1000000;
            count = static_cast<int>(
                std::min<std::int64_t>(first, static_cast<std::int64_t>(block_.size() / 2)));
            nextPiece = 2 * count;
        } else if (nextPiece > 0) {
            count = std::min(count, nextPiece);
            nextPiece *= 2;
        }
        const std::int64_t firstIndex = mix_.nextFrameIndex();
        // A change that arrives meanwhile stops the render at once: what was rendered is
        // written (a rewrite's rest becomes silence until more follows), and the change runs.
        const RenderMix::Rendered rendered = renderInto(block_.data(), count, ForChanges::stop);
        const int produced = rendered.frames;
        if (produced > 0 || rewriteAt_) {
            deliver(block_.data(), produced, firstIndex,
                    wrote ? Follows::lastWrite : Follows::unknown);
            wrote = true;
        }
        queued += produced;
        if (produced < count && !rendered.interrupted) {
            sounding = false;
            break;
        }
        if (rendered.interrupted || changesWaiting()) {
            break;
        }
    }
    streaming_.store(sounding);
    runWithinRenderBoundary(mix_.attached(), [this]() QUAVERO_REQUIRES(renderSide) {
        mix_.playedUpTo(playedFrameIndex());
    });

    std::optional<std::chrono::nanoseconds> sleep;
    bool quiet = false;
    bool lost = false;
    {
        MainloopLock lock(mainloop_);
        lost = serverLost();
        const std::int64_t heard = heardStreamFrame();
        const auto untilHeard = [&](std::int64_t streamFrame) {
            const std::int64_t frames = std::max<std::int64_t>(streamFrame - heard, 0);
            // At least a millisecond: the estimate of the heard frame may lag a little.
            return std::chrono::nanoseconds(
                std::max<std::int64_t>(frames * 1000000000 / sampleRate(), 1000000));
        };
        const std::int64_t awaited = mix_.awaitedFrameIndex();
        if (awaited != RenderSource::noFrameAwaited) {
            sleep = untilHeard(streamFrameOfIndex(awaited));
        }
        if (!sounding && !rewriteAt_) {
            if (heard >= serverEnd_) {
                setCorked(true);
                quiet = true;
            } else {
                const std::chrono::nanoseconds drained = untilHeard(serverEnd_);
                sleep = sleep ? std::min(*sleep, drained) : drained;
            }
        }
    }
    setQuiet(quiet);
    if (sounding && lost) {
        // No server asks for frames any more: the render thread keeps its own pace.
        sleep = std::chrono::milliseconds(requestMilliseconds);
    }
    return sleep;
}

void PulseAudioOutput::fadeOutQueuedSound() {
    // Nothing rendered after the cut is heard before its fade; the fade itself is written by
    // the step that follows the changes at once. Finding where the server is costs a round
    // trip, and up to a few milliseconds of waiting where it is about to read on (see
    // rewritePoint): the seek or Stop that cuts does not wait for that.
    streaming_.store(false);
    rewriteAt_.reset();
    cutPending_ = true;
}

void PulseAudioOutput::applyPendingCut() {
    if (!cutPending_) {
        return;
    }
    cutPending_ = false;
    std::int64_t from = mix_.nextFrameIndex();
    std::optional<std::int64_t> start;
    {
        MainloopLock lock(mainloop_);
        if (!corked_.load()) {
            const std::int64_t earliest = rewritePoint();
            if (earliest < serverEnd_) {
                start = earliest;
                from = indexOfStreamFrame(earliest);
            }
        }
    }
    // Only what was written fades: frames nobody was to hear yet are not made up for it.
    mix_.fadeOutFrom(from, RenderMix::MoreFrames::no);
    const int fade = std::min(mix_.pendingFadeFrames(), static_cast<int>(block_.size() / 2));
    if (fade == 0 && !start) {
        return; // nothing sounds, nothing is held
    }
    const std::int64_t firstIndex = mix_.nextFrameIndex();
    // The fade is written whole, in one go with the silence after it.
    const int produced = renderInto(block_.data(), fade, ForChanges::goOn).frames;
    // Written over what the server holds from the listener on: the fade, then silence.
    rewriteAt_ = start;
    deliver(block_.data(), produced, firstIndex);
}

void PulseAudioOutput::playNextFramesAtOnce() {
    applyPendingCut();
    std::int64_t from = 0;
    {
        MainloopLock lock(mainloop_);
        if (corked_.load()) {
            return; // nothing is held: the next frames play at once anyway
        }
        const std::int64_t start = rewritePoint();
        if (start >= serverEnd_) {
            return;
        }
        rewriteAt_ = start;
        from = indexOfStreamFrame(start);
    }
    mix_.mixAgainFrom(from);
}

} // namespace quavero::media
