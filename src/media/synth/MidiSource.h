#pragma once

#include "media/engine/PlaybackSource.h"
#include "media/synth/LoadedSoundFont.h"
#include "media/synth/PeakLimiter.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fluidsynth/types.h>
#include <future>
#include <memory>
#include <string>

namespace quavero::midi {
class MidiSequence;
struct MidiMessage;
} // namespace quavero::midi

namespace quavero::media {

class EmbeddedBank;
class SamplePrefetch;
class Synthesizer;

// Whether the peak limiter acts, or only delays (a test's way to see what it changes).
enum class Limiting { on, bypassed };

// Plays a standard MIDI file or an RMID file through FluidSynth: a sequencer that renders the
// synthesizer in its own blocks of 64 frames, hands each event over before the first block that
// starts at or after it, and passes the sound through a look-ahead peak limiter.
//
// The limiter delays the sound by its look-ahead, so the synthesizer runs that far ahead of what
// is handed out: content frame f is synthesizer frame f, and every length and position stays
// exact. A start or a seek first renders the look-ahead's worth of the content into the limiter.
//
// Threads. open() runs on the UI thread; from then on everything runs on the render side, which
// alone touches the synthesizer and the position in the sequence. The sequence itself is never
// changed after open().
class MidiSource : public PlaybackSource {
public:
    // Raises OpenFailure when the file cannot be played or its SoundFont is known not to load.
    // A RIFF MIDI file's own instrument bank plays on top of the General MIDI SoundFont; one that
    // cannot be used is left out, and why is put in ignoredBank.
    static std::shared_ptr<MidiSource> open(AudioOutput& output, const std::filesystem::path& path,
                                            Limiting limiting = Limiting::on,
                                            std::string* ignoredBank = nullptr);
    ~MidiSource() override;

    // Render side (with a manual clock: the test's thread). For tests that look at the
    // synthesizer's state.
    fluid_synth_t* synthesizer() QUAVERO_REQUIRES(renderSide);
    // Render side: what the limiter has done so far.
    const PeakLimiter& limiter() const QUAVERO_REQUIRES(renderSide) { return limiter_; }
    // What is left of the synthesizer's last call and its next call.
    int framesInOneGo() const override QUAVERO_REQUIRES(renderSide);

    // The first moments of a Play whose instruments are in memory before its first note.
    static constexpr std::int64_t firstMomentsMicros = 2'000'000;

protected:
    void prepareAhead() override QUAVERO_REQUIRES(renderSide);
    void renderContent(float* out, int frames) override QUAVERO_REQUIRES(renderSide);
    int renderTail(float* out, int frames) override QUAVERO_REQUIRES(renderSide);
    SeekResult moveContentTo(std::int64_t frame) override QUAVERO_REQUIRES(renderSide);
    void cutSound() override QUAVERO_REQUIRES(renderSide);

private:
    static constexpr int synthBlockFrames = 64;
    // At most this many blocks go in one call (a request of the output's is far shorter).
    static constexpr int maximumBlocks = 32;

    MidiSource(AudioOutput& output, std::shared_ptr<const midi::MidiSequence> sequence,
               std::shared_future<std::shared_ptr<const LoadedSoundFont>> soundFont,
               std::shared_ptr<const EmbeddedBank> bank, Limiting limiting,
               std::int64_t lengthFrames);
    void prepare() QUAVERO_REQUIRES(renderSide);
    void sendMessage(const midi::MidiMessage& message) QUAVERO_REQUIRES(renderSide);
    std::int64_t frameOfMessage(std::size_t index) const;
    std::size_t firstMessageAtOrAfter(std::int64_t frame) const;
    // Renders the synthesizer's next blocks, as many as `wanted` frames need and as lie before
    // the next event's block, after handing over the events due at the first one's start.
    void renderBlocks(int wanted) QUAVERO_REQUIRES(renderSide);
    // How many blocks a call renders at most with message `next` the next to go in.
    int blocksBefore(std::size_t next) const QUAVERO_REQUIRES(renderSide);
    // Fills out with frames through the limiter, rendering blocks as needed.
    void produce(StereoFrames out) QUAVERO_REQUIRES(renderSide);
    // Fills the limiter's look-ahead from synthFrame_ on; what comes out before is silence.
    void prime() QUAVERO_REQUIRES(renderSide);
    void silence() QUAVERO_REQUIRES(renderSide);
    void takeCleanSynthesizer() QUAVERO_REQUIRES(renderSide);

    // Set once by open(), read by either side.
    const std::shared_ptr<const midi::MidiSequence> sequence_;
    const std::shared_future<std::shared_ptr<const LoadedSoundFont>> soundFont_;
    const std::shared_ptr<const EmbeddedBank> bank_; // nullptr for most files
    const int sampleRate_;
    // The render side's own.
    std::shared_ptr<Synthesizer> synthesizer_ QUAVERO_GUARDED_BY(renderSide);
    fluid_synth_t* synth_ QUAVERO_GUARDED_BY(renderSide) = nullptr; // set by prepare()
    std::unique_ptr<SamplePrefetch> prefetch_ QUAVERO_GUARDED_BY(renderSide);
    PeakLimiter limiter_ QUAVERO_GUARDED_BY(renderSide);
    const Limiting limiting_;
    std::size_t nextMessage_ QUAVERO_GUARDED_BY(renderSide) = 0;
    // The content frame of the synthesizer's next block.
    std::int64_t synthFrame_ QUAVERO_GUARDED_BY(renderSide) = 0;
    bool primed_ QUAVERO_GUARDED_BY(renderSide) = false;
    // The synthesizer has rendered since it was taken clean.
    bool sounded_ QUAVERO_GUARDED_BY(renderSide) = false;
    // The blocks rendered last, blocksFrames_ frames of which blocksUsed_ are handed on.
    std::array<float, std::size_t{2} * synthBlockFrames * maximumBlocks>
        blocks_ QUAVERO_GUARDED_BY(renderSide){};
    int blocksFrames_ QUAVERO_GUARDED_BY(renderSide) = 0;
    int blocksUsed_ QUAVERO_GUARDED_BY(renderSide) = 0;
};

} // namespace quavero::media
