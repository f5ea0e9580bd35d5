/*
 * Works out which samples a stretch of a MIDI sequence will sound, by replaying its bank selects,
 * program changes and note-ons against the zones of the SoundFont image, and turns each sample
 * into a byte window of the mapping. Both entry points go through samplesPlayed and forEachWindow:
 * bringIn does so on the caller's thread and waits for the pages, while readAheadAll does so in
 * one background task and just asks for them. The task reads members of this object, so the
 * destructor raises stop_ and waits for it.
 */
#include "media/synth/SamplePrefetch.h"

#include "media/midi/MidiSequence.h"
#include "media/synth/SoundFontBytes.h"
#include "media/synth/SoundFontImage.h"

#include <array>

namespace quavero::media {

namespace {

constexpr int drumBank = 128;
// Channels count from 0 here, as in the low four bits of a status byte, so this is the one MIDI
// calls channel 10.
constexpr int drumChannel = 9;

// The preset FluidSynth selects for a program change: from bank 128 on the drum channel, and
// from the channel's bank (controller 0) elsewhere; when the SoundFont lacks it, the standard
// kit or the same program of bank 0, then bank 0's first. The numbers come in the order of
// MIDI's own channel, bank select and program change; a swap loses the prefetch, which the
// first-sound tests see.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
const SoundFontImage::Preset* presetFor(const SoundFontImage& image, int channel, int bank,
                                        int program) {
    if (channel == drumChannel) {
        // The channel's bank number plays no part here. With neither the asked kit nor kit 0 in
        // the SoundFont the result is nullptr, and the caller leaves the note out.
        const SoundFontImage::Preset* kit = image.findPreset(drumBank, program);
        return kit != nullptr ? kit : image.findPreset(drumBank, 0);
    }
    // For bank 8, program 30 the order is (8, 30), then (0, 30), then (0, 0).
    if (const SoundFontImage::Preset* preset = image.findPreset(bank, program)) {
        return preset;
    }
    if (const SoundFontImage::Preset* preset = image.findPreset(0, program)) {
        return preset;
    }
    return image.findPreset(0, 0);
}

// Adds the samples one note sounds. A note can match several zones of the preset and of its
// instruments, and a sample can sit in many of them, so seen holds one flag per sample of the
// image and must outlive the single call.
void addSamplesOf(const SoundFontImage& image, const SoundFontImage::Preset& preset, int key,
                  int velocity, std::vector<char>& seen, std::vector<int>& samples) {
    for (const SoundFontImage::PresetZone& presetZone : preset.zones) {
        if (!presetZone.zone.range.contains(key, velocity)) {
            continue;
        }
        const auto& instrument =
            image.instruments()[static_cast<std::size_t>(presetZone.zone.target)];
        // Each voice zone's range is already the overlap of the preset zone and the instrument
        // zone, and zones without a sample are not among them; the test of the preset zone above
        // just spares this walk.
        for (const SoundFontImage::VoiceZone& voiceZone : presetZone.voiceZones) {
            if (!voiceZone.range.contains(key, velocity)) {
                continue;
            }
            const int sample =
                instrument.zones[static_cast<std::size_t>(voiceZone.instrumentZone)].target;
            if (sample >= 0 && seen[static_cast<std::size_t>(sample)] == 0) {
                seen[static_cast<std::size_t>(sample)] = 1;
                samples.push_back(sample);
            }
        }
    }
}

// Calls each(offset, length) in bytes, counted from the start of the SoundFont's bytes and not
// from its sample chunk. With frames starting at byte 1000, a sample at frame 100 that is 50
// frames long gives offset 1200 and length 100.
template <typename Each>
void forEachWindow(const SoundFontImage& image, const std::vector<int>& samples, Each each) {
    const auto frames = reinterpret_cast<const std::uint8_t*>(image.frames());
    const std::size_t base = static_cast<std::size_t>(frames - image.bytes().bytes().data());
    for (int index : samples) {
        const SoundFontImage::Sample& sample = image.samples()[static_cast<std::size_t>(index)];
        each(base + sample.firstFrame * 2, std::size_t{sample.frameCount} * 2);
    }
}

} // namespace

SamplePrefetch::SamplePrefetch(std::shared_ptr<const SoundFontImage> image,
                               std::shared_ptr<const midi::MidiSequence> sequence)
    : image_(std::move(image)), sequence_(std::move(sequence)) {}

SamplePrefetch::~SamplePrefetch() {
    stop_ = true;
    // The future is valid just when readAheadAll has started the task. The wait keeps image_,
    // sequence_ and stop_ alive until the task has let go of them.
    if (background_.valid()) {
        background_.wait();
    }
}

std::vector<int> SamplePrefetch::samplesPlayed(const SoundFontImage& image,
                                               const midi::MidiSequence& sequence,
                                               std::size_t first, std::size_t end,
                                               const std::atomic<bool>* stop) {
    // Channels the file has not set yet start at bank 0, program 0.
    std::array<int, 16> bank{};
    std::array<int, 16> program{};
    // The state the file has set before `first`: its banks and programs.
    for (const midi::MidiMessage& message : sequence.chaseMessages(first)) {
        const int channel = message.status & 0x0F;
        if ((message.status & 0xF0) == 0xB0 && message.data1 == 0) {
            bank[static_cast<std::size_t>(channel)] = message.data2;
        } else if ((message.status & 0xF0) == 0xC0) {
            program[static_cast<std::size_t>(channel)] = message.data1;
        }
    }
    std::vector<char> seen(image.samples().size(), 0);
    std::vector<int> samples;
    const auto& messages = sequence.messages();
    end = std::min(end, messages.size());
    for (std::size_t i = first; i < end; ++i) {
        // The flag is looked at once every 65536 messages, at indices 0, 65536, 131072 and so on,
        // which keeps the test cheap in the loop and still ends a long scan early. The samples
        // found so far are returned.
        if (stop != nullptr && (i & 0xFFFF) == 0 && *stop) {
            break;
        }
        const midi::MidiMessage& message = messages[i];
        const auto channel = static_cast<std::size_t>(message.status & 0x0F);
        switch (message.status & 0xF0) {
        case 0xB0:
            if (message.data1 == 0) {
                bank[channel] = message.data2;
            }
            break;
        case 0xC0:
            program[channel] = message.data1;
            break;
        case 0x90:
            // A note-on with velocity 0 is MIDI's other way of writing a note-off, so it sounds
            // nothing.
            if (message.data2 > 0) {
                if (const SoundFontImage::Preset* preset = presetFor(
                        image, static_cast<int>(channel), bank[channel], program[channel])) {
                    addSamplesOf(image, *preset, message.data1, message.data2, seen, samples);
                }
            }
            break;
        default:
            break;
        }
    }
    return samples;
}

void SamplePrefetch::bringIn(std::size_t first, std::int64_t untilMicros) {
    const std::size_t end = sequence_->indexAtTime(untilMicros);
    const std::vector<int> samples = samplesPlayed(*image_, *sequence_, first, end, nullptr);
    forEachWindow(*image_, samples, [&](std::size_t offset, std::size_t length) {
        image_->bytes().bringIn(offset, length);
    });
}

void SamplePrefetch::readAheadAll() {
    // The future stays valid after the task ends, so the file is read ahead once per object and
    // later calls do nothing.
    if (background_.valid()) {
        return;
    }
    background_ = std::async(std::launch::async, [this] {
        const std::vector<int> samples =
            samplesPlayed(*image_, *sequence_, 0, sequence_->messages().size(), &stop_);
        forEachWindow(*image_, samples, [&](std::size_t offset, std::size_t length) {
            // Tested again for each sample, so that dropping the prefetch does not wait for the
            // requests still to come.
            if (!stop_) {
                image_->bytes().readAhead(offset, length);
            }
        });
    });
}

} // namespace quavero::media
