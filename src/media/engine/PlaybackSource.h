#pragma once

#include "media/engine/Mutex.h"
#include "media/engine/RenderSide.h"
#include "media/engine/RenderSource.h"

#include <cstdint>
#include <functional>

namespace quavero::media {

class AudioOutput;

// How a Play ended by itself: at the end, taken over by another source on the output, or stopped
// by a failure on the render side.
enum class PlaybackOutcome { reachedEnd, outputTakenOver, failed };
enum class AutoRewindMode { off, on };
// Whether a seek reached its target; a source that cannot move (a file that could not be
// reopened) says so, and stands where it could.
enum class SeekResult { reached, failed };

// How the render side tells the UI side that a Play ended by itself. Called on the render side;
// the receiver posts it on to the UI thread.
using PlaybackEndHandler = std::function<void(std::uint64_t playId, PlaybackOutcome outcome)>;

// The render side of an open file: what it plays, where it stands, and the bookkeeping that maps
// the output's played frames back to a position in the file. Positions are in frames at the
// output's rate.
//
// Threads. The start, stop and seek members and everything a subclass does run on the render
// side (the device sends them through AudioOutput::runOnRenderSide), which alone owns the
// content and its render position. The UI thread marks requests and asks where the listener
// is; what both sides see lies under mutex_. The end handler is set before the source is
// attached and called on the render side only.
class PlaybackSource : public RenderSource {
public:
    // How sound picked up inside the content starts: fading in (a wave taken up mid-waveform
    // would click), or as it is (the content starts from silence there, as a synthesizer does
    // after a move: what it strikes keeps its own attack).
    enum class Resumption { fadesIn, fromSilence };

    PlaybackSource(AudioOutput& output, std::int64_t lengthFrames,
                   Resumption resumption = Resumption::fadesIn);
    ~PlaybackSource() override;

    std::int64_t lengthFrames() const { return lengthFrames_; }
    void setEndHandler(PlaybackEndHandler handler) { endHandler_ = std::move(handler); }

    // UI side, before the play request is sent: from now on the device counts as playing.
    void markPlayRequested(std::uint64_t playId);
    // UI side: the device counts as stopped at once, whatever the render side still does.
    void markStopRequested();

    // Render side, once the source is attached: the device sends it without waiting, so that
    // slow preparations (a synthesizer's reset, loading instruments) happen while the user has
    // not pressed Play yet, and never in Open.
    virtual void prepareAhead() QUAVERO_REQUIRES(renderSide) {}

    // Render side. A play while playing only takes over the new id and goes on seamlessly.
    void startPlaying(std::uint64_t playId, AutoRewindMode autoRewind) QUAVERO_REQUIRES(renderSide);
    // Render side: stands where the listener is, and cuts the sound with a short fade.
    void stopPlaying() QUAVERO_REQUIRES(renderSide);
    // Render side: stops, and stands at frame (clamped to 0..length).
    SeekResult seekTo(std::int64_t frame) QUAVERO_REQUIRES(renderSide);

    // Any thread.
    bool isPlaying() const;
    std::int64_t heardPosition() const;

    // RenderSource
    int render(StereoFrames out, std::int64_t firstFrameIndex) override
        QUAVERO_REQUIRES(renderSide);
    void playedUpTo(std::int64_t playedFrameIndex) override QUAVERO_REQUIRES(renderSide);
    std::int64_t awaitedFrameIndex() const override QUAVERO_REQUIRES(renderSide);
    Sound sound() const override QUAVERO_REQUIRES(renderSide);
    void detachedFromOutput(Release release) override QUAVERO_REQUIRES(renderSide);
    void renderFailed() override QUAVERO_REQUIRES(renderSide);

