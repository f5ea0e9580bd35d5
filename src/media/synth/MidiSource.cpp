#include "media/synth/MidiSource.h"

#include "media/engine/AudioOutput.h"
#include "media/engine/MediaFileAccess.h"
#include "media/engine/OpenFailure.h"
#include "media/midi/MidiSequence.h"
#include "media/midi/RiffMidiBank.h"
#include "media/synth/EmbeddedBank.h"
#include "media/synth/FluidSynthLibrary.h"
#include "media/synth/SamplePrefetch.h"
#include "media/synth/SoundFontLibrary.h"
#include "media/synth/SoundFontLocator.h"
#include "media/synth/Synthesizer.h"
#include "media/synth/SynthesizerPool.h"

#include <algorithm>
#include <chrono>
#include <variant>
#include <vector>

namespace quavero::media {

namespace {
using Reason = OpenFailure::Reason;

// The reader's own ceiling; a larger file is refused before it is read into memory.
constexpr std::int64_t maximumMidiFileBytes = 512LL * 1024 * 1024;
Reason reasonOf(midi::ParseError::Kind kind) {
    using Kind = midi::ParseError::Kind;
    switch (kind) {
    case Kind::Empty:
        return Reason::midiEmpty;
    case Kind::NotMidi:
        return Reason::notMidi;
    case Kind::Truncated:
        return Reason::midiTruncated;
    case Kind::BadHeader:
        return Reason::midiBadHeader;
    case Kind::BadTrack:
        return Reason::midiBadTrack;
    case Kind::TooLarge:
        return Reason::midiTooLarge;
    case Kind::NoTracks:
        return Reason::midiNoTracks;
    }
    return Reason::notMidi;
}

} // namespace

std::shared_ptr<MidiSource> MidiSource::open(AudioOutput& output, const std::filesystem::path& path,
                                             Limiting limiting, std::string* ignoredBank) {
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        MediaFileAccess::readWholeFile(path, maximumMidiFileBytes));
    auto parsed = midi::MidiSequence::parse(*bytes);
    if (auto* error = std::get_if<midi::ParseError>(&parsed)) {
        throw OpenFailure(reasonOf(error->kind), error->message,
                          static_cast<std::int64_t>(error->byteOffset));
    }
    // Loaded here at the latest, usually while the process started.
    if (const FluidSynthLibrary& library = FluidSynthLibrary::instance(); !library.loaded()) {
        throw OpenFailure(Reason::synthesizerUnavailable, library.failure());
    }
    const std::string soundFontPath = locateSoundFont();
    if (soundFontPath.empty()) {
        throw OpenFailure(Reason::noSoundFont);
    }
    // Usually read already, since the process started reading it; opening never waits for it.
    auto soundFont = SoundFontLibrary::instance().soundFont(soundFontPath);
    if (soundFont.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
        !soundFont.get()->playable()) {
        throw OpenFailure(Reason::soundFontUnloadable, soundFontPath);
    }
    if (SynthesizerPool::instance().knownToFail(soundFontPath)) {
        throw OpenFailure(Reason::soundFontUnloadable, soundFontPath);
    }
    auto sequence =
        std::make_shared<const midi::MidiSequence>(std::get<midi::MidiSequence>(std::move(parsed)));
    // A SoundFont bank read from the file keeps its bytes; without one they go now.
    std::string bankProblem;
    auto bank = EmbeddedBank::read(midi::RiffMidiBank::find(*bytes), bytes, bankProblem);
    if (ignoredBank != nullptr) {
        *ignoredBank = bankProblem;
    }
    const std::int64_t rate = output.sampleRate();
    const std::int64_t lengthFrames =
        (std::max<std::int64_t>(sequence->lengthMicros(), 0) * rate + 500000) / 1000000;
    return std::shared_ptr<MidiSource>(new MidiSource(output, std::move(sequence),
                                                      std::move(soundFont), std::move(bank),
                                                      limiting, lengthFrames));
}

MidiSource::MidiSource(AudioOutput& output, std::shared_ptr<const midi::MidiSequence> sequence,
                       std::shared_future<std::shared_ptr<const LoadedSoundFont>> soundFont,
                       std::shared_ptr<const EmbeddedBank> bank, Limiting limiting,
                       std::int64_t lengthFrames)
    : PlaybackSource(output, lengthFrames, Resumption::fromSilence), sequence_(std::move(sequence)),
      soundFont_(std::move(soundFont)), bank_(std::move(bank)), sampleRate_(output.sampleRate()),
      limiter_(output.sampleRate()), limiting_(limiting) {
    limiter_.setBypassed(limiting == Limiting::bypassed);
}

