/*
 * Builds a complete SoundFont 2 file in memory from a description of samples, instruments and
 * presets. Samples are laid out first, since their headers store positions in the joined data. One
 * function then flattens the zones of presets and of instruments into tables, and nested RIFF
 * chunks wrap the whole. Records refer to each other by index, so the order of the description's
 * lists decides which numbers its generators and links must use.
 */
#include "SoundFontFile.h"

#include <cmath>
#include <fluidsynth.h>
#include <string_view>

namespace quavero::testing {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, and higher bytes are dropped: 0x1234 with width 2 gives 34 12.
void appendLittle(Bytes& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void appendTag(Bytes& out, std::string_view tag) {
    out.insert(out.end(), tag.begin(), tag.end());
}

// Fixed-width field: a short name is filled up with zeros, a long one is cut and then has no
// terminating zero.
void appendName(Bytes& out, const std::string& name, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    }
}

// The size field leaves out the pad byte that keeps chunks at even offsets: 3 data bytes give size
// 3 but 12 bytes in all.
Bytes chunk(std::string_view tag, const Bytes& data) {
    Bytes out;
    appendTag(out, tag);
    appendLittle(out, static_cast<std::uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) {
        out.push_back(0);
    }
    return out;
}

// The type tag counts as data, so a list holding one 12-byte chunk has size 16.
Bytes list(std::string_view type, const std::vector<Bytes>& chunks) {
    Bytes data;
    appendTag(data, type);
    for (const Bytes& c : chunks) {
        data.insert(data.end(), c.begin(), c.end());
    }
    return chunk("LIST", data);
}

// The bag, modulator and generator tables of a list of headers' zones.
struct ZoneTables {
    Bytes bags, modulators, generators;
    // One entry for each header plus a closing one, which the terminal header uses.
    std::vector<std::uint16_t> firstBag;
};

// A header stores only its first bag, and a bag only its first generator and modulator; each range
// ends where the next record's begins. Two headers with 2 and 1 zones get firstBag 0, 2, 3. The
// counters are 16 bits wide like the fields they fill, so a table can't number more than 65535
// records.
ZoneTables zoneTables(const std::vector<const std::vector<SoundFontZone>*>& zonesOfEach) {
    ZoneTables tables;
    std::uint16_t bag = 0, generator = 0, modulator = 0;
    for (const auto* zones : zonesOfEach) {
        tables.firstBag.push_back(bag);
        for (const SoundFontZone& zone : *zones) {
            // Written before the zone's own records are counted, so the bag points at the first of
            // them.
            appendLittle(tables.bags, generator, 2);
            appendLittle(tables.bags, modulator, 2);
            ++bag;
            for (const SoundFontGenerator& g : zone.generators) {
                appendLittle(tables.generators, g.id, 2);
                appendLittle(tables.generators, g.amount, 2);
                ++generator;
            }
            for (const SoundFontModulator& m : zone.modulators) {
                appendLittle(tables.modulators, m.source, 2);
                appendLittle(tables.modulators, m.destination, 2);
                appendLittle(tables.modulators, static_cast<std::uint16_t>(m.amount), 2);
                appendLittle(tables.modulators, m.amountSource, 2);
                appendLittle(tables.modulators, m.transform, 2);
                ++modulator;
            }
        }
    }
    tables.firstBag.push_back(bag);
    // The terminal records.
    appendLittle(tables.bags, generator, 2);
    // This last bag closes the ranges of the last real zone; without it a reader could not tell
    // where they end.
    appendLittle(tables.bags, modulator, 2);
    appendLittle(tables.generators, 0, 4);
    appendLittle(tables.modulators, 0, 10);
    return tables;
}

} // namespace

// The low bound goes into the low byte: 60 to 72 gives 0x483C.
std::uint16_t rangeAmount(int low, int high) {
    return static_cast<std::uint16_t>((low & 0xFF) | (high & 0xFF) << 8);
}

