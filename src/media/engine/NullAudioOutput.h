#pragma once

#include "media/engine/ThreadedAudioOutput.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quavero::media {

// Plays into nothing, in real time: a thread takes frames from the ring at the pace of a steady
// clock, so positions and the end of playback behave exactly as with a sound device. While
// nothing sounds the clock stands still and its thread sleeps.
//
// Threads. The clock thread is the consumer (see ThreadedAudioOutput); the render thread starts
// and stops it through running_, the destroying thread ends it through quit_, both under mutex_.
class NullAudioOutput : public ThreadedAudioOutput {
public:
    explicit NullAudioOutput(int sampleRate = 44100);
    ~NullAudioOutput() override;

    // The clock takes frames every this often, in pieces of at most chunkFrames.
    static constexpr int tickMilliseconds = 5;
    static constexpr int chunkFrames = 1024;

private:
    void clockLoop();
    void pauseDevice() override;
    bool resumeDevice() override;

    std::mutex mutex_;
    std::condition_variable resumed_;
    bool running_ = false;
    std::uint64_t resumes_ = 0; // a pause and a resume between two ticks still restart the clock
    bool quit_ = false;
    std::thread clockThread_;
};

} // namespace quavero::media