MidiSource::~MidiSource() = default;

// Runs its work once, with synth_ as the mark that it is done, so every entry point can call it
// first. The chase messages go in before any block is rendered, and the messages from index on are
// left to renderBlock().
void MidiSource::prepare() {
    if (synth_ != nullptr) {
        return;
    }
    takeCleanSynthesizer();
    const std::size_t index = firstMessageAtOrAfter(renderPosition());
    for (const midi::MidiMessage& message : sequence_->chaseMessages(index)) {
        sendMessage(message);
    }
    nextMessage_ = index;
    synthFrame_ = renderPosition();
    primed_ = false;
    // The samples of the first moments come into memory now, before the first note; those of
    // the rest of the file the system reads behind them.
    if (const auto& image = synthesizer_->soundFont().image) {
        // Only a SoundFont read as an image can be prefetched; one that FluidSynth loads itself
        // leaves prefetch_ unset.
        prefetch_ = std::make_unique<SamplePrefetch>(image, sequence_);
        const std::int64_t from =
            index < sequence_->messages().size() ? sequence_->messages()[index].timeMicros : 0;
        // Reaches firstMomentsMicros past the first message to be played, not past the render
        // position, so a long silence at the start does not use up the window.
        prefetch_->bringIn(index, from + firstMomentsMicros);
        prefetch_->readAheadAll();
    }
}

void MidiSource::takeCleanSynthesizer() {
    // Dropping the one in use gives it back to the pool, which cleans it off the render side.
    synthesizer_ = SynthesizerPool::instance().acquire(sampleRate_, soundFont_.get());
    // synth_ points into synthesizer_, so the two are replaced together. The wait comes before
    // putOn(), because the file's bank has to lie on top of a SoundFont that is already there.
    synth_ = synthesizer_->waitUntilLoaded();
    if (bank_ != nullptr) {
        bank_->putOn(*synthesizer_);
    }
    sounded_ = false;
}

void MidiSource::prepareAhead() {
    prepare();
}

fluid_synth_t* MidiSource::synthesizer() {
    prepare();
    return synth_;
}

std::int64_t MidiSource::frameOfMessage(std::size_t index) const {
    const std::int64_t micros = sequence_->messages()[index].timeMicros;
    return (std::max<std::int64_t>(micros, 0) * sampleRate_ + 500000) / 1000000;
}

// A binary search that relies on the messages being in time order. Of several messages on one
// frame it finds the first: for frames 0, 100, 100, 200 and a wanted 100 the range shrinks from 4
// to 2 to 1, then low moves to 1. When all messages lie earlier it gives the number of messages,
// which renderBlock() takes as nothing left to send.
std::size_t MidiSource::firstMessageAtOrAfter(std::int64_t frame) const {
    const auto& messages = sequence_->messages();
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
        fluidsynth().fluid_synth_noteoff(synth_, channel, message.data1);
        break;
    case 0x90:
        fluidsynth().fluid_synth_noteon(synth_, channel, message.data1, message.data2);
        break;
    case 0xA0:
        fluidsynth().fluid_synth_key_pressure(synth_, channel, message.data1, message.data2);
        break;
    case 0xB0:
        fluidsynth().fluid_synth_cc(synth_, channel, message.data1, message.data2);
        break;
    case 0xC0:
        fluidsynth().fluid_synth_program_change(synth_, channel, message.data1);
        break;
    case 0xD0:
        fluidsynth().fluid_synth_channel_pressure(synth_, channel, message.data1);
        break;
    case 0xE0:
        fluidsynth().fluid_synth_pitch_bend(synth_, channel, message.data1 | (message.data2 << 7));
        break;
    case 0xF0: {
        const std::span<const std::uint8_t> payload = sequence_->sysexPayload(message);
        if (!payload.empty()) {
            fluidsynth().fluid_synth_sysex(synth_, reinterpret_cast<const char*>(payload.data()),
                                           static_cast<int>(payload.size()), nullptr, nullptr,
                                           nullptr, 0);
        }
        break;
    }
    default:
        break;
    }
}

