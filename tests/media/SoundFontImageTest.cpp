/*
 * Checks our SoundFont reader against FluidSynth's own by playing both and asking for identical
 * voices and samples, then feeds it damaged bytes. The comparisons write or find a file, read it
 * with imageOf and hand path and image to largestDifference, which renders the same notes on two
 * synthesizers. The damage test works in memory through readBytes and accepts either a refusal or
 * an image that can be played. Differences are compared with exactly 0.0, so no rounding is
 * tolerated.
 */
#include "media/synth/SoundFontImage.h"

#include "fixtures/SoundFontFile.h"
#include "media/synth/SoundFontBytes.h"
#include "media/synth/SynthSoundFont.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fluidsynth.h>
#include <fstream>
#include <gtest/gtest.h>
#include <variant>

using namespace quavero::media;
using namespace quavero::fixtures;

namespace {

constexpr const char* fluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// A synthesizer with fixed settings, so that two of them differ only in the font they are given.
// Warnings and errors are silenced because many fonts here are malformed on purpose. It holds raw
// pointers that its destructor frees, so it must not be copied.
struct Synth {
    Synth() {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
        settings = new_fluid_settings();
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
        fluid_settings_setnum(settings, "synth.gain", 0.5);
        synth = new_fluid_synth(settings);
    }
    ~Synth() {
        // The synthesizer goes first, since it was built on these settings and may still refer to
        // them.
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    fluid_settings_t* settings;
    fluid_synth_t* synth;
};

// Returns null both when the file cannot be mapped and when the reader refuses it; the reason is
// dropped, so callers only assert that the result is not null.
std::shared_ptr<const SoundFontImage> imageOf(const std::string& path) {
    SoundFontBytes::Failure failure;
    auto bytes = SoundFontBytes::mapFile(path, failure);
    if (!bytes) {
        return nullptr;
    }
    auto read = SoundFontImage::read(bytes);
    auto* image = std::get_if<std::shared_ptr<const SoundFontImage>>(&read);
    return image ? *image : nullptr;
}

struct Note {
    int key;
    int velocity;
};

// Plays each note (with a controller or two moved while it sounds) on a synthesizer reading the
// file with FluidSynth's own loader and on one playing our image, and returns the largest
// difference between the two renders.
double largestDifference(const std::string& path, const SoundFontImage& image, int bank,
                         int program, const std::vector<Note>& notes) {
    Synth theirs, ours;
    const int theirId = fluid_synth_sfload(theirs.synth, path.c_str(), 1);
    if (theirId == FLUID_FAILED) {
        // Negative, so it can never pass for the 0.0 the callers expect. The 1e9 further down
        // serves the same end when the voices themselves differ.
        return -1;
    }
    // The shared pointer is built on an empty owner and merely points at the image, so it keeps
    // nothing alive. That holds because the caller's image outlives this call, and both
    // synthesizers are destroyed before it returns.
    const int ourId = fluid_synth_add_sfont(
        ours.synth, SynthSoundFont::create(std::shared_ptr<const SoundFontImage>(
                                               std::shared_ptr<const SoundFontImage>{}, &image),
                                           "ours"));
    // Bank 128 is where FluidSynth puts drum kits, and channel 9, counted from 0, is the MIDI drum
    // channel.
    const int channel = bank == 128 ? 9 : 0;
    fluid_synth_program_select(theirs.synth, channel, theirId, bank, program);
    fluid_synth_program_select(ours.synth, channel, ourId, bank, program);
    // Interleaved stereo: 4410 frames, a tenth of a second at FluidSynth's default rate of 44100.
    std::vector<float> a(2 * 4410), b(2 * 4410);
    double largest = 0;
    for (const Note& note : notes) {
        for (fluid_synth_t* synth : {theirs.synth, ours.synth}) {
            fluid_synth_noteon(synth, channel, note.key, note.velocity);
        }
        // The same voices in the same order, each with the same generators: the sound alone
        // would not show the order, since FluidSynth mixes in double precision.
        fluid_voice_t* theirVoices[64] = {};
        fluid_voice_t* ourVoices[64] = {};
        // The ID -1 asks for the voices of every note. The list is taken before anything is
        // rendered, while the voices still have the generators the note-on gave them. Unused
        // entries stay null, which ends the loop below.
        fluid_synth_get_voicelist(theirs.synth, theirVoices, 64, -1);
        fluid_synth_get_voicelist(ours.synth, ourVoices, 64, -1);
        for (int v = 0; v < 64 && (theirVoices[v] != nullptr || ourVoices[v] != nullptr); ++v) {
            if (theirVoices[v] == nullptr || ourVoices[v] == nullptr) {
                // One side started more voices than the other.
                return 1e9;
            }
            for (int g = 0; g < GEN_LAST; ++g) {
                // A root key beyond 127 comes to our voices through this generator, where
                // FluidSynth's own sample carries it; the pitch is the same.
                if (g == GEN_OVERRIDEROOTKEY) {
                    continue;
                }
                if (fluid_voice_gen_get(theirVoices[v], g) !=
                    fluid_voice_gen_get(ourVoices[v], g)) {
                    return 1e9;
                }
            }
        }
        // Four tenths of a second per note: the attack alone, then the wheel and pitch bend moved,
        // then the key released, then the rest of the release.
        for (int step = 0; step < 4; ++step) {
            for (fluid_synth_t* synth : {theirs.synth, ours.synth}) {
                if (step == 1) {
                    fluid_synth_cc(synth, channel, 1, 100); // modulation wheel
                    fluid_synth_pitch_bend(synth, channel, 10000);
                }
                if (step == 2) {
                    fluid_synth_noteoff(synth, channel, note.key);
                }
            }
            // Left starts at offset 0 and right at offset 1 of the same buffer, both with a stride
            // of 2, which interleaves them.
            fluid_synth_write_float(theirs.synth, 4410, a.data(), 0, 2, a.data(), 1, 2);
            fluid_synth_write_float(ours.synth, 4410, b.data(), 0, 2, b.data(), 1, 2);
            for (std::size_t i = 0; i < a.size(); ++i) {
                largest = std::max(largest, static_cast<double>(std::fabs(a[i] - b[i])));
            }
        }
        // Puts both synthesizers back to rest before the next note: wheel at 0 and bend at its
        // centre, 8192 (the 10000 above is 1808 over it).
        for (fluid_synth_t* synth : {theirs.synth, ours.synth}) {
            fluid_synth_cc(synth, channel, 1, 0);
            fluid_synth_pitch_bend(synth, channel, 8192);
            fluid_synth_all_sounds_off(synth, -1);
        }
        // Two of FluidSynth's blocks of 64 frames, so that the silenced voices end here and the
        // next voice list holds the next note alone. The output is not compared.
        fluid_synth_write_float(theirs.synth, 128, a.data(), 0, 2, a.data(), 1, 2);
        fluid_synth_write_float(ours.synth, 128, b.data(), 0, 2, b.data(), 1, 2);
    }
    return largest;
}

// The keys fall on both sides of the splits used below: with zones for 0 to 59 and 60 to 127, key
// 36 takes the first and the other four the second, while 60 and 61 straddle a split between those
// two keys. The velocities run from 40 to 127.
const std::vector<Note> someNotes = {{36, 127}, {60, 100}, {61, 40}, {84, 90}, {100, 127}};

TEST(SoundFontImage, PlaysTheGeneralMidiSetExactlyAsFluidSynthsOwnLoader) {
    if (!std::filesystem::exists(fluidR3)) {
        GTEST_SKIP() << "FluidR3_GM.sf2 is not installed (fluid-soundfont-gm)";
    }
    const auto image = imageOf(fluidR3);
    ASSERT_NE(image, nullptr);
    // The count belongs to this particular set; another edition of the file may need another
    // number.
    EXPECT_EQ(image->presets().size(), 189u);
    // Pianos, organs, guitars, strings, leads, pads, effects and the drum kits: presets with
    // global zones, stereo pairs, loops, modulators and velocity layers.
    const std::vector<std::pair<int, int>> presets = {
        {0, 0},   {0, 6},   {0, 16}, {0, 19},  {0, 25},   {0, 27},  {0, 33}, {0, 40},
        {0, 48},  {0, 52},  {0, 56}, {0, 65},  {0, 73},   {0, 81},  {0, 89}, {0, 100},
        {0, 119}, {0, 127}, {8, 4},  {128, 0}, {128, 25}, {128, 48}};
    for (const auto& [bank, program] : presets) {
        // Asserted first, because a preset missing on both sides would start no voices, render
        // silence twice and compare as equal.
        ASSERT_NE(image->findPreset(bank, program), nullptr) << bank << ":" << program;
        EXPECT_EQ(largestDifference(fluidR3, *image, bank, program, someNotes), 0.0)
            << "preset " << bank << ":" << program;
    }
}

// Zones and records that FluidSynth's reader takes, changes or drops, each in a SoundFont of
// its own, played both ways.
TEST(SoundFontImage, ReadsEveryZoneRuleAsFluidSynthDoes) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Starts from a playable font with one sine sample and replaces the zones of its first
    // instrument. An empty sample list keeps that sine; otherwise GEN_SAMPLEID counts into the
    // given list, from 0.
    auto withInstrumentZones = [](std::vector<SoundFontZone> zones,
                                  std::vector<SoundFontSample> samples = {}) {
        SoundFontDescription d = singleSampleSoundFont(0, 0, sineSample(440));
        if (!samples.empty()) {
            d.samples = std::move(samples);
        }
        d.instruments[0].zones = std::move(zones);
        return d;
    };
    const SoundFontGenerator sample0{GEN_SAMPLEID, 0};
    const SoundFontGenerator looped{GEN_SAMPLEMODE, 1};
    SoundFontSample reversedLoop = sineSample(330);
    std::swap(reversedLoop.loopStart, reversedLoop.loopEnd);
    SoundFontSample loopPastTheEnd = sineSample(550);
    loopPastTheEnd.loopEnd = 40000;
    SoundFontSample unpitched = sineSample(220);
    // A root key beyond 127 is what makes the comparison above pass over GEN_OVERRIDEROOTKEY.
    unpitched.rootKey = 255;
    SoundFontSample deep = sineSample(110);
    deep.lowBytes.assign(deep.frames.size(), 0x5A);
    SoundFontSample left = sineSample(440), right = sineSample(660);
    // In the SoundFont format type 4 is a left sample and type 2 a right one. Each link is the
    // index of the partner, so the two must be listed as left, right: left is sample 0 and links
    // to 1, right is sample 1 and links to 0.
    left.type = 4;
    right.type = 2;
    left.link = 1;
    right.link = 0;

