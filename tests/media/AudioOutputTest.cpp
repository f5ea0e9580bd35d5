#include "media/engine/ManualClockOutput.h"
#include "media/engine/NullAudioOutput.h"
#include "media/engine/PlaybackDevice.h"
#include "media/engine/PlaybackSource.h"
#include "media/engine/RenderMix.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

using namespace quavero::media;
using namespace std::chrono_literals;

namespace {

constexpr int rate = 44100;

// A steady tone whose render side fails or stalls where the test says.
class TroubledSource : public PlaybackSource {
public:
    enum class Trouble { none, renderThrows, moveThrows, renderStalls };

    TroubledSource(AudioOutput& output, std::int64_t lengthFrames)
        : PlaybackSource(output, lengthFrames) {}

    std::atomic<Trouble> trouble{Trouble::none};
    std::atomic<bool> stalled{false}; // the render side waits inside renderContent
    std::atomic<bool> releaseStall{false};
    std::atomic<std::int64_t> renderedFrames{0};
    std::atomic<std::int64_t> renderedBeforeStall{0};
    // How many frames it says it renders in one go, and the most it was asked for at a time.
    std::atomic<int> oneGo{0};
    std::atomic<int> largestRender{0};

    int framesInOneGo() const override { return oneGo; }

protected:
    void renderContent(float* out, int frames) override {
        if (trouble == Trouble::renderThrows) {
            throw std::bad_alloc();
        }
        if (trouble == Trouble::renderStalls) {
            trouble = Trouble::none;
            renderedBeforeStall = renderedFrames.load();
            stalled = true;
            while (!releaseStall) {
                std::this_thread::sleep_for(1ms);
            }
            stalled = false;
        }
        std::fill(out, out + frames * 2, 0.25f);
        renderedFrames += frames;
        largestRender = std::max(largestRender.load(), frames);
    }
    SeekResult moveContentTo(std::int64_t) override {
        if (trouble == Trouble::moveThrows) {
            throw std::bad_alloc();
        }
        return SeekResult::reached;
    }
    void cutSound() override {}
};

// The ends of the plays, as the render side reports them.
class Outcomes {
public:
    PlaybackEndHandler handler() {
        return [this](std::uint64_t playId, PlaybackOutcome outcome) {
            std::lock_guard lock(mutex_);
            seen_.emplace_back(playId, outcome);
        };
    }
    std::vector<std::pair<std::uint64_t, PlaybackOutcome>> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::uint64_t, PlaybackOutcome>> seen_;
};

using Outcome = std::pair<std::uint64_t, PlaybackOutcome>;

// The same checks on both kinds of render side: the test's own thread and a render thread.
struct OutputUnderTest {
    const char* name;
    std::function<std::shared_ptr<AudioOutput>()> make;
    // Lets about that much time pass on the output.
    std::function<void(AudioOutput&, std::chrono::milliseconds)> pass;
};

// Lets time pass on the output until `count` outcomes have arrived, and returns them. The bound
// (20 s) only keeps a broken build from hanging.
std::vector<std::pair<std::uint64_t, PlaybackOutcome>>
passUntil(const OutputUnderTest& kind, AudioOutput& output, Outcomes& outcomes, std::size_t count) {
    for (int step = 0; step < 2000 && outcomes.seen().size() < count; ++step) {
        kind.pass(output, 10ms);
    }
    return outcomes.seen();
}

const std::vector<OutputUnderTest>& outputsUnderTest() {
    static const std::vector<OutputUnderTest> outputs = {
        {"manual clock", [] { return std::make_shared<ManualClockOutput>(rate); },
         [](AudioOutput& output, std::chrono::milliseconds time) {
             static_cast<ManualClockOutput&>(output).advanceMilliseconds(time.count());
         }},
        {"render thread", [] { return std::make_shared<NullAudioOutput>(rate); },
         [](AudioOutput&, std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }},
    };
    return outputs;
}

TEST(AudioOutputTest, AFailureWhileRenderingStopsThePlayAndReportsIt) {
    for (const OutputUnderTest& kind : outputsUnderTest()) {
        std::shared_ptr<AudioOutput> output = kind.make();
        auto source = std::make_shared<TroubledSource>(*output, rate);
        Outcomes outcomes;
        source->setEndHandler(outcomes.handler());
        PlaybackDevice device(output, source);
        device.play(1, AutoRewindMode::on);
        kind.pass(*output, 100ms);
        source->trouble = TroubledSource::Trouble::renderThrows;
        EXPECT_EQ(passUntil(kind, *output, outcomes, 1),
                  (std::vector<Outcome>{{1, PlaybackOutcome::failed}}))
            << kind.name;
        EXPECT_FALSE(device.isPlaying()) << kind.name;
        const std::int64_t stoppedAt = device.positionFrames();
        kind.pass(*output, 100ms);
        EXPECT_EQ(device.positionFrames(), stoppedAt) << kind.name << ": it went on playing";

        // The output and the source both go on working.
        source->trouble = TroubledSource::Trouble::none;
        device.play(2, AutoRewindMode::on);
        EXPECT_EQ(passUntil(kind, *output, outcomes, 2).back(),
                  (Outcome{2, PlaybackOutcome::reachedEnd}))
            << kind.name;
        EXPECT_EQ(device.positionFrames(), rate) << kind.name;
    }
}

TEST(AudioOutputTest, AFailedMoveFailsItsSeekOrItsPlayAndTheNextOneWorks) {
    for (const OutputUnderTest& kind : outputsUnderTest()) {
        std::shared_ptr<AudioOutput> output = kind.make();
        auto source = std::make_shared<TroubledSource>(*output, rate);
        Outcomes outcomes;
        source->setEndHandler(outcomes.handler());
        PlaybackDevice device(output, source);
        source->trouble = TroubledSource::Trouble::moveThrows;
        // The seek returns (nothing waits for ever on a change that threw) and says it failed;
        // with no Play running there is nothing else to report.
        EXPECT_EQ(device.seek(rate / 2), SeekResult::failed) << kind.name;
        // The next start has to move the content again, and fails the same way.
        device.play(3, AutoRewindMode::on);
        EXPECT_EQ(passUntil(kind, *output, outcomes, 1),
                  (std::vector<Outcome>{{3, PlaybackOutcome::failed}}))
            << kind.name;
        EXPECT_FALSE(device.isPlaying()) << kind.name;

        source->trouble = TroubledSource::Trouble::none;
        EXPECT_EQ(device.seek(rate / 2), SeekResult::reached) << kind.name;
        device.play(4, AutoRewindMode::on);
        EXPECT_EQ(passUntil(kind, *output, outcomes, 2).back(),
                  (Outcome{4, PlaybackOutcome::reachedEnd}))
            << kind.name;
    }
}

// Waits for a condition the render side brings about; the bound only keeps a broken build from
// hanging.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Whether the source comes to fill the ring, within eventually's bound; from then on it streams.
bool ringFilled(const NullAudioOutput& output) {
    return eventually([&] {
        return output.producedFrameIndex() - output.playedFrameIndex() >=
               ThreadedAudioOutput::ringFrames - ThreadedAudioOutput::renderStepFrames;
    });
}

TEST(AudioOutputTest, UnderrunsAreCountedOnlyWhileASourceStreams) {
    auto output = std::make_shared<NullAudioOutput>(rate);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(output->underrunCount(), 0) << "an idle output plays silence, not underruns";

    auto source = std::make_shared<TroubledSource>(*output, rate * 60);
    PlaybackDevice device(output, source);
    device.play(1, AutoRewindMode::on);
    // Once the source has filled the ring it streams.
    ASSERT_TRUE(ringFilled(*output));
    const std::int64_t before = output->underrunCount();
    // The render side stalls; the callback drains the ring and finds it short.
    source->trouble = TroubledSource::Trouble::renderStalls;
    ASSERT_TRUE(eventually([&] { return source->stalled.load(); }));
    EXPECT_TRUE(eventually([&] { return output->underrunCount() > before; }))
        << "the stall was not counted";
    source->releaseStall = true;

    device.stop();
    const std::int64_t afterStop = output->underrunCount();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(output->underrunCount(), afterStop) << "a stopped source counted as an underrun";
}

// The render thread renders large steps, so that it and the device wake rarely; a change that
// arrives meanwhile (a seek, a Stop) waits for the piece being rendered, not for the rest of the
// step. A piece is as long as the source renders in one go anyway (a synthesizer call), within
// bounds. The render stalls at the start of a step, the change is sent, the stall ends: when the
// change runs, no more than that piece has been rendered.
TEST(AudioOutputTest, AChangeSentDuringAStepWaitsForOnePieceOfItOnly) {
    struct Case {
        int oneGo;
        int piece;
    };
    for (const Case& c : {Case{0, RenderMix::interruptCheckFrames}, Case{300, 300},
                          Case{100000, RenderMix::longestPieceFrames}}) {
        SCOPED_TRACE(testing::Message() << "a source that renders " << c.oneGo << " in one go");
        auto output = std::make_shared<NullAudioOutput>(rate);
        auto source = std::make_shared<TroubledSource>(*output, rate * 60);
        source->oneGo = c.oneGo;
        PlaybackDevice device(output, source);
        device.play(1, AutoRewindMode::on);
        // With the ring full, the next render is the first piece of a step.
        ASSERT_TRUE(ringFilled(*output));
        source->trouble = TroubledSource::Trouble::renderStalls;
        ASSERT_TRUE(eventually([&] { return source->stalled.load(); }));
        std::atomic<std::int64_t> renderedWhenApplied{-1};
        output->runOnRenderSide([&] { renderedWhenApplied = source->renderedFrames.load(); },
                                AudioOutput::Wait::no);
        source->releaseStall = true;
        ASSERT_TRUE(eventually([&] { return renderedWhenApplied.load() >= 0; }));
        EXPECT_LE(renderedWhenApplied.load() - source->renderedBeforeStall.load(), c.piece)
            << "the change waited for more of the step (of "
            << ThreadedAudioOutput::renderStepFrames << " frames) than the piece being rendered";
        EXPECT_GT(renderedWhenApplied.load(), source->renderedBeforeStall.load());
        EXPECT_EQ(source->largestRender.load(), c.piece) << "the pieces are not as long as said";
        device.stop();
    }
}

} // namespace
