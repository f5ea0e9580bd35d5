#pragma once

#include "media/engine/FrameRing.h"
#include "media/engine/RenderSource.h"
#include "media/engine/RenderThreadOutput.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace quavero::media {

// The outputs whose device takes frames from a ring: a render thread keeps the ring filled from
// the mix and applies the UI thread's changes between blocks; a subclass supplies the device
// (a sound-device callback, or a clock thread) that calls consume(), and stops it whenever
// nothing sounds, so that an idle output wakes nobody.
//
// Threads. The render thread is this output's render side and alone touches the mix. The
// consumer only reads the ring and updates atomics; it wakes the render thread once the ring
// has drained to the point the render thread asked for (refill, the end of a source, the end
// of everything queued). The UI thread sends changes through the render thread.
class ThreadedAudioOutput : public RenderThreadOutput {
public:
    // The mix's next index: all it renders goes into the ring at once.
    std::int64_t producedFrameIndex() const override QUAVERO_REQUIRES(renderSide) {
        return ring_.writeIndex();
    }
    void fadeOutQueuedSound() override QUAVERO_REQUIRES(renderSide);
    // The ring's frames are the device's: a new source follows what is queued.
    void playNextFramesAtOnce() override QUAVERO_REQUIRES(renderSide) {}
    std::int64_t playedFrameIndex() const override { return ring_.readIndex(); }
    std::int64_t underrunCount() const override { return underruns_.load(); }

    // About 186 ms at 44.1 kHz: enough to ride over a sample load or a seek's chase on the
    // render thread. It is refilled in steps of a quarter, when half of it is left.
    static constexpr int ringFrames = 8192;
    static constexpr int renderStepFrames = 2048;

protected:
    struct Device {
        int sampleRate;
        // The most frames one consume() takes (the device's period). A cut keeps at least that
        // many frames ahead of the fade, since the device may be taking them.
        int framesPerConsume;
    };
    explicit ThreadedAudioOutput(Device device);

    // Consumer side, real-time safe: copies what the ring holds and fills the rest with silence.
    void consume(float* out, int frames);

    // Render thread: the device stops taking frames (nothing sounds), or starts again; a device
    // that cannot start says so, and the render thread tries again later.
    virtual void pauseDevice() QUAVERO_REQUIRES(renderSide) = 0;
    virtual bool resumeDevice() QUAVERO_REQUIRES(renderSide) = 0;

private:
    std::optional<std::chrono::nanoseconds> step() override QUAVERO_REQUIRES(renderSide);
    void fill() QUAVERO_REQUIRES(renderSide);

    const int consumerFrames_;
    FrameRing ring_;

    // Render side.
    std::vector<float> block_ QUAVERO_GUARDED_BY(renderSide);
    // The mix gave all that was asked of it last time.
    bool sounding_ QUAVERO_GUARDED_BY(renderSide) = false;
    bool devicePaused_ QUAVERO_GUARDED_BY(renderSide) = true;

    // The ring's read index at which the consumer wakes the render thread.
    std::atomic<std::int64_t> wakeAt_{RenderSource::noFrameAwaited};
    // Set by the render side once the source has filled the ring, cleared when it gives less
    // than a block or a cut fades the ring out: only then is a short ring in the callback an
    // underrun, not the start or the end of a Play.
    std::atomic<bool> streaming_{false};
    std::atomic<std::int64_t> underruns_{0};
};

} // namespace quavero::media
