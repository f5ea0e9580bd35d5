#pragma once

#include "media/engine/AudioOutput.h"
#include "media/engine/FrameRing.h"
#include "media/engine/Mutex.h"
#include "media/engine/RenderSide.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

namespace quavero::media {

// The part shared by the outputs that play in real time: a render thread that keeps a small
// ring filled from the attached source, and applies the UI thread's changes between blocks.
// A subclass supplies the consumer (a sound-device callback or a clock thread) that calls
// consume().
//
// Threads. The render thread is this output's render side and alone touches the source and
// the block it renders into. The consumer only reads the ring and updates atomics. The UI
// thread (any thread but the consumer, in fact) queues changes under mutex_ and may wait for
// them to be applied. The ring is shared by its two sides as FrameRing describes.
class ThreadedAudioOutput : public AudioOutput {
public:
    ~ThreadedAudioOutput() override;

    int sampleRate() const override { return sampleRate_; }
    void attach(std::shared_ptr<RenderSource> source) override;
    void detach(const RenderSource& source) override;
    void runOnRenderSide(std::function<void()> change, Wait wait) override;
    std::int64_t producedFrameIndex() const override QUAVERO_REQUIRES(renderSide) {
        return ring_.writeIndex();
    }
    void discardQueuedFrames() override QUAVERO_REQUIRES(renderSide);
    std::int64_t playedFrameIndex() const override { return ring_.readIndex(); }
    std::int64_t underrunCount() const override {
        return underruns_.load(std::memory_order_relaxed);
    }

    // About 93 ms at 44.1 kHz: enough to ride over a sample load or a seek's chase on the
    // render thread, small enough that a new Play is heard at once.
    static constexpr int ringFrames = 4096;
    static constexpr int blockFrames = 256;

protected:
    explicit ThreadedAudioOutput(int sampleRate);

    // The subclass calls these from its own constructor and destructor.
    void startRendering();
    void stopRendering();

    // Consumer side, real-time safe: copies what the ring holds and fills the rest with silence.
    void consume(float* out, int frames);

private:
    struct Change {
        std::function<void()> apply;
        std::uint64_t ticket;
    };

    void renderLoop();
    void renderAhead() QUAVERO_REQUIRES(renderSide);
    // Lets mutex_ go while each change runs.
    void applyPendingChanges() QUAVERO_REQUIRES(renderSide, mutex_);

    const int sampleRate_;
    FrameRing ring_;
    // Set by the render side once the source has filled the ring, cleared when it gives less
    // than a block or its frames are dropped: only then is a short ring in the callback an
    // underrun, not the start or the end of a Play.
    std::atomic<bool> streaming_{false};
    std::atomic<std::int64_t> underruns_{0};
    std::vector<float> block_ QUAVERO_GUARDED_BY(renderSide);
    std::shared_ptr<RenderSource> source_ QUAVERO_GUARDED_BY(renderSide);

    Mutex mutex_;
    std::condition_variable_any wakeRenderer_;
    std::condition_variable_any changeApplied_;
    std::deque<Change> changes_ QUAVERO_GUARDED_BY(mutex_);
    std::uint64_t nextTicket_ QUAVERO_GUARDED_BY(mutex_) = 1;
    std::uint64_t appliedTicket_ QUAVERO_GUARDED_BY(mutex_) = 0;
    bool quit_ QUAVERO_GUARDED_BY(mutex_) = false;
    std::thread renderThread_; // started and joined by the subclass's constructor and destructor
};

} // namespace quavero::media
