#include "media/synth/MidiSource.h"

#include "media/engine/AudioOutput.h"
#include "media/engine/MediaFileAccess.h"
#include "media/engine/OpenFailure.h"
#include "media/midi/MidiSequence.h"
#include "media/synth/InstrumentKeeper.h"
#include "media/synth/SoundFontLocator.h"
#include "media/synth/Synthesizer.h"
#include "media/synth/SynthesizerPool.h"

#include <algorithm>
#include <cmath>
#include <fluidsynth.h>
#include <variant>

namespace quavero::media {

namespace {
using Reason = OpenFailure::Reason;

// The reader's own ceiling; a larger file is refused before it is read into memory.
constexpr std::int64_t maximumMidiFileBytes = 512LL * 1024 * 1024;
// FluidSynth renders in blocks of this many frames and applies events at their start.
constexpr int synthBlockFrames = 64;
constexpr int scratchFrames = 256;
// Below this peak the tail after the end counts as silent (-80 dB).
constexpr float silentPeak = 1e-4f;
// Where the safety limiter starts to bend the peaks.
constexpr float limiterKnee = 0.9f;

// The gain leaves typical files far below full scale; a file that piles up dozens of loud
// voices could still go beyond it, and the device would clip hard. Above the knee the peaks
// are bent smoothly towards 1.0 instead; below it nothing changes.
void limitPeaks(StereoFrames frames) {
    for (float& sample : frames) {
        const float magnitude = std::fabs(sample);
        if (magnitude > limiterKnee) {
            const float room = 1.0f - limiterKnee;
            const float bent = limiterKnee + room * std::tanh((magnitude - limiterKnee) / room);
            sample = std::copysign(bent, sample);
        }
    }
}
} // namespace

struct MidiSource::Sequence {
    explicit Sequence(midi::MidiSequence parsed) : midi(std::move(parsed)) {}
    midi::MidiSequence midi;
};

std::shared_ptr<MidiSource> MidiSource::open(AudioOutput& output,
                                             const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes =
        MediaFileAccess::readWholeFile(path, maximumMidiFileBytes);
    auto parsed = midi::MidiSequence::parse(bytes);
    if (auto* error = std::get_if<midi::ParseError>(&parsed)) {
        throw OpenFailure(Reason::notMidi, error->message);
    }
    const std::string soundFont = locateSoundFont();
    if (soundFont.empty()) {
        throw OpenFailure(Reason::noSoundFont);
    }
    auto sequence = std::make_unique<Sequence>(std::get<midi::MidiSequence>(std::move(parsed)));
    const std::int64_t rate = output.sampleRate();
    const std::int64_t lengthFrames =
        (std::max<std::int64_t>(sequence->midi.lengthMicros(), 0) * rate + 500000) / 1000000;
    // Starts loading the SoundFont in the background the first time; afterwards it is there.
    std::shared_ptr<Synthesizer> synthesizer =
        SynthesizerPool::instance().acquire(output.sampleRate(), soundFont);
    // The load runs in the background; a SoundFont already known to be unreadable is said at
    // once rather than playing silence.
    if (synthesizer->soundFontFailed()) {
        throw OpenFailure(Reason::soundFontUnloadable, soundFont);
    }
    return std::shared_ptr<MidiSource>(
        new MidiSource(output, std::move(sequence), std::move(synthesizer),
                       SynthesizerPool::instance().keeper(soundFont), lengthFrames));
}

MidiSource::MidiSource(AudioOutput& output, std::unique_ptr<Sequence> sequence,
                       std::shared_ptr<Synthesizer> synthesizer,
                       std::shared_ptr<InstrumentKeeper> keeper, std::int64_t lengthFrames)
    : PlaybackSource(output, lengthFrames), sequence_(std::move(sequence)),
      synthesizer_(std::move(synthesizer)), keeper_(std::move(keeper)),
      sampleRate_(output.sampleRate()),
      scratch_(StereoFrames(nullptr, scratchFrames).sampleCount()) {}

MidiSource::~MidiSource() {
    if (synth_) {
        // The next file gets a synthesizer with nothing sounding.
        fluid_synth_all_sounds_off(synth_, -1);
        fluid_synth_system_reset(synth_);
    }
}

void MidiSource::prepare() {
    if (synth_) {
        return;
    }
    synth_ = synthesizer_->waitUntilLoaded();
    // The synthesizer may come from an earlier file: whatever it still holds (voices, the rest
    // of a block it rendered, effect tails) goes.
    silenceVoices(renderPosition());
    // The file's instruments (with the piano every channel starts with and the standard drum
    // kit) are loaded now, on the render side, and kept loaded while the file is open; neither
    // a program change nor a seek's reset has to read samples from the SoundFont then.
    std::vector<InstrumentKeeper::Instrument> instruments = {{0, 0}, {128, 0}};
    for (const midi::ProgramUse& use : sequence_->midi.programsUsed()) {
        // FluidSynth's default bank selection (GS style) takes the bank from controller 0 only.
        instruments.push_back({use.channel == 9 ? 128 : use.bankMsb, use.program});
    }
    keeper_->holdOnly(instruments);
    fluid_synth_system_reset(synth_);
    const std::size_t index = firstMessageAtOrAfter(renderPosition());
    for (const midi::MidiMessage& message : sequence_->midi.chaseMessages(index)) {
        sendMessage(message);
    }
    nextMessage_ = index;
}

void MidiSource::prepareAhead() {
    prepare();
}

fluid_synth_t* MidiSource::synthesizer() {
    prepare();
    return synth_;
}

std::int64_t MidiSource::frameOfMessage(std::size_t index) const {
    const std::int64_t micros = sequence_->midi.messages()[index].timeMicros;
    return (std::max<std::int64_t>(micros, 0) * sampleRate_ + 500000) / 1000000;
}

std::size_t MidiSource::firstMessageAtOrAfter(std::int64_t frame) const {
    const auto& messages = sequence_->midi.messages();
    std::size_t low = 0;
    std::size_t high = messages.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (frameOfMessage(middle) < frame) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void MidiSource::sendMessage(const midi::MidiMessage& message) {
    const int channel = message.status & 0x0F;
    switch (message.status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth_, channel, message.data1);
        break;
    case 0x90:
        fluid_synth_noteon(synth_, channel, message.data1, message.data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth_, channel, message.data1, message.data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth_, channel, message.data1, message.data2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth_, channel, message.data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth_, channel, message.data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth_, channel, message.data1 | (message.data2 << 7));
        break;
    case 0xF0: {
        const auto& data = sequence_->midi.sysexData();
        if (message.sysexLength > 0 &&
            static_cast<std::size_t>(message.sysexOffset) + message.sysexLength <= data.size()) {
            fluid_synth_sysex(synth_,
                              reinterpret_cast<const char*>(data.data() + message.sysexOffset),
                              static_cast<int>(message.sysexLength), nullptr, nullptr, nullptr, 0);
        }
        break;
    }
    default:
        break;
    }
}

void MidiSource::renderSynth(StereoFrames out) {
    fluid_synth_write_float(synth_, out.size(), out.data(), 0, 2, out.data(), 1, 2);
    synthesizer_->countRendered(out.size());
    limitPeaks(out);
}

void MidiSource::renderContent(float* out, int frames) {
    prepare();
    const auto& messages = sequence_->midi.messages();
    const std::int64_t start = renderPosition();
    const StereoFrames output(out, frames);
    int done = 0;
    while (done < frames) {
        const std::int64_t now = start + done;
        while (nextMessage_ < messages.size() && frameOfMessage(nextMessage_) <= now) {
            sendMessage(messages[nextMessage_++]);
        }
        std::int64_t run = frames - done;
        if (nextMessage_ < messages.size()) {
            run = std::min(run, frameOfMessage(nextMessage_) - now);
        }
        renderSynth(output.from(done).first(static_cast<int>(run)));
        done += static_cast<int>(run);
    }
    tailFrames_ = 0;
}

int MidiSource::renderTail(float* out, int frames) {
    prepare();
    // What lies at the very last frame (the final note-offs) is sent as the tail starts.
    const auto& messages = sequence_->midi.messages();
    while (nextMessage_ < messages.size()) {
        sendMessage(messages[nextMessage_++]);
    }
    const std::int64_t maximum =
        static_cast<std::int64_t>(maximumTailMilliseconds) * sampleRate_ / 1000;
    if (tailFrames_ >= maximum || fluid_synth_get_active_voice_count(synth_) == 0) {
        return 0;
    }
    const int count = static_cast<int>(std::min<std::int64_t>(frames, maximum - tailFrames_));
    const StereoFrames tail(out, count);
    renderSynth(tail);
    tailFrames_ += count;
    float peak = 0.0f;
    for (const float sample : tail) {
        peak = std::max(peak, std::fabs(sample));
    }
    if (peak < silentPeak && tailFrames_ > std::int64_t{synthBlockFrames} * 4) {
        // Rendered but inaudible: end the tail here (the block itself is near silence anyway).
        tailFrames_ = maximum;
    }
    return count;
}

void MidiSource::renderAndDrop(std::int64_t frames) {
    while (frames > 0) {
        const int count = static_cast<int>(std::min<std::int64_t>(frames, scratchFrames));
        renderSynth(StereoFrames(scratch_.data(), count));
        frames -= count;
    }
}

void MidiSource::silenceVoices(std::int64_t nextFrame) {
    // All sounds off lets the voices fade within one synthesizer block; rendering (and
    // dropping) a block lets that happen out of earshot.
    fluid_synth_all_sounds_off(synth_, -1);
    renderAndDrop(synthBlockFrames);
    // Neither all sounds off nor a system reset clears the reverb and chorus, whose tails would
    // ring into the next Play; setting the rate (to the same value) rebuilds both effects.
    // FluidSynth 2.3 offers no other way, hence the deprecated call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_set_sample_rate(synth_, static_cast<float>(sampleRate_));
#pragma GCC diagnostic pop
    // The count also brings the synthesizer's block grid in line with the file's frames
    // (nextFrame is the frame rendered next), so events land on the same samples after a seek
    // as when playing through.
    const std::int64_t misalignment =
        ((nextFrame - synthesizer_->renderedFrames()) % synthBlockFrames + synthBlockFrames) %
        synthBlockFrames;
    renderAndDrop(synthBlockFrames + misalignment);
}

void MidiSource::cutSound() {
    prepare();
    silenceVoices(renderPosition());
    // The next Play chases the state again (see PlaybackSource::startPlaying).
    fluid_synth_system_reset(synth_);
}

SeekResult MidiSource::moveContentTo(std::int64_t frame) {
    prepare();
    silenceVoices(frame);
    // A reset alone would leave released voices ringing; they were silenced above.
    fluid_synth_system_reset(synth_);
    const std::size_t index = firstMessageAtOrAfter(frame);
    const std::vector<midi::MidiMessage> chase = sequence_->midi.chaseMessages(index);
    for (const midi::MidiMessage& message : chase) {
        sendMessage(message);
    }
    nextMessage_ = index;
    tailFrames_ = 0;
    return SeekResult::reached;
}

} // namespace quavero::media
