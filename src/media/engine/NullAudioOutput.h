#pragma once

#include "media/engine/ThreadedAudioOutput.h"

#include <atomic>
#include <thread>

namespace quavero::media {

// Plays into nothing, in real time: a thread takes frames from the ring at the pace of a steady
// clock, so positions and the end of playback behave exactly as with a sound device.
//
// Threads. The clock thread is the consumer (see ThreadedAudioOutput); the thread that made the
// output stops it through quit_ and joins it.
class NullAudioOutput : public ThreadedAudioOutput {
public:
    explicit NullAudioOutput(int sampleRate = 44100);
    ~NullAudioOutput() override;

private:
    void clockLoop();

    std::atomic<bool> quit_{false};
    std::thread clockThread_;
};

} // namespace quavero::media
