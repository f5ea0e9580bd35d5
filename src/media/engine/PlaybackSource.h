#pragma once

#include "media/engine/RenderSource.h"

#include <cstdint>
#include <functional>
#include <mutex>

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
// output's rate. The start*/stop*/seek* members run on the render side (the device sends them
// through AudioOutput::runOnRenderSide); the queries may be called from the UI thread.
class PlaybackSource : public RenderSource {
public:
    PlaybackSource(AudioOutput& output, std::int64_t lengthFrames);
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
    virtual void prepareAhead() {}

    // Render side. A play while playing only takes over the new id and goes on seamlessly.
    void startPlaying(std::uint64_t playId, AutoRewindMode autoRewind);
    // Render side: cuts the sound and stands where the listener is.
    void stopPlaying();
    // Render side: stops, and stands at frame (clamped to 0..length).
    SeekResult seekTo(std::int64_t frame);

    // Any thread.
    bool isPlaying() const;
    std::int64_t heardPosition() const;

    // RenderSource
    int render(float* out, int frames, std::int64_t firstFrameIndex) override;
    void playedUpTo(std::int64_t playedFrameIndex) override;
    void detachedFromOutput() override;
    void renderFailed() override;

protected:
    // Renders exactly `frames` frames of the content from renderPosition() on.
    virtual void renderContent(float* out, int frames) = 0;
    // Renders what still sounds after the end (a synthesizer's release); returns the frames
    // produced, 0 when there is nothing more. The default has no tail.
    virtual int renderTail(float* out, int frames);
    // Moves the content to frame (the next renderContent starts there), leaving no sound.
    virtual SeekResult moveContentTo(std::int64_t frame) = 0;
    // Silences at once whatever sounds.
    virtual void cutSound() = 0;

    std::int64_t renderPosition() const { return renderPosition_; }
    AudioOutput& output() const { return output_; }

private:
    std::int64_t heardPositionLocked() const;
    void stopLocked(); // render side, with mutex_ held

    AudioOutput& output_;
    const std::int64_t lengthFrames_;
    PlaybackEndHandler endHandler_;

    // Render side only.
    std::int64_t renderPosition_ = 0; // next frame of the content to render
    bool renderedToEnd_ = false;
    bool detached_ = false; // another source took the output: nothing of this is rendered
    bool tailDone_ = true;
    bool contentNeedsMove_ = false;    // the sound was cut: the next start sets the content up anew
    std::int64_t endFrameIndex_ = 0;   // output index just after the last frame of the content
    std::uint64_t startingPlayId_ = 0; // the play whose start is running, so a failure names it

    // Shared between the UI and the render side.
    mutable std::mutex mutex_;
    std::uint64_t requestedPlayId_ = 0;     // 0 when the UI side counts the device as stopped
    std::uint64_t renderPlayId_ = 0;        // the play being rendered; 0 when none
    std::int64_t segmentStartIndex_ = 0;    // output index of the segment's first frame
    std::int64_t segmentStartPosition_ = 0; // content frame the segment started at
    std::int64_t segmentRenderedFrames_ = 0;
    std::int64_t stoppedPosition_ = 0;
};

} // namespace quavero::media
