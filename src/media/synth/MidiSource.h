#pragma once

#include "media/engine/PlaybackSource.h"

#include <cstdint>
#include <filesystem>
#include <fluidsynth/types.h>
#include <memory>
#include <vector>

namespace quavero::midi {
struct MidiMessage;
}

namespace quavero::media {

class InstrumentKeeper;
class Synthesizer;

// Plays a standard MIDI file or an RMID file through FluidSynth: a sequencer that hands each
// event to the synthesizer at its own sample inside the rendered block.
//
// Threads. open() runs on the UI thread; from then on everything runs on the render side, which
// alone touches the synthesizer and the position in the sequence. The sequence itself is never
// changed after open().
class MidiSource : public PlaybackSource {
public:
    // Raises OpenFailure when the file cannot be played or no SoundFont exists.
    static std::shared_ptr<MidiSource> open(AudioOutput& output, const std::filesystem::path& path);
    ~MidiSource() override;

    // Render side (with a manual clock: the test's thread). For tests that look at the
    // synthesizer's state.
    fluid_synth_t* synthesizer() QUAVERO_REQUIRES(renderSide);

    // Longest time a released note rings on after the end of the file.
    static constexpr int maximumTailMilliseconds = 3000;

protected:
    void prepareAhead() override QUAVERO_REQUIRES(renderSide);
    void renderContent(float* out, int frames) override QUAVERO_REQUIRES(renderSide);
    int renderTail(float* out, int frames) override QUAVERO_REQUIRES(renderSide);
    SeekResult moveContentTo(std::int64_t frame) override QUAVERO_REQUIRES(renderSide);
    void cutSound() override QUAVERO_REQUIRES(renderSide);

private:
    struct Sequence;

    MidiSource(AudioOutput& output, std::unique_ptr<Sequence> sequence,
               std::shared_ptr<Synthesizer> synthesizer, std::shared_ptr<InstrumentKeeper> keeper,
               std::int64_t lengthFrames);
    void prepare() QUAVERO_REQUIRES(renderSide);
    void sendMessage(const midi::MidiMessage& message) QUAVERO_REQUIRES(renderSide);
    std::int64_t frameOfMessage(std::size_t index) const;
    std::size_t firstMessageAtOrAfter(std::int64_t frame) const;
    void renderSynth(StereoFrames out) QUAVERO_REQUIRES(renderSide);
    void silenceVoices(std::int64_t nextFrame) QUAVERO_REQUIRES(renderSide);
    void renderAndDrop(std::int64_t frames) QUAVERO_REQUIRES(renderSide);

    // Set once by open(), read by either side.
    const std::unique_ptr<Sequence> sequence_;
    const std::shared_ptr<Synthesizer> synthesizer_;
    const std::shared_ptr<InstrumentKeeper> keeper_;
    const int sampleRate_;
    // The render side's own.
    fluid_synth_t* synth_ QUAVERO_GUARDED_BY(renderSide) = nullptr; // set by prepare()
    std::size_t nextMessage_ QUAVERO_GUARDED_BY(renderSide) = 0;
    std::int64_t tailFrames_ QUAVERO_GUARDED_BY(renderSide) = 0;
    std::vector<float> scratch_ QUAVERO_GUARDED_BY(renderSide);
};

} // namespace quavero::media
