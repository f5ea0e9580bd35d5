#pragma once

#include "media/engine/RenderSide.h"
#include "media/engine/StereoFrames.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quavero::media {

class RenderSource;

// What the render side of an output renders: the attached source; the sources let go after
// their end, whose tails ring on under it; and the fade that ends a cut. It keeps the frames it
// rendered last, so that an output whose device still holds frames nobody has heard can hand
// them over again: faded out at a cut, or mixed under a source that starts at once.
//
// Frames carry a running index (the output's frame index). The device plays them in that order,
// except where the output splices: it plays up to an index X and continues with whatever comes
// next (at nextFrameIndex()), skipping what lay in between.
//
// Threads. Render side only (the output's render thread, or the thread that drives a manual
// clock); the output that owns it guards it as such.
class RenderMix {
public:
    struct Sizes {
        int sampleRate;
        // How many of the last rendered frames are kept: at least what the device may hold
        // unheard (none where it holds nothing).
        int historyFrames;
    };
    explicit RenderMix(Sizes sizes);
    ~RenderMix();
    RenderMix(const RenderMix&) = delete;
    RenderMix& operator=(const RenderMix&) = delete;

    // The length of the fade that ends every cut: a few milliseconds, short enough to count as
    // at once, long enough that no cut clicks.
    static constexpr int fadeMilliseconds = 3;
    static int fadeFramesAt(int sampleRate) {
        return std::max(1, sampleRate * fadeMilliseconds / 1000);
    }
    int fadeFrames() const { return fadeFrames_; }

    // The index the next rendered frame gets.
    std::int64_t nextFrameIndex() const { return nextIndex_; }
    // The attached source (by reference: a failure boundary reads it after the work it guards).
    const std::shared_ptr<RenderSource>& attached() const { return source_; }
    bool hasTails() const { return !tails_.empty(); }

    // Takes `source` in place of the attached one (nullptr: none). The one let go rings on
    // under what follows when only its tail still sounds; while its content sounds, `cut` runs
    // first, while it is still attached; either way nothing more of its content is rendered.
    void attach(std::shared_ptr<RenderSource> source, const std::function<void()>& cut)
        QUAVERO_REQUIRES(renderSide);
    // The same for `source` alone, when it is the attached one.
    void detach(const RenderSource& source, const std::function<void()>& cut)
        QUAVERO_REQUIRES(renderSide);
    // Lets everything go at once (the output closes).
    void clear();

    // Renders into the first frames of out: what a cut left to play first, then the source
    // with the frames handed over again and the ringing tails mixed under it. Returns how many
    // frames it produced; fewer than out holds means that nothing more sounds for now.
    int render(StereoFrames out) QUAVERO_REQUIRES(renderSide);

    // The same, a piece at a time, stopping after the first piece at which `interrupted` says
    // so. An output renders large steps, so that it and its device wake rarely, and yet a change
    // that arrives meanwhile (a seek, Stop) waits for one piece only: interruptCheckFrames, or
    // as many as the source renders in one go anyway (RenderSource::framesInOneGo), up to
    // longestPieceFrames. 128 frames of a dense MIDI file cost about 0.4 ms of CPU, 512 frames
    // 1.5, a step of 2048 frames 6.
    static constexpr int interruptCheckFrames = 128;
    static constexpr int longestPieceFrames = 512;
    struct Rendered {
        int frames;
        // Stopped early: fewer frames than asked, and yet more may sound.
        bool interrupted;
    };
    Rendered render(StereoFrames out, const std::function<bool()>& interrupted)
        QUAVERO_REQUIRES(renderSide);

    // A cut. The frames from `firstReplaceable` on, which the device has not yet played, are
    // replaced with a fade of themselves (where fewer than the fade were rendered, more are
    // rendered first); whatever followed, the ringing tails included, is dropped. Returns the
    // index at which the fade will be rendered: the device plays on up to firstReplaceable and
    // continues there. Nothing happens where nothing sounds. An output that holds nothing
    // unheard (a manual clock) has the fade rendered; one whose device ran dry may choose not to.
    enum class MoreFrames { render, no };
    std::int64_t fadeOutFrom(std::int64_t firstReplaceable, MoreFrames more = MoreFrames::render)
        QUAVERO_REQUIRES(renderSide);

    // A start at once: the frames from `firstReplaceable` on, which the device has not yet
    // played (tails that ring), are handed over again, mixed under what is rendered next.
    // Returns the index the next frame gets: the device plays on up to firstReplaceable and
    // continues there.
    std::int64_t mixAgainFrom(std::int64_t firstReplaceable) QUAVERO_REQUIRES(renderSide);

    // Drops the ringing tails at once; used where the device itself fades what it holds.
    void dropTails();

    // The attached source's wishes and what it is told; see RenderSource.
    std::int64_t awaitedFrameIndex() const QUAVERO_REQUIRES(renderSide);
    void playedUpTo(std::int64_t playedFrameIndex) QUAVERO_REQUIRES(renderSide);

    // Frames rendered but to be played first, after a cut; for tests and the outputs' checks.
    int pendingFadeFrames() const;

private:
    void remember(ConstStereoFrames frames);
    // Copies the remembered frames from index `first` on into out.
    void recall(std::int64_t first, StereoFrames out) const;
    std::int64_t oldestRemembered() const;
    int renderTails(StereoFrames out, std::int64_t firstIndex) QUAVERO_REQUIRES(renderSide);

    const int fadeFrames_;
    std::shared_ptr<RenderSource> source_;
    std::vector<std::shared_ptr<RenderSource>> tails_;
    std::int64_t nextIndex_ = 0;

    std::vector<float> history_; // the last rendered frames, by index modulo its size
    std::int64_t historyFrames_;

    std::vector<float> fade_; // frames to play first (the end of a cut)
    std::size_t fadeRead_ = 0;
    std::vector<float> underlay_; // frames handed over again, mixed under the next ones
    std::size_t underlayRead_ = 0;
    std::vector<float> scratch_;
};

} // namespace quavero::media
