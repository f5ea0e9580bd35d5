#pragma once

#include "media/engine/PlaybackSource.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

typedef struct _fluid_synth_t fluid_synth_t;

namespace quavero::midi {
struct MidiMessage;
}

namespace quavero::media {

class InstrumentKeeper;
class Synthesizer;

// Plays a standard MIDI file or an RMID file through FluidSynth: a sequencer that hands each
// event to the synthesizer at its own sample inside the rendered block.
class MidiSource : public PlaybackSource {
public:
    // Raises OpenFailure when the file cannot be played or no SoundFont exists.
    static std::shared_ptr<MidiSource> open(AudioOutput& output, const std::filesystem::path& path);
    ~MidiSource() override;

    // Render side (with a manual clock: the test's thread). For tests that look at the
    // synthesizer's state.
    fluid_synth_t* synthesizer();

    // Longest time a released note rings on after the end of the file.
    static constexpr int maximumTailMilliseconds = 3000;

protected:
    void prepareAhead() override;
    void renderContent(float* out, int frames) override;
    int renderTail(float* out, int frames) override;
    SeekResult moveContentTo(std::int64_t frame) override;
    void cutSound() override;

private:
    struct Sequence;

    MidiSource(AudioOutput& output, std::unique_ptr<Sequence> sequence,
               std::shared_ptr<Synthesizer> synthesizer, std::int64_t lengthFrames);
    void prepare();
    void sendMessage(const midi::MidiMessage& message);
    std::int64_t frameOfMessage(std::size_t index) const;
    std::size_t firstMessageAtOrAfter(std::int64_t frame) const;
    void renderSynth(float* out, int frames);
    void silenceVoices(std::int64_t nextFrame);
    void renderAndDrop(std::int64_t frames);

    std::unique_ptr<Sequence> sequence_;
    std::shared_ptr<Synthesizer> synthesizer_;
    std::shared_ptr<InstrumentKeeper> keeper_;
    fluid_synth_t* synth_ = nullptr; // set by prepare()
    int sampleRate_;
    std::size_t nextMessage_ = 0;
    std::int64_t tailFrames_ = 0;
    std::vector<float> scratch_;
};

} // namespace quavero::media
