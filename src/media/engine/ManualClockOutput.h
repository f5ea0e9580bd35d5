#pragma once

#include "media/engine/AudioOutput.h"
#include "media/engine/RenderMix.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quavero::media {

// The test seam: an output on which nothing runs by itself. Changes are applied at once on the
// calling thread, and advanceFrames renders and "plays" frames synchronously, so a test decides
// exactly how much time passes and can look at every sample that was played. Nothing is ever
// queued: a cut's fade is rendered at the cut and played by the next advance.
//
// Threads. The one thread that uses it (the test's) is its render side as well as its UI side.
class ManualClockOutput : public AudioOutput {
public:
    enum class Capture { off, on };

    explicit ManualClockOutput(int sampleRate = 44100, Capture capture = Capture::off);

    int sampleRate() const override { return sampleRate_; }
    void attach(std::shared_ptr<RenderSource> source) override;
    void detach(const RenderSource& source) override;
    void runOnRenderSide(std::function<void()> change, Wait wait) override;
    std::int64_t producedFrameIndex() const override QUAVERO_REQUIRES(renderSide) {
        return mix_.nextFrameIndex();
    }
    void fadeOutQueuedSound() override QUAVERO_REQUIRES(renderSide);
    void playNextFramesAtOnce() override QUAVERO_REQUIRES(renderSide);
    std::int64_t playedFrameIndex() const override;
    // None: every frame is rendered as it is played.
    std::int64_t underrunCount() const override { return 0; }
    // Nothing passes by itself here: the test advances the clock.
    void waitUntilQuiet(std::chrono::milliseconds) override {}

    // Renders and plays that many frames (silence where nothing sounds).
    void advanceFrames(std::int64_t frames);
    // The same in milliseconds; fractions of a frame are carried to the next call, so many
    // short advances add up to exactly the same time as one long one.
    void advanceMilliseconds(std::int64_t milliseconds);

    void setCapture(Capture capture) { capture_ = capture; }
    // The interleaved stereo samples played since the last call (only while capturing).
    std::vector<float> takeCapturedSamples();

    // Whether sources let go still ring.
    bool ringing() const;

private:
    int sampleRate_;
    Capture capture_;
    std::int64_t millisecondRemainder_ = 0; // in thousandths of a frame
    RenderMix mix_ QUAVERO_GUARDED_BY(renderSide);
    std::vector<float> block_ QUAVERO_GUARDED_BY(renderSide);
    std::vector<float> captured_;
};

} // namespace quavero::media