    // What rings after the end of the content is rendered for at most this long; its last part
    // fades out, and it ends early once it has fallen below about -60 dBFS.
    static constexpr int maximumTailMilliseconds = 2000;
    static constexpr int tailFadeMilliseconds = 500;
    static constexpr float silentTailPeak = 0.001f;

protected:
    // Renders exactly `frames` frames of the content from renderPosition() on.
    virtual void renderContent(float* out, int frames) QUAVERO_REQUIRES(renderSide) = 0;
    // Renders what still sounds after the end (a synthesizer's release); returns the frames
    // produced, 0 when there is nothing more. The default has no tail. It may go on after the
    // source was let go, under another source, until it gives nothing or its time is up.
    virtual int renderTail(float* out, int frames) QUAVERO_REQUIRES(renderSide);
    // Moves the content to frame (the next renderContent starts there), leaving no sound.
    virtual SeekResult moveContentTo(std::int64_t frame) QUAVERO_REQUIRES(renderSide) = 0;
    // Silences at once whatever sounds.
    virtual void cutSound() QUAVERO_REQUIRES(renderSide) = 0;

    std::int64_t renderPosition() const QUAVERO_REQUIRES(renderSide) { return renderPosition_; }
    AudioOutput& output() const { return output_; }

private:
    std::int64_t heardPositionLocked() const QUAVERO_REQUIRES(mutex_);
    void stopLocked() QUAVERO_REQUIRES(renderSide, mutex_);
    void fadeIn(StereoFrames frames) QUAVERO_REQUIRES(renderSide);
    int renderBoundedTail(StereoFrames out) QUAVERO_REQUIRES(renderSide);

    AudioOutput& output_;
    const std::int64_t lengthFrames_;
    PlaybackEndHandler endHandler_;

    // The render side's own.
    // Next frame of the content to render.
    std::int64_t renderPosition_ QUAVERO_GUARDED_BY(renderSide) = 0;
    bool renderedToEnd_ QUAVERO_GUARDED_BY(renderSide) = false;
    // Another source took the output: nothing of this is rendered.
    bool detached_ QUAVERO_GUARDED_BY(renderSide) = false;
    bool tailDone_ QUAVERO_GUARDED_BY(renderSide) = true;
    // Frames rung since the end of the content.
    std::int64_t tailFrames_ QUAVERO_GUARDED_BY(renderSide) = 0;
    // A cut is rendering the frames its fade is made of: the content goes on though stopped.
    bool fadingOut_ QUAVERO_GUARDED_BY(renderSide) = false;
    // The fade that starts sound picked up inside the content, and the frames of it to come.
    const int fadeInFrames_; // 0 for content that starts from silence
    int fadeInLeft_ QUAVERO_GUARDED_BY(renderSide) = 0;
    // The sound was cut: the next start sets the content up anew.
    bool contentNeedsMove_ QUAVERO_GUARDED_BY(renderSide) = false;
    // Output index just after the last frame of the content.
    std::int64_t endFrameIndex_ QUAVERO_GUARDED_BY(renderSide) = 0;
    // The play whose start is running, so that a failure names it.
    std::uint64_t startingPlayId_ QUAVERO_GUARDED_BY(renderSide) = 0;

    // Shared between the UI and the render side.
    mutable Mutex mutex_;
    // 0 when the UI side counts the device as stopped.
    std::uint64_t requestedPlayId_ QUAVERO_GUARDED_BY(mutex_) = 0;
    // The play being rendered; 0 when none.
    std::uint64_t renderPlayId_ QUAVERO_GUARDED_BY(mutex_) = 0;
    // Output index of the segment's first frame, and the content frame it started at.
    std::int64_t segmentStartIndex_ QUAVERO_GUARDED_BY(mutex_) = 0;
    std::int64_t segmentStartPosition_ QUAVERO_GUARDED_BY(mutex_) = 0;
    std::int64_t segmentRenderedFrames_ QUAVERO_GUARDED_BY(mutex_) = 0;
    std::int64_t stoppedPosition_ QUAVERO_GUARDED_BY(mutex_) = 0;
};

} // namespace quavero::media