void MidiSource::renderBlocks(int wanted) {
    // FluidSynth starts what it is given at the start of its next block: an event goes in
    // before the first block that starts at or after it, never earlier.
    const auto& messages = sequence_->messages();
    while (nextMessage_ < messages.size() && frameOfMessage(nextMessage_) <= synthFrame_) {
        sendMessage(messages[nextMessage_++]);
    }
    const int blocks =
        std::min(std::clamp((wanted + synthBlockFrames - 1) / synthBlockFrames, 1, maximumBlocks),
                 blocksBefore(nextMessage_));
    const int frames = blocks * synthBlockFrames;
    fluidsynth().fluid_synth_write_float(synth_, frames, blocks_.data(), 0, 2, blocks_.data(), 1,
                                         2);
    sounded_ = true;
    synthFrame_ += frames;
    blocksFrames_ = frames;
    blocksUsed_ = 0;
}

int MidiSource::blocksBefore(std::size_t next) const {
    // The blocks before the next event's go in one call: each call pays the synthesizer's fixed
    // cost (its parallel region) once, and a block renders the same in either way.
    if (next >= sequence_->messages().size()) {
        return maximumBlocks;
    }
    const std::int64_t untilEvent = frameOfMessage(next) - synthFrame_;
    return static_cast<int>(std::clamp<std::int64_t>(
        (untilEvent + synthBlockFrames - 1) / synthBlockFrames, 1, maximumBlocks));
}

int MidiSource::framesInOneGo() const {
    if (synth_ == nullptr) {
        return 0;
    }
    // The next call starts with the events due at its first block.
    const auto& messages = sequence_->messages();
    std::size_t next = nextMessage_;
    while (next < messages.size() && frameOfMessage(next) <= synthFrame_) {
        ++next;
    }
    return blocksFrames_ - blocksUsed_ + blocksBefore(next) * synthBlockFrames;
}

void MidiSource::produce(StereoFrames out) {
    int done = 0;
    while (done < out.size()) {
        if (blocksUsed_ == blocksFrames_) {
            renderBlocks(out.size() - done);
        }
        const int count = std::min(out.size() - done, blocksFrames_ - blocksUsed_);
        limiter_.process(
            ConstStereoFrames(blocks_.data(), blocksFrames_).from(blocksUsed_).first(count),
            out.from(done).first(count));
        blocksUsed_ += count;
        done += count;
    }
}

void MidiSource::prime() {
    // What comes out while the look-ahead fills is the silence it held.
    std::vector<float> discarded(std::size_t{2} *
                                 static_cast<std::size_t>(limiter_.lookAheadFrames()));
    produce(StereoFrames(discarded.data(), limiter_.lookAheadFrames()));
    primed_ = true;
}

void MidiSource::renderContent(float* out, int frames) {
    prepare();
    if (!primed_) {
        prime();
    }
    produce(StereoFrames(out, frames));
}

int MidiSource::renderTail(float* out, int frames) {
    prepare();
    if (!primed_) {
        prime();
    }
    // How long a tail may ring, and its fade, are the engine's (PlaybackSource): here it ends
    // once no voice sounds and the limiter's delay holds only silence.
    if (fluidsynth().fluid_synth_get_active_voice_count(synth_) == 0 && limiter_.delayIsSilent()) {
        return 0;
    }
    produce(StereoFrames(out, frames));
    return frames;
}

void MidiSource::silence() {
    // Whatever sounded before the cut goes with the synthesizer it sounded on: the next sound
    // comes from a clean one, whose reverb and chorus are then left alone.
    if (sounded_) {
        takeCleanSynthesizer();
    } else {
        fluidsynth().fluid_synth_system_reset(synth_);
    }
    limiter_.reset();
    blocksFrames_ = 0;
    blocksUsed_ = 0;
    primed_ = false;
}

void MidiSource::cutSound() {
    prepare();
    silence();
    synthFrame_ = renderPosition();
}

SeekResult MidiSource::moveContentTo(std::int64_t frame) {
    prepare();
    silence();
    const std::size_t index = firstMessageAtOrAfter(frame);
    for (const midi::MidiMessage& message : sequence_->chaseMessages(index)) {
        sendMessage(message);
    }
    nextMessage_ = index;
    synthFrame_ = frame;
    return SeekResult::reached;
}

} // namespace quavero::media
