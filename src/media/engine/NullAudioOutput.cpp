#include "media/engine/NullAudioOutput.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace quavero::media {

NullAudioOutput::NullAudioOutput(int sampleRate) : ThreadedAudioOutput(sampleRate) {
    startRendering();
    clockThread_ = std::thread([this] { clockLoop(); });
}

NullAudioOutput::~NullAudioOutput() {
    quit_ = true;
    clockThread_.join();
    stopRendering();
}

void NullAudioOutput::clockLoop() {
    using Clock = std::chrono::steady_clock;
    constexpr int chunkFrames = 1024;
    std::vector<float> scratch(static_cast<std::size_t>(chunkFrames) * 2);
    const Clock::time_point start = Clock::now();
    std::int64_t consumedFrames = 0;
    Clock::time_point wake = start;
    while (!quit_.load()) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        const std::int64_t dueFrames = elapsed * sampleRate() / 1000000;
        while (consumedFrames < dueFrames) {
            const int count =
                static_cast<int>(std::min<std::int64_t>(dueFrames - consumedFrames, chunkFrames));
            consume(scratch.data(), count);
            consumedFrames += count;
        }
        // Sleeping to absolute times keeps the pace steady however long each pass took.
        wake += std::chrono::milliseconds(5);
        std::this_thread::sleep_until(wake);
    }
}

} // namespace quavero::media
