/*
 * Mixes one attached source with the tails of earlier ones that still ring, and numbers the frames
 * it gives out without gaps. Each rendered frame also goes into a ring of recent frames, from
 * which sound that was rendered but not yet heard can be taken back. A cut turns that sound into a
 * fade, which plays before anything else; a start at once turns it into an underlay, over which
 * the attached source is mixed. Both are used up by later calls of render, and tails wait until
 * the underlay has run out.
 */
#include "media/engine/RenderMix.h"

#include "media/engine/RenderFailureBoundary.h"
#include "media/engine/RenderSource.h"

#include <algorithm>

namespace quavero::media {

namespace {
void addInto(StereoFrames target, ConstStereoFrames frames) {
    for (std::size_t i = 0; i < frames.sampleCount(); ++i) {
        target.data()[i] += frames.data()[i];
    }
}

// Here read counts samples, not frames: of 960 stereo samples with 160 read, 400 frames are left.
int framesIn(const std::vector<float>& samples, std::size_t read) {
    return static_cast<int>((samples.size() - read) / StereoFrames::channels);
}

// The view points into the vector, so it must be used before the vector is cleared or moved from.
ConstStereoFrames unread(const std::vector<float>& samples, std::size_t read) {
    return {samples.data() + read, framesIn(samples, read)};
}
} // namespace

RenderMix::RenderMix(Sizes sizes)
    : fadeFrames_(fadeFramesAt(sizes.sampleRate)),
      historyFrames_(std::max(sizes.historyFrames, 2 * fadeFrames_)) {
    history_.resize(static_cast<std::size_t>(historyFrames_) * StereoFrames::channels);
}

RenderMix::~RenderMix() = default;

void RenderMix::attach(std::shared_ptr<RenderSource> source, const std::function<void()>& cut) {
    if (source_ == source) {
        return;
    }
    if (source_) {
        detach(*source_, cut);
    }
    source_ = std::move(source);
}

// Does nothing for a source that is not the attached one. What the source reports about its sound
// decides between ringing on as a tail, a cut with a fade, and a plain release.
void RenderMix::detach(const RenderSource& source, const std::function<void()>& cut) {
    if (source_.get() != &source) {
        return;
    }
    const RenderSource::Sound sound = source_->sound();
    if (sound == RenderSource::Sound::ringing) {
        // source_ is empty before the callback runs, and the local pointer keeps the source alive.
        // Even if the callback throws, the source still joins the tails.
        std::shared_ptr<RenderSource> ringing = std::move(source_);
        runWithinRenderBoundary(ringing, [&]() QUAVERO_REQUIRES(renderSide) {
            ringing->detachedFromOutput(RenderSource::Release::ringOut);
        });
        tails_.push_back(std::move(ringing));
        return;
    }
    // The fade is made of the source's own frames, so it happens while the source is attached.
    // A silent source is let go as it is: a fade would end what rings from others.
    if (sound == RenderSource::Sound::content) {
        cut();
    }
    std::shared_ptr<RenderSource> previous = std::move(source_);
    // What the old source does about it is its own affair, not the next one's.
    runWithinRenderBoundary(previous, [&]() QUAVERO_REQUIRES(renderSide) {
        previous->detachedFromOutput(RenderSource::Release::cut);
    });
}

// Lets everything go without a fade and without telling the source. The history and nextIndex_
// stay, so frame numbers go on from where they were.
void RenderMix::clear() {
    source_.reset();
    tails_.clear();
    fade_.clear();
    fadeRead_ = 0;
    underlay_.clear();
    underlayRead_ = 0;
}

// Returns how many frames sound, counted from the start of out; fewer than asked means that
// nothing had more to give. Only those frames advance nextIndex_. With 100 frames asked and 30
// left of a fade, the source is asked for 70, starting at nextIndex_ + 30.
int RenderMix::render(StereoFrames out) {
    int done = 0;
    if (fadeRead_ < fade_.size()) {
        const ConstStereoFrames fade = unread(fade_, fadeRead_);
        done = std::min(out.size(), fade.size());
        copyFrames(fade.first(done), out);
        fadeRead_ += static_cast<std::size_t>(done) * StereoFrames::channels;
        if (fadeRead_ == fade_.size()) {
            fade_.clear();
            fadeRead_ = 0;
        }
    }
    int sounding = done;
    const StereoFrames rest = out.from(done);
    if (rest.size() > 0) {
        const std::int64_t index = nextIndex_ + done;
        int produced = source_ ? source_->render(rest, index) : 0;
        // What the source left unfilled must be zero, because the underlay and the tails are added
        // to it.
        rest.from(produced).silence();
        int again = 0;
        if (underlayRead_ < underlay_.size()) {
            const ConstStereoFrames underlay = unread(underlay_, underlayRead_);
            again = std::min(rest.size(), underlay.size());
            addInto(rest, underlay.first(again));
            underlayRead_ += static_cast<std::size_t>(again) * StereoFrames::channels;
            if (underlayRead_ == underlay_.size()) {
                underlay_.clear();
                underlayRead_ = 0;
            }
            produced = std::max(produced, again);
        }
        // The tails go on from where they stood only once what they rendered before is used up.
        if (underlay_.empty() && again < rest.size() && !tails_.empty()) {
            const int rung = renderTails(rest.from(again), index + again);
            produced = std::max(produced, again + rung);
        }
        sounding += produced;
    }
    // Must come before nextIndex_ moves on, since remember takes it as the index of the first
    // frame.
    remember(out.first(sounding));
    nextIndex_ += sounding;
    return sounding;
}

// Renders in pieces, asking between them whether to stop. The flag in the result is true only when
// a stop left frames unrendered; sound that ends early gives false.
RenderMix::Rendered RenderMix::render(StereoFrames out, const std::function<bool()>& interrupted) {
    int done = 0;
    while (done < out.size()) {
        const int piece = std::clamp(source_ ? source_->framesInOneGo() : 0, interruptCheckFrames,
                                     longestPieceFrames);
        const int count = std::min(out.size() - done, piece);
        const int produced = render(out.from(done).first(count));
        done += produced;
        if (produced < count) {
            return {done, false};
        }
        if (done < out.size() && interrupted()) {
            return {done, true};
        }
    }
    return {done, false};
}

int RenderMix::renderTails(StereoFrames out, std::int64_t firstIndex) {
    scratch_.resize(out.sampleCount());
    const StereoFrames scratch(scratch_.data(), out.size());
    int longest = 0;
    for (auto it = tails_.begin(); it != tails_.end();) {
        int rung = 0;
        try {
            rung = (*it)->render(scratch, firstIndex);
        } catch (...) {
            rung = 0; // a tail that fails only ends itself
        }
        addInto(out, scratch.first(rung));
        longest = std::max(longest, rung);
        // A tail that gives fewer frames than asked has rung out and is let go.
        it = rung < out.size() ? tails_.erase(it) : it + 1;
    }
    return longest;
}

// Replaces the sound from firstReplaceable on by a fade made of the same frames. They are given
// out again under new indices, beginning at the returned one.
std::int64_t RenderMix::fadeOutFrom(std::int64_t firstReplaceable, MoreFrames more) {
    const std::int64_t from = std::clamp(firstReplaceable, oldestRemembered(), nextIndex_);
    std::int64_t available = nextIndex_ - from;
    if (available < fadeFrames_ && more == MoreFrames::render) {
        // Fewer frames than the fade wait unheard: the sound goes on for the rest of it first.
        std::vector<float> extra(static_cast<std::size_t>(fadeFrames_ - available) *
                                 StereoFrames::channels);
        available += render(StereoFrames(extra.data(), static_cast<int>(fadeFrames_ - available)));
    }
    // Cleared only now, because the extra frames rendered above still needed the tails and the
    // underlay.
    tails_.clear();
    underlay_.clear();
    underlayRead_ = 0;
    const int count = static_cast<int>(std::min<std::int64_t>(available, fadeFrames_));
    std::vector<float> faded(static_cast<std::size_t>(count) * StereoFrames::channels);
    const StereoFrames fade(faded.data(), count);
    recall(from, fade);
    for (int i = 0; i < count; ++i) {
        // The gain starts at 1 and falls in equal steps: with fadeFrames_ at 4 it is 1, 0.75, 0.5,
        // 0.25.
        const float gain = static_cast<float>(fadeFrames_ - i) / static_cast<float>(fadeFrames_);
        fade.left(i) *= gain;
        fade.right(i) *= gain;
    }
    fade_ = std::move(faded);
    fadeRead_ = 0;
    return nextIndex_;
}

// Turns the unheard sound into the underlay, at full level. With nextIndex_ at 1000 and
// firstReplaceable at 700, 300 frames are recalled and will sound again from index 1000.
std::int64_t RenderMix::mixAgainFrom(std::int64_t firstReplaceable) {
    const std::int64_t from = std::clamp(firstReplaceable, oldestRemembered(), nextIndex_);
    const int count = static_cast<int>(nextIndex_ - from);
    // In the order they would have been heard: what waits in the device, then what this mix
    // still had to play first or to mix under.
    std::vector<float> again(static_cast<std::size_t>(count) * StereoFrames::channels);
    recall(from, StereoFrames(again.data(), count));
    const ConstStereoFrames fade = unread(fade_, fadeRead_);
    const ConstStereoFrames underlay = unread(underlay_, underlayRead_);
    again.insert(again.end(), fade.begin(), fade.end());
    again.insert(again.end(), underlay.begin(), underlay.end());
    fade_.clear();
    fadeRead_ = 0;
    underlay_ = std::move(again);
    underlayRead_ = 0;
    return nextIndex_;
}

// The underlay goes too, as it may hold tail sound already rendered; a waiting fade still plays.
void RenderMix::dropTails() {
    tails_.clear();
    underlay_.clear();
    underlayRead_ = 0;
}

std::int64_t RenderMix::awaitedFrameIndex() const {
    return source_ ? source_->awaitedFrameIndex() : RenderSource::noFrameAwaited;
}

// Only the attached source is told; tails are not.
void RenderMix::playedUpTo(std::int64_t playedFrameIndex) {
    if (source_) {
        source_->playedUpTo(playedFrameIndex);
    }
}

int RenderMix::pendingFadeFrames() const {
    return framesIn(fade_, fadeRead_);
}

std::int64_t RenderMix::oldestRemembered() const {
    return std::max<std::int64_t>(0, nextIndex_ - historyFrames_);
}

// Writes into a ring where index i lies in slot i % historyFrames_. With 1000 slots and nextIndex_
// at 2900, 250 frames fill slots 900 to 999, then 0 to 149.
void RenderMix::remember(ConstStereoFrames frames) {
    const StereoFrames slots(history_.data(), static_cast<int>(historyFrames_));
    for (int done = 0; done < frames.size();) {
        const int slot = static_cast<int>((nextIndex_ + done) % historyFrames_);
        const int run = std::min(frames.size() - done, slots.size() - slot);
        copyFrames(frames.from(done).first(run), slots.from(slot));
        done += run;
    }
}

// The range asked for must lie between oldestRemembered() and nextIndex_, else the slots hold
// other frames; both callers clamp their start for this.
void RenderMix::recall(std::int64_t first, StereoFrames out) const {
    const ConstStereoFrames slots(history_.data(), static_cast<int>(historyFrames_));
    for (int done = 0; done < out.size();) {
        const int slot = static_cast<int>((first + done) % historyFrames_);
        const int run = std::min(out.size() - done, slots.size() - slot);
        copyFrames(slots.from(slot).first(run), out.from(done));
        done += run;
    }
}

} // namespace quavero::media