    // The ranges are chosen against someNotes. In the case of the late key range no note lies
    // within 70 to 80, so if only one side honoured that range, its voice list would be empty and
    // the other's not, and the comparison would return 1e9.
    const std::vector<std::pair<const char*, SoundFontDescription>> cases = {
        {"a global zone, overridden by local ones",
         withInstrumentZones(
             {{{{GEN_ATTENUATION, 60},
                {GEN_PAN, signedAmount(-300)},
                {GEN_VOLENVRELEASE, signedAmount(-2000)}},
               {}},
              {{{GEN_KEYRANGE, rangeAmount(0, 59)}, {GEN_PAN, signedAmount(200)}, looped, sample0},
               {}},
              {{{GEN_KEYRANGE, rangeAmount(60, 127)}, looped, sample0}, {}}})},
        {"a key range that is not first, a velocity range after other generators",
         withInstrumentZones({{{{GEN_PAN, signedAmount(100)},
                                {GEN_KEYRANGE, rangeAmount(70, 80)},
                                {GEN_VELRANGE, rangeAmount(0, 50)},
                                looped,
                                sample0},
                               {}}})},
        {"a repeated generator, and generators after the sample",
         withInstrumentZones({{{{GEN_FILTERFC, signedAmount(5000)},
                                looped,
                                {GEN_FILTERFC, signedAmount(9000)},
                                sample0,
                                {GEN_PAN, signedAmount(500)}},
                               {}}})},
        {"a zone without a sample in the middle, which is dropped",
         withInstrumentZones({{{{GEN_KEYRANGE, rangeAmount(0, 60)}, looped, sample0}, {}},
                              {{{GEN_PAN, signedAmount(-500)}}, {}},
                              {{{GEN_KEYRANGE, rangeAmount(61, 127)}, looped, sample0}, {}}})},
        {"modulators: a custom one, one replaced by a later of its kind, one from a bank select",
         withInstrumentZones({{{looped, sample0},
                               {{0x0081, GEN_FILTERFC, -2400},  // modulation wheel -> cutoff
                                {0x0081, GEN_FILTERFC, -1200},  // replaces the one before
                                {0x0080, GEN_PAN, 500},         // controller 0: not a source
                                {0x0502, GEN_ATTENUATION, 480}, // velocity, concave
                                {0x0002, GEN_VIBLFOTOPITCH, 50, 0, 2}}}})}, // a transform
        {"loops reversed and past the end, and a sample without a pitch",
         withInstrumentZones(
             {{{{GEN_KEYRANGE, rangeAmount(0, 40)}, looped, {GEN_SAMPLEID, 0}}, {}},
              {{{GEN_KEYRANGE, rangeAmount(41, 80)}, looped, {GEN_SAMPLEID, 1}}, {}},
              {{{GEN_KEYRANGE, rangeAmount(81, 127)}, looped, {GEN_SAMPLEID, 2}}, {}}},
             {reversedLoop, loopPastTheEnd, unpitched})},
        {"three zones on the same keys, tried in FluidSynth's order",
         withInstrumentZones({{{looped, {GEN_SAMPLEID, 0}}, {}},
                              {{{GEN_PAN, signedAmount(300)}, looped, {GEN_SAMPLEID, 1}}, {}},
                              {{{GEN_PAN, signedAmount(-300)}, looped, {GEN_SAMPLEID, 2}}, {}}},
                             {sineSample(440, 22050, 44100, 0.3),
                              sineSample(554, 22050, 44100, 0.7),
                              sineSample(659, 22050, 44100, 0.1)})},
        {"a stereo pair",
         withInstrumentZones({{{{GEN_PAN, signedAmount(-500)}, looped, {GEN_SAMPLEID, 0}}, {}},
                              {{{GEN_PAN, signedAmount(500)}, looped, {GEN_SAMPLEID, 1}}, {}}},
                             {left, right})},
    };
    for (const auto& [what, description] : cases) {
        SCOPED_TRACE(what);
        const std::string path = folder.filePath("case.sf2").toStdString();
        const std::vector<std::uint8_t> bytes = soundFontBytes(description);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before it is read. Every case reuses the path, which works because the image of the case
        // before is released at the end of its round.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        const auto image = imageOf(path);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(largestDifference(path, *image, 0, 0, someNotes), 0.0);
    }
    // Preset-level generators and modulators add to the instrument's; a preset global zone.
    SoundFontDescription presetLevel = singleSampleSoundFont(0, 0, sineSample(440));
    // The first zone names no instrument and is therefore the global one: 3 dB of attenuation, an
    // octave down and a modulator for both others. Keys 36, 60 and 61 go to the second zone, 84
    // and 100 to the third.
    presetLevel.presets[0].zones = {
        {{{GEN_ATTENUATION, 30}, {GEN_COARSETUNE, signedAmount(-12)}}, {{0x0081, GEN_PAN, 300}}},
        {{{GEN_KEYRANGE, rangeAmount(0, 70)}, {GEN_PAN, signedAmount(250)}, {GEN_INSTRUMENT, 0}},
         {}},
        {{{GEN_KEYRANGE, rangeAmount(71, 127)}, {GEN_INSTRUMENT, 0}}, {}}};
    // One low byte for each 16-bit frame, extending it to 24 bits: a frame of 1 becomes 256 + 0x33
    // = 307.
    presetLevel.samples[0].lowBytes.assign(presetLevel.samples[0].frames.size(), 0x33);
    presetLevel.versionMinor = 4; // 24-bit samples count from 2.04 on
    const std::string path = folder.filePath("preset-level.sf2").toStdString();
    const std::vector<std::uint8_t> bytes = soundFontBytes(presetLevel);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const auto image = imageOf(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(largestDifference(path, *image, 0, 0, someNotes), 0.0) << "preset level";
}

std::variant<std::shared_ptr<const SoundFontImage>, SoundFontImage::Failure>
readBytes(std::vector<std::uint8_t> bytes) {
    // The image is played after this function has returned, so the bytes go into a shared buffer
    // instead of staying in the argument.
    auto buffer = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return SoundFontImage::read(SoundFontBytes::hold(buffer, 0, buffer->size()));
}

TEST(SoundFontImage, DamageIsRefusedWithAReasonAndNeverReadOutsideTheBytes) {
    const std::vector<std::uint8_t> good =
        soundFontBytes(singleSampleSoundFont(0, 0, sineSample(440)));
    // The undamaged font has to be accepted, or the refusals below would prove nothing about the
    // changes made to it.
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const SoundFontImage>>(readBytes(good)));
    SoundFontDescription badInstrument = singleSampleSoundFont(0, 0, sineSample(440));
    // Relies on the reference to the instrument being the last generator of its zone. The sample
    // reference in badSample is changed in the same way.
    badInstrument.presets[0].zones[0].generators.back().amount = 7;
    SoundFontDescription badSample = singleSampleSoundFont(0, 0, sineSample(440));
    badSample.instruments[0].zones[0].generators.back().amount = 9;
    SoundFontDescription compressed = singleSampleSoundFont(0, 0, sineSample(440));
    // Only the version differs here; the samples are still plain ones. The major version alone has
    // to bring the refusal, with the compressed flag set.
    compressed.versionMajor = 3;
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> refused = {
        {"empty", {}},
        {"not RIFF", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}},
        {"the header alone", {good.begin(), good.begin() + 12}},
        {"a preset naming an instrument that does not exist", soundFontBytes(badInstrument)},
        {"an instrument naming a sample that does not exist", soundFontBytes(badSample)},
        {"compressed samples", soundFontBytes(compressed)},
    };
    for (const auto& [what, bytes] : refused) {
        const auto read = readBytes(bytes);
        ASSERT_TRUE(std::holds_alternative<SoundFontImage::Failure>(read)) << what;
        EXPECT_FALSE(std::get<SoundFontImage::Failure>(read).message.empty()) << what;
    }
    EXPECT_TRUE(
        std::get<SoundFontImage::Failure>(readBytes(soundFontBytes(compressed))).compressed);
    // An SF3 file as its writers lay it out, Vorbis streams in a sample chunk with no pad byte
    // after an odd length: compressed (left to FluidSynth's own loader), not damaged.
    SoundFontDescription vorbis = singleSampleSoundFont(0, 0, vorbisSample(sineSample(440)));
    vorbis.versionMajor = 3;
    for (bool extraByte : {false, true}) {
        const auto read = readBytes(soundFontBytes(vorbis, extraByte));
        ASSERT_TRUE(std::holds_alternative<SoundFontImage::Failure>(read)) << extraByte;
        EXPECT_TRUE(std::get<SoundFontImage::Failure>(read).compressed)
            << extraByte << ": " << std::get<SoundFontImage::Failure>(read).message;
    }
    // Every byte of the tables changed to extreme values, and every length cut: read or refused,
    // never a read past the buffer (the sanitizer builds see that), and a read one plays.
    Synth synth;
    std::vector<float> out(2 * 256);
    // Goes byte by byte through the first 200 bytes, then in steps of 97 (199, 200, 297, 394)
    // through the long middle, and byte by byte again once it lands within the last 400.
    for (std::size_t at = 0; at < good.size();
         at += (at < 200 || at > good.size() - 400) ? 1 : 97) {
        for (const std::uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
            // A fresh copy each time, so that at most one byte differs from the good font.
            std::vector<std::uint8_t> damaged = good;
            damaged[at] = value;
            const auto read = readBytes(damaged);
            // A refusal needs no further check here. An image that was read is played, since a bad
            // offset may only show when the voices fetch their samples; what it sounds like is not
            // judged.
            if (const auto* image = std::get_if<std::shared_ptr<const SoundFontImage>>(&read)) {
                fluid_sfont_t* soundFont = SynthSoundFont::create(*image, "damaged");
                const int id = fluid_synth_add_sfont(synth.synth, soundFont);
                // The result is ignored: the changed byte may have been part of the preset's bank
                // or program number.
                fluid_synth_program_select(synth.synth, 0, id, 0, 0);
                fluid_synth_noteon(synth.synth, 0, 60, 100);
                fluid_synth_write_float(synth.synth, 256, out.data(), 0, 2, out.data(), 1, 2);
                fluid_synth_system_reset(synth.synth);
                fluid_synth_all_sounds_off(synth.synth, -1);
                // One block of 64 frames lets the silenced voices end before the font they play
                // from is taken away.
                fluid_synth_write_float(synth.synth, 64, out.data(), 0, 2, out.data(), 1, 2);
                // Removing the font hands it back without freeing it, so it is destroyed by hand
                // afterwards. The other order would leave the synthesizer with a dangling font,
                // and without the removal the fonts would pile up in the one synthesizer that
                // serves the whole loop.
                fluid_synth_remove_sfont(synth.synth, soundFont);
                SynthSoundFont::destroy(soundFont);
            }
        }
    }
    // Prefixes of 0, 7, 14 bytes and so on, always short of the whole file.
    for (std::size_t size = 0; size < good.size(); size += 7) {
        const auto read =
            readBytes({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)});
        // Either outcome will do, but a successful read must carry an image. The order of the two
        // conditions matters, as std::get throws when the variant holds a Failure.
        EXPECT_TRUE(std::holds_alternative<SoundFontImage::Failure>(read) ||
                    std::get<std::shared_ptr<const SoundFontImage>>(read) != nullptr);
    }
}

} // namespace
