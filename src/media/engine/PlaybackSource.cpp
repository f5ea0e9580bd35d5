#include "media/engine/PlaybackSource.h"

#include "media/engine/AudioOutput.h"
#include "media/engine/RenderMix.h"

#include <algorithm>
#include <cmath>

namespace quavero::media {

PlaybackSource::PlaybackSource(AudioOutput& output, std::int64_t lengthFrames,
                               Resumption resumption)
    : output_(output), lengthFrames_(std::max<std::int64_t>(lengthFrames, 0)),
      fadeInFrames_(resumption == Resumption::fadesIn ? RenderMix::fadeFramesAt(output.sampleRate())
                                                      : 0) {}

PlaybackSource::~PlaybackSource() = default;

void PlaybackSource::markPlayRequested(std::uint64_t playId) {
    MutexLock lock(mutex_);
    requestedPlayId_ = playId;
}

void PlaybackSource::markStopRequested() {
    MutexLock lock(mutex_);
    requestedPlayId_ = 0;
}

bool PlaybackSource::isPlaying() const {
    MutexLock lock(mutex_);
    return requestedPlayId_ != 0;
}

std::int64_t PlaybackSource::heardPosition() const {
    MutexLock lock(mutex_);
    return heardPositionLocked();
}

std::int64_t PlaybackSource::heardPositionLocked() const {
    if (renderPlayId_ == 0) {
        return stoppedPosition_;
    }
    const std::int64_t played = output_.playedFrameIndex() - segmentStartIndex_;
    return segmentStartPosition_ + std::clamp<std::int64_t>(played, 0, segmentRenderedFrames_);
}

void PlaybackSource::startPlaying(std::uint64_t playId, AutoRewindMode autoRewind) {
    std::int64_t from = 0;
    if (detached_) {
        {
            MutexLock lock(mutex_);
            if (requestedPlayId_ == playId) {
                requestedPlayId_ = 0;
            }
        }
        if (endHandler_) {
            endHandler_(playId, PlaybackOutcome::outputTakenOver);
        }
        return;
    }
    {
        MutexLock lock(mutex_);
        if (renderPlayId_ != 0) {
            renderPlayId_ = playId;
            return;
        }
        from = stoppedPosition_;
    }
    if (autoRewind == AutoRewindMode::on && from >= lengthFrames_) {
        from = 0;
    }
    startingPlayId_ = playId;
    if (!tailDone_) {
        // The ring of an earlier end still sounds: it is cut, and the content set up anew.
        output_.fadeOutQueuedSound();
        tailDone_ = true;
        contentNeedsMove_ = true;
    }
    if (from != renderPosition_ || contentNeedsMove_) {
        // A source that cannot move plays on from where it stands; only a seek reports it.
        moveContentTo(from);
        renderPosition_ = from;
        contentNeedsMove_ = false;
    }
    startingPlayId_ = 0;
    renderedToEnd_ = false;
    // Sound picked up in the middle starts with a fade; a file's own start is left as it is.
    fadeInLeft_ = from > 0 ? fadeInFrames_ : 0;
    // Whatever still rings from sources let go goes on under the new sound, not before it.
    output_.playNextFramesAtOnce();
    {
        MutexLock lock(mutex_);
        renderPlayId_ = playId;
        segmentStartIndex_ = output_.producedFrameIndex();
        segmentStartPosition_ = from;
        segmentRenderedFrames_ = 0;
        stoppedPosition_ = from;
    }
    // Standing at the end already: the end is reached as soon as the output says so.
    playedUpTo(output_.playedFrameIndex());
}

void PlaybackSource::stopLocked() {
    stoppedPosition_ = heardPositionLocked();
    renderPlayId_ = 0;
}

void PlaybackSource::stopPlaying() {
    bool wasPlaying = false;
    bool wasSounding = false;
    {
        MutexLock lock(mutex_);
        wasPlaying = renderPlayId_ != 0;
        wasSounding = wasPlaying || !tailDone_;
        if (wasPlaying) {
            // Where the listener is now; the fade that follows is heard beyond it.
            stopLocked();
        }
    }
    // Every cut fades, also one that finds this source silent: what rings from sources let go
    // ends with it, since a Stop means silence.
    fadingOut_ = wasPlaying;
    output_.fadeOutQueuedSound();
    fadingOut_ = false;
    if (wasSounding) {
        cutSound();
        contentNeedsMove_ = true;
    }
    tailDone_ = true;
}

SeekResult PlaybackSource::seekTo(std::int64_t frame) {
    stopPlaying();
    frame = std::clamp<std::int64_t>(frame, 0, lengthFrames_);
    {
        MutexLock lock(mutex_);
        stoppedPosition_ = frame;
    }
    SeekResult result = SeekResult::reached;
    if (frame != renderPosition_ || contentNeedsMove_) {
        result = moveContentTo(frame);
        renderPosition_ = frame;
        contentNeedsMove_ = false;
    }
    return result;
}

int PlaybackSource::render(StereoFrames out, std::int64_t firstFrameIndex) {
    bool playing = fadingOut_;
    {
        MutexLock lock(mutex_);
        playing = playing || renderPlayId_ != 0;
    }
    int produced = 0;
    if (playing && !renderedToEnd_) {
        const int count =
            static_cast<int>(std::min<std::int64_t>(out.size(), lengthFrames_ - renderPosition_));
        if (count > 0) {
            renderContent(out.data(), count);
            fadeIn(out.first(count));
            renderPosition_ += count;
            produced = count;
        }
        {
            MutexLock lock(mutex_);
            segmentRenderedFrames_ += count;
        }
        if (renderPosition_ >= lengthFrames_) {
            renderedToEnd_ = true;
            tailDone_ = false;
            tailFrames_ = 0;
            endFrameIndex_ = firstFrameIndex + produced;
        }
    }
    // After the end, what still sounds rings on (until it is silent, a cut or a new Play).
    if (!tailDone_ && produced < out.size()) {
        produced += renderBoundedTail(out.from(produced));
    }
    return produced;
}

void PlaybackSource::fadeIn(StereoFrames frames) {
    for (int i = 0; i < frames.size() && fadeInLeft_ > 0; ++i, --fadeInLeft_) {
        const float gain =
            static_cast<float>(fadeInFrames_ - fadeInLeft_ + 1) / static_cast<float>(fadeInFrames_);
        frames.left(i) *= gain;
        frames.right(i) *= gain;
    }
}

int PlaybackSource::renderBoundedTail(StereoFrames out) {
    const std::int64_t rate = output_.sampleRate();
    const std::int64_t maximum = maximumTailMilliseconds * rate / 1000;
    const std::int64_t fadeStart = maximum - tailFadeMilliseconds * rate / 1000;
    const int asked = static_cast<int>(std::min<std::int64_t>(out.size(), maximum - tailFrames_));
    const int rung = asked > 0 ? renderTail(out.data(), asked) : 0;
    const StereoFrames tail = out.first(rung);
    float peak = 0.0f;
    for (const float sample : tail) {
        peak = std::max(peak, std::fabs(sample));
    }
    if (rung > 0 && peak < silentTailPeak) {
        // Fallen out of hearing: this piece fades to nothing and the ring ends with it.
        for (int i = 0; i < rung; ++i) {
            const float gain = static_cast<float>(rung - i) / static_cast<float>(rung + 1);
            tail.left(i) *= gain;
            tail.right(i) *= gain;
        }
        tailDone_ = true;
    } else {
        // Its time running out, what still rings fades over the last part of it.
        for (int i = 0; i < rung; ++i) {
            const std::int64_t frame = tailFrames_ + i;
            if (frame >= fadeStart) {
                const float gain = static_cast<float>(maximum - frame) /
                                   static_cast<float>(maximum - fadeStart + 1);
                tail.left(i) *= gain;
                tail.right(i) *= gain;
            }
        }
    }
    tailFrames_ += rung;
    if (rung == 0 || tailFrames_ >= maximum) {
        tailDone_ = true;
    }
    return rung;
}

void PlaybackSource::playedUpTo(std::int64_t playedFrameIndex) {
    std::uint64_t finishedPlay = 0;
    {
        MutexLock lock(mutex_);
        if (renderPlayId_ == 0) {
            return;
        }
        const bool atEnd = renderedToEnd_ || renderPosition_ >= lengthFrames_;
        const std::int64_t endIndex =
            renderedToEnd_ ? endFrameIndex_ : output_.producedFrameIndex();
        if (!atEnd || playedFrameIndex < endIndex) {
            return;
        }
        finishedPlay = renderPlayId_;
        renderPlayId_ = 0;
        stoppedPosition_ = lengthFrames_;
        if (requestedPlayId_ == finishedPlay) {
            requestedPlayId_ = 0;
        }
    }
    renderedToEnd_ = true;
    if (endHandler_) {
        endHandler_(finishedPlay, PlaybackOutcome::reachedEnd);
    }
}

std::int64_t PlaybackSource::awaitedFrameIndex() const {
    MutexLock lock(mutex_);
    if (renderPlayId_ == 0) {
        return noFrameAwaited;
    }
    if (renderedToEnd_) {
        return endFrameIndex_;
    }
    return renderPosition_ >= lengthFrames_ ? output_.producedFrameIndex() : noFrameAwaited;
}

RenderSource::Sound PlaybackSource::sound() const {
    MutexLock lock(mutex_);
    if (renderPlayId_ != 0) {
        return Sound::content;
    }
    return renderedToEnd_ && !tailDone_ ? Sound::ringing : Sound::none;
}

void PlaybackSource::detachedFromOutput(Release release) {
    detached_ = true;
    if (release == Release::ringOut) {
        return; // only the tail is rendered from now on, under whatever plays next
    }
    std::uint64_t abandonedPlay = 0;
    {
        MutexLock lock(mutex_);
        if (renderPlayId_ != 0) {
            abandonedPlay = renderPlayId_;
            stopLocked();
        }
        requestedPlayId_ = 0;
    }
    cutSound();
    contentNeedsMove_ = true;
    tailDone_ = true;
    if (abandonedPlay != 0 && endHandler_) {
        endHandler_(abandonedPlay, PlaybackOutcome::outputTakenOver);
    }
}

void PlaybackSource::renderFailed() {
    std::uint64_t failedPlay = 0;
    {
        MutexLock lock(mutex_);
        failedPlay = renderPlayId_ != 0 ? renderPlayId_ : startingPlayId_;
        if (renderPlayId_ != 0) {
            stopLocked();
        }
        if (failedPlay != 0 && requestedPlayId_ == failedPlay) {
            requestedPlayId_ = 0;
        }
    }
    startingPlayId_ = 0;
    tailDone_ = true;
    fadingOut_ = false;
    // What was queued fades out; the source itself renders nothing more (cutting its sound now
    // could fail the same way). Whatever the failure left half done (a chase, a synthesizer's
    // reset) is done anew by the next start.
    output_.fadeOutQueuedSound();
    contentNeedsMove_ = true;
    if (failedPlay != 0 && endHandler_) {
        endHandler_(failedPlay, PlaybackOutcome::failed);
    }
}

int PlaybackSource::renderTail(float*, int) {
    return 0;
}

} // namespace quavero::media
