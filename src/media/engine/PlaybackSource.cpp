#include "media/engine/PlaybackSource.h"

#include "media/engine/AudioOutput.h"

#include <algorithm>

namespace quavero::media {

PlaybackSource::PlaybackSource(AudioOutput& output, std::int64_t lengthFrames)
    : output_(output), lengthFrames_(std::max<std::int64_t>(lengthFrames, 0)) {}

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
    if (from != renderPosition_ || contentNeedsMove_) {
        // A source that cannot move plays on from where it stands; only a seek reports it.
        moveContentTo(from);
        renderPosition_ = from;
        contentNeedsMove_ = false;
    }
    startingPlayId_ = 0;
    // The tail of an earlier end may still be queued; the new play starts clean.
    output_.discardQueuedFrames();
    tailDone_ = true;
    renderedToEnd_ = false;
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
    output_.discardQueuedFrames();
    bool wasSounding = false;
    {
        MutexLock lock(mutex_);
        wasSounding = renderPlayId_ != 0 || !tailDone_;
        if (renderPlayId_ != 0) {
            stopLocked();
        }
    }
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
    bool playing = false;
    {
        MutexLock lock(mutex_);
        playing = renderPlayId_ != 0;
    }
    int produced = 0;
    if (playing && !renderedToEnd_) {
        const int count =
            static_cast<int>(std::min<std::int64_t>(out.size(), lengthFrames_ - renderPosition_));
        if (count > 0) {
            renderContent(out.data(), count);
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
            endFrameIndex_ = firstFrameIndex + produced;
        }
    }
    // After the end, what still sounds rings on (until it is silent, a Stop or a new Play).
    if (!tailDone_ && produced < out.size()) {
        const StereoFrames rest = out.from(produced);
        const int tail = renderTail(rest.data(), rest.size());
        if (tail == 0) {
            tailDone_ = true;
        }
        produced += tail;
    }
    return produced;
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

void PlaybackSource::detachedFromOutput() {
    detached_ = true;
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
    output_.discardQueuedFrames();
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
    // Whatever the failure left half done (a chase, a synthesizer's reset) is done anew by the
    // next start; cutting the sound now could fail the same way.
    contentNeedsMove_ = true;
    if (failedPlay != 0 && endHandler_) {
        endHandler_(failedPlay, PlaybackOutcome::failed);
    }
}

int PlaybackSource::renderTail(float*, int) {
    return 0;
}

} // namespace quavero::media
