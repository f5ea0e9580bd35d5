#pragma once

#include "media/engine/AudioOutput.h"
#include "media/engine/RenderMix.h"
#include "media/engine/RenderThread.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quavero::media {

// The outputs whose render side is a thread of their own: the thread renders the mix in the
// subclass's step(), applies the changes other threads send it between steps, and sleeps while
// nothing is to be done. Sources are attached and detached as such changes; a source let go
// while it plays is cut with the subclass's fadeOutQueuedSound().
//
// Threads. The render thread is this output's render side and alone touches the mix (after it
// has ended, the thread that destroys the output). Other threads send it changes and wait for
// them, or for quiet. The device wakes it (wakeRenderThread) from its own thread.
class RenderThreadOutput : public AudioOutput {
public:
    ~RenderThreadOutput() override;

    int sampleRate() const final { return sampleRate_; }
    void attach(std::shared_ptr<RenderSource> source) override;
    void detach(const RenderSource& source) override;
    void runOnRenderSide(std::function<void()> change, Wait wait) override;
    void waitUntilQuiet(std::chrono::milliseconds bound) override;

protected:
    explicit RenderThreadOutput(RenderMix::Sizes mixSizes);

    // The most derived output starts the thread at the end of its constructor and stops it first
    // thing in its destructor: the thread runs step() and uses the subclasses' members. Once
    // stopped, the thread has applied every change queued, and the mix has let its sources go.
    void startRendering();
    void stopRendering();

    // Render thread: renders what the device needs and tells the source what was heard; returns
    // how long the thread may sleep at most (nullopt: until woken).
    virtual std::optional<std::chrono::nanoseconds> step() QUAVERO_REQUIRES(renderSide) = 0;

    // Any thread, real-time safe: the device wants the step to run.
    void wakeRenderThread() noexcept { thread_.wake(); }
    // Render thread: whether changes wait, so that a long step stops between two blocks for them.
    bool changesWaiting() const { return thread_.changesWaiting(); }
    // Render thread: whether anything still sounds (queued, ringing or being faded).
    void setQuiet(bool quiet) { thread_.setQuiet(quiet); }

    RenderMix mix_ QUAVERO_GUARDED_BY(renderSide);

private:
    const int sampleRate_;
    RenderThread thread_;
};

} // namespace quavero::media