// Keeps the two's complement bits for an unsigned field: -120 becomes 0xFF88.
std::uint16_t signedAmount(int value) {
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
}

std::vector<std::uint8_t> soundFontBytes(const SoundFontDescription& description) {
    // Silent frames after each sample, as the format requires, so that interpolation past the end
    // doesn't run into the next sample.
    constexpr std::uint32_t padding = 46;
    Bytes samples, lowBytes, headers;
    bool anyLowBytes = false;
    for (const SoundFontSample& sample : description.samples) {
        // Settled before the main loop because the sm24 chunk covers all samples or is left out.
        // If one sample has low bytes, the others get zeros, which keeps both chunks aligned frame
        // by frame.
        anyLowBytes = anyLowBytes || !sample.lowBytes.empty();
    }
    for (const SoundFontSample& sample : description.samples) {
        // Positions count 16-bit frames, not bytes. After a first sample of 100 frames and its
        // padding, the second starts at 146.
        const auto start = static_cast<std::uint32_t>(samples.size() / 2);
        for (std::int16_t frame : sample.frames) {
            appendLittle(samples, static_cast<std::uint16_t>(frame), 2);
        }
        for (std::size_t i = 0; i < sample.frames.size(); ++i) {
            lowBytes.push_back(i < sample.lowBytes.size() ? sample.lowBytes[i] : 0);
        }
        samples.insert(samples.end(), padding * 2, 0);
        lowBytes.insert(lowBytes.end(), padding, 0);
        const auto end = start + static_cast<std::uint32_t>(sample.frames.size());
        appendName(headers, sample.name, 20);
        appendLittle(headers, start, 4);
        appendLittle(headers, end, 4);
        // Loop points are relative to the sample in the description but absolute in the file: with
        // start 146, a loopStart of 10 is stored as 156.
        appendLittle(headers, start + sample.loopStart, 4);
        appendLittle(headers, start + sample.loopEnd, 4);
        appendLittle(headers, sample.sampleRate, 4);
        headers.push_back(sample.rootKey);
        headers.push_back(static_cast<std::uint8_t>(sample.fineTune));
        appendLittle(headers, sample.link, 2);
        appendLittle(headers, sample.type, 2);
    }
    appendName(headers, "EOS", 20);
    // With the 20-byte name this makes 46 bytes, the same size as a real sample header.
    headers.insert(headers.end(), 26, 0);
    // Unlike the pad byte that chunk() adds, this one is counted in the size: 147 bytes become
    // 148, the even size expected of sm24.
    if (lowBytes.size() % 2 != 0) {
        lowBytes.push_back(0);
    }

    std::vector<const std::vector<SoundFontZone>*> presetZones, instrumentZones;
    for (const SoundFontPreset& preset : description.presets) {
        presetZones.push_back(&preset.zones);
    }
    for (const SoundFontInstrument& instrument : description.instruments) {
        instrumentZones.push_back(&instrument.zones);
    }
    const ZoneTables presetTables = zoneTables(presetZones);
    const ZoneTables instrumentTables = zoneTables(instrumentZones);
    Bytes presetHeaders, instrumentHeaders;
    // Runs one step past the last preset to write the terminal record. The terminal test must
    // guard each use of presets[i], while firstBag does have an entry for that step.
    for (std::size_t i = 0; i <= description.presets.size(); ++i) {
        const bool terminal = i == description.presets.size();
        appendName(presetHeaders, terminal ? "EOP" : description.presets[i].name, 20);
        appendLittle(presetHeaders,
                     terminal ? 0 : static_cast<std::uint32_t>(description.presets[i].program), 2);
        appendLittle(presetHeaders,
                     terminal ? 0 : static_cast<std::uint32_t>(description.presets[i].bank), 2);
        appendLittle(presetHeaders, presetTables.firstBag[i], 2);
        appendLittle(presetHeaders, 0, 12);
    }
    // The same extra step closes the instrument table; its firstBag ends the last instrument's
    // zones.
    for (std::size_t i = 0; i <= description.instruments.size(); ++i) {
        const bool terminal = i == description.instruments.size();
        appendName(instrumentHeaders, terminal ? "EOI" : description.instruments[i].name, 20);
        appendLittle(instrumentHeaders, instrumentTables.firstBag[i], 2);
    }

    Bytes version;
    appendLittle(version, description.versionMajor, 2);
    appendLittle(version, description.versionMinor, 2);
    Bytes name;
    // Nine characters in a width of 10 leave a terminating zero and an even length.
    appendName(name, "Test bank", 10);
    std::vector<Bytes> sampleChunks = {chunk("smpl", samples)};
    if (anyLowBytes) {
        sampleChunks.push_back(chunk("sm24", lowBytes));
    }
    // The format fixes the order of the three lists and of the nine tables inside pdta, so the
    // parts can't be rearranged.
    const Bytes body = [&] {
        Bytes out;
        appendTag(out, "sfbk");
        for (const Bytes& part :
             {list("INFO", {chunk("ifil", version), chunk("INAM", name)}),
              list("sdta", sampleChunks),
              list("pdta",
                   {chunk("phdr", presetHeaders), chunk("pbag", presetTables.bags),
                    chunk("pmod", presetTables.modulators), chunk("pgen", presetTables.generators),
                    chunk("inst", instrumentHeaders), chunk("ibag", instrumentTables.bags),
                    chunk("imod", instrumentTables.modulators),
                    chunk("igen", instrumentTables.generators), chunk("shdr", headers)})}) {
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }();
    Bytes file;
    appendTag(file, "RIFF");
    // The RIFF size includes the "sfbk" tag but not these first eight bytes.
    appendLittle(file, static_cast<std::uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

SoundFontSample sineSample(double frequency, int frames, int sampleRate, double amplitude) {
    SoundFontSample sample;
    sample.name = "sine";
    sample.sampleRate = static_cast<std::uint32_t>(sampleRate);
    sample.frames.resize(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        // The amplitude is a fraction of full scale: 0.5 peaks near 16384, and values above 1
        // would leave the 16-bit range.
        sample.frames[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * i / sampleRate)));
    }
    // A loop of whole periods, so that it joins without a step.
    const double period = sampleRate / frequency;
    // At 441 Hz, 44100 frames a second and 1000 frames, a period is 100 frames: the loop takes 8
    // periods, starts at 100 and ends at 900.
    const auto periods = static_cast<int>((frames * 0.8) / period);
    sample.loopStart =
        static_cast<std::uint32_t>(std::lround(std::ceil(frames * 0.1 / period) * period));
    sample.loopEnd = sample.loopStart + static_cast<std::uint32_t>(std::lround(periods * period));
    // Rounding the start up to a whole period can push a short sample's loop to its end: 100
    // frames with a period of 50 give 50 to 100, cut here to 99, no longer a whole period.
    if (sample.loopEnd >= static_cast<std::uint32_t>(frames)) {
        sample.loopEnd = static_cast<std::uint32_t>(frames - 1);
    }
    return sample;
}

SoundFontDescription singleSampleSoundFont(int bank, int program, SoundFontSample sample) {
    SoundFontDescription description;
    description.samples.push_back(std::move(sample));
    // The sample index must be the last generator of an instrument zone, as the instrument index
    // must be in a preset zone. Both are 0 because there is just one of each; sample mode 1 makes
    // the note loop continuously.
    description.instruments.push_back({"sine", {{{{GEN_SAMPLEMODE, 1}, {GEN_SAMPLEID, 0}}, {}}}});
    description.presets.push_back({"sine", program, bank, {{{{GEN_INSTRUMENT, 0}}, {}}}});
    return description;
}

} // namespace quavero::testing
