/*
 * Turns the bytes of a SoundFont 2 file into a SoundFontImage whose presets are sorted by bank and
 * program for lookup. The reader works in a fixed order: the chunks give the raw zones and the
 * place of the sample data, the sample headers give each sample's window and whether it is valid,
 * and the presets then import the instruments they name, which look at that validity. A failure at
 * one step ends the reading and is handed back in place of an image. Sample frames are not copied:
 * the image points into the bytes and holds on to them.
 */
#include "media/synth/SoundFontImage.h"

#include "media/synth/FluidSynthLibrary.h"
#include "media/synth/SoundFontBytes.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <tuple>

namespace quavero::media {

namespace {

// Zones store values and set bits by FluidSynth's generator numbers, so headers with another count
// of generators must stop the build.
static_assert(SoundFontImage::generatorCount == GEN_LAST);

// Sizes of the records of the preset data.
constexpr std::size_t presetHeaderSize = 38;
// Two words: the index of the zone's first generator and that of its first modulator. A zone ends
// where the next record's indices begin.
constexpr std::size_t bagSize = 4;
// Five words, read in file order into a RawModulator.
constexpr std::size_t modulatorSize = 10;
// A word for the generator's number and a word for its amount.
constexpr std::size_t generatorSize = 4;
// The word at byte 20, the last of the record, is the index of the instrument's first bag.
constexpr std::size_t instrumentHeaderSize = 22;
// A name of 20 bytes, five double words, two single bytes (root key and fine tune) and two words,
// of which the type at byte 44 is read and the one at byte 42 is not.
constexpr std::size_t sampleHeaderSize = 46;
// The zero frames every sample is followed by; dynamic sample loading plays them too.
constexpr unsigned paddingFrames = 46;
// FluidSynth scales attenuation as the hardware the format came from did.
constexpr float attenuationFactor = 0.4f;

// Little-endian, so the bytes 0x34 0x12 give 0x1234. There is no bounds check: callers read inside
// a chunk whose size they have checked.
std::uint16_t word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Each byte is widened to 32 bits before its shift. Shifted by 24 as a plain int, a byte of 128 or
// more would run into the sign bit. Like word(), it relies on the caller for the range.
std::uint32_t doubleWord(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// False when fewer than four bytes are left, so it may be asked about a position near the end of
// the bytes. The tag must be four characters long, since that is what the range check covers.
bool hasTag(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
    return at + 4 <= bytes.size() &&
           std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char t, std::uint8_t b) { return static_cast<std::uint8_t>(t) == b; });
}

// Stops at the first zero byte or after `length` bytes, so a name that fills its whole field needs
// no terminator.
std::string fixedString(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length && bytes[at + i] != 0; ++i) {
        text.push_back(static_cast<char>(bytes[at + i]));
    }
    return text;
}

// Positions count from the start of the file's bytes, not from the enclosing chunk. `found` tells
// an empty chunk from one that is absent, which size alone cannot.
struct Chunk {
    std::size_t begin = 0; // of the chunk's data
    std::size_t size = 0;
    bool found = false;
};

// The sub-chunks of [begin, end) in order; lengths that run past the end are cut to it. As in
// FluidSynth's loader, one chunk follows the other with no pad byte after an odd length: an SF3
// file's compressed sample chunk is often odd, and what follows it comes at once.
template <typename Visit>
void forEachChunk(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end,
                  Visit visit) {
    std::size_t at = begin;
    // A chunk header takes 8 bytes; fewer than that left over at the end are ignored.
    while (at + 8 <= end) {
        const std::size_t length = doubleWord(bytes, at + 4);
        const std::size_t dataBegin = at + 8;
        // The loop condition keeps dataBegin at or before `end`, so the subtraction cannot wrap.
        // With a header at 12, an end of 100 and a stated length of 200, the data begins at 20 and
        // the size is cut to 80.
        const std::size_t size = std::min(length, end - dataBegin);
        // The visitor gets the header's position to compare the tag, and the chunk to read the
        // data. It has no way to end the walk.
        visit(at, Chunk{dataBegin, size, true});
        // A chunk that reaches the end is the last one. Comparing with the room that is left,
        // before adding, keeps an enormous length from wrapping `at` round to an earlier position.
        if (length >= end - dataBegin) {
            break;
        }
        at = dataBegin + length;
    }
}

// A generator as the file has it.
struct RawGenerator {
    std::uint16_t id;
    // The bare 16 bits, whose meaning depends on the id: two bytes for a range, an unsigned index
    // for an instrument or sample, a signed number for the rest.
    std::uint16_t amount;
};

struct RawModulator {
    std::uint16_t source;
    std::uint16_t destination;
    std::int16_t amount;
    std::uint16_t amountSource;
    // Any value but 0 mutes the modulator when it is imported.
    std::uint16_t transform;
};

// What one bag record covers, in file order and before any rule has dropped or merged entries.
struct RawZone {
    std::vector<RawGenerator> generators;
    std::vector<RawModulator> modulators;
};

// Turns down reserved numbers, numbers past the last one a file may use, and the instrument link,
// which belongs to presets. The upper limit also matters for memory: the number later serves as an
// index into a zone's values.
bool validInstrumentGenerator(std::uint16_t id) {
    if (id > GEN_OVERRIDEROOTKEY) {
        return false;
    }
    switch (id) {
    case GEN_UNUSED1:
    case GEN_UNUSED2:
    case GEN_UNUSED3:
    case GEN_UNUSED4:
    case GEN_RESERVED1:
    case GEN_RESERVED2:
    case GEN_RESERVED3:
    case GEN_INSTRUMENT:
        return false;
    default:
        return true;
    }
}

// The instrument rules, less the generators that a preset may not set: those that move sample
// addresses, fix the key or velocity, choose the loop mode, exclusive class or root key, or name a
// sample.
bool validPresetGenerator(std::uint16_t id) {
    if (!validInstrumentGenerator(id)) {
        return false;
    }
    switch (id) {
    case GEN_STARTADDROFS:
    case GEN_ENDADDROFS:
    case GEN_STARTLOOPADDROFS:
    case GEN_ENDLOOPADDROFS:
    case GEN_STARTADDRCOARSEOFS:
    case GEN_ENDADDRCOARSEOFS:
    case GEN_STARTLOOPADDRCOARSEOFS:
    case GEN_KEYNUM:
    case GEN_VELOCITY:
    case GEN_ENDLOOPADDRCOARSEOFS:
    case GEN_SAMPLEMODE:
    case GEN_EXCLUSIVECLASS:
    case GEN_OVERRIDEROOTKEY:
    case GEN_SAMPLEID:
        return false;
    default:
        return true;
    }
}

// A modulator's source in FluidSynth's terms: its index and flags.
struct Source {
    std::uint8_t index = 0;
    std::uint8_t flags = 0;
    bool known = true; // false for a source type FluidSynth does not know
};

// Bits 0 to 6 are the index, bit 7 tells a MIDI controller from a general source, bit 8 is the
// direction, bit 9 the polarity and bits 10 to 15 the curve. For example, 0x0502 has index 2 with
// bits 8 and 10 set: a general source, negative, unipolar, with curve 1, concave.
Source importSource(std::uint16_t raw) {
    Source source;
    source.index = raw & 127;
    std::uint8_t& flags = source.flags;
    flags = ((raw & (1 << 7)) != 0 ? FLUID_MOD_CC : FLUID_MOD_GC) |
            ((raw & (1 << 8)) != 0 ? FLUID_MOD_NEGATIVE : FLUID_MOD_POSITIVE) |
            ((raw & (1 << 9)) != 0 ? FLUID_MOD_BIPOLAR : FLUID_MOD_UNIPOLAR);
    switch ((raw >> 10) & 63) {
    case 0:
        flags |= FLUID_MOD_LINEAR;
        break;
    case 1:
        flags |= FLUID_MOD_CONCAVE;
        break;
    case 2:
        flags |= FLUID_MOD_CONVEX;
        break;
    case 3:
        flags |= FLUID_MOD_SWITCH;
        break;
    default:
        // No curve flag is set for such a source; the caller mutes the modulator instead.
        source.known = false;
        break;
    }
    return source;
}

// Lets controller sources pass unjudged, as validControllerSource() does with general ones, so
// that validSources() can put both questions to each source.
bool validNonControllerSource(Source source) {
    if ((source.flags & FLUID_MOD_CC) != 0) {
        return true;
    }
    switch (source.index) {
    case FLUID_MOD_NONE:
    case FLUID_MOD_VELOCITY:
    case FLUID_MOD_KEY:
    case FLUID_MOD_KEYPRESSURE:
    case FLUID_MOD_CHANNELPRESSURE:
    case FLUID_MOD_PITCHWHEEL:
    case FLUID_MOD_PITCHWHEELSENS:
        return true;
    default:
        return false;
    }
}

// Controllers that select banks, enter data or change the channel's mode modulate nothing.
bool validControllerSource(Source source) {
    if ((source.flags & FLUID_MOD_CC) == 0) {
        return true;
    }
    const std::uint8_t index = source.index;
    // In MIDI's numbering, 0 and 32 select the bank, 6 and 38 enter data, 98 to 101 choose the
    // parameter that the data is for, and 120 upwards are channel mode messages.
    return index != 0 && index != 32 && index != 6 && index != 38 && (index < 98 || index > 101) &&
           index < 120;
}

bool validSources(const SoundFontImage::Modulator& m) {
    // Without a first source there is nothing to modulate with, so that case is refused. A missing
    // second source is accepted, as it merely leaves the first one unscaled.
    const bool source1None = (m.flags1 & FLUID_MOD_CC) == 0 && m.source1 == FLUID_MOD_NONE;
    const Source first{m.source1, m.flags1};
    const Source second{m.source2, m.flags2};
    return validNonControllerSource(first) && !source1None && validNonControllerSource(second) &&
           validControllerSource(first) && validControllerSource(second);
}

// Converts all the raw modulators first, because whether one is kept depends on those after it.
// FluidSynth objects are made at the end, for the survivors alone.
std::vector<SoundFontImage::Modulator> importModulators(const std::vector<RawModulator>& raw) {
    std::vector<SoundFontImage::Modulator> imported;
    imported.reserve(raw.size());
    for (const RawModulator& source : raw) {
        SoundFontImage::Modulator m;
        m.amount = source.amount;
        const Source first = importSource(source.source);
        m.source1 = first.index;
        m.flags1 = first.flags;
        // An amount of 0 mutes the modulator without removing it from the list, so it can still
        // replace an earlier one of the same kind. Dropping it here would bring that earlier one
        // back.
        if (!first.known) {
            m.amount = 0;
        }
        if ((m.flags1 & FLUID_MOD_CC) == 0 && m.source1 == FLUID_MOD_NONE) {
            m.amount = 0;
        }
        m.destination = static_cast<std::uint8_t>(source.destination);
        const Source second = importSource(source.amountSource);
        m.source2 = second.index;
        m.flags2 = second.flags;
        if (!second.known) {
            m.amount = 0;
        }
        // Polarity means nothing where there is no second source. With the bit cleared, two
        // modulators that differ in it alone end up with the same flags.
        if ((m.flags2 & FLUID_MOD_CC) == 0 && m.source2 == FLUID_MOD_NONE) {
            m.flags2 &= static_cast<std::uint8_t>(~FLUID_MOD_BIPOLAR);
        }
        if (source.transform != 0) {
            m.amount = 0;
        }
        imported.push_back(m);
    }
    // A modulator with sources that cannot modulate, or one that a later modulator of the same
    // kind replaces, is dropped; at most 64 remain.
    std::vector<SoundFontImage::Modulator> kept;
    for (std::size_t i = 0; i < imported.size(); ++i) {
        // The last of a kind wins and the order is otherwise kept: kinds A, B, A leave B and then
        // the second A. The search covers the later entries as imported, before their own sources
        // are judged.
        const bool replacedLater = std::any_of(
            imported.begin() + static_cast<std::ptrdiff_t>(i) + 1, imported.end(),
            [&](const SoundFontImage::Modulator& later) { return imported[i].sameKindAs(later); });
        if (validSources(imported[i]) && !replacedLater) {
            kept.push_back(imported[i]);
        }
    }
    // The cut comes after the dropping, so replaced and invalid modulators take up none of the 64
    // places. The earliest in the file are the ones that stay.
    if (kept.size() > SoundFontImage::maximumModulators) {
        kept.resize(SoundFontImage::maximumModulators);
    }
    for (SoundFontImage::Modulator& m : kept) {
        fluid_mod_t* made = fluidsynth().new_fluid_mod();
        fluidsynth().fluid_mod_set_source1(made, m.source1, m.flags1);
        fluidsynth().fluid_mod_set_source2(made, m.source2, m.flags2);
        fluidsynth().fluid_mod_set_dest(made, m.destination);
        fluidsynth().fluid_mod_set_amount(made, m.amount);
        // Copies of the modulator share this one object, and the last of them gives it back to the
        // library that made it. The const_cast is needed because the pointer is kept const while
        // the library's delete function takes a mutable one.
        m.fluid = std::shared_ptr<const fluid_mod_t>(made, [](const fluid_mod_t* mod) {
            fluidsynth().delete_fluid_mod(const_cast<fluid_mod_t*>(mod));
        });
    }
    return kept;
}

} // namespace

// The parser: FluidSynth's reading rules over the file's records.
class SoundFontImageReader {
public:
    using Failure = SoundFontImage::Failure;

    // The span is taken from `bytes` before the body moves the pointer into the image. It stays
    // valid from then on because the image owns the bytes it views.
    explicit SoundFontImageReader(std::shared_ptr<const SoundFontBytes> bytes)
        : image_(new SoundFontImage), bytes_(bytes->bytes()) {
        image_->bytes_ = std::move(bytes);
    }

    // To be called once per reader: on success the image is moved out and the reader has none
    // left.
    std::variant<std::shared_ptr<const SoundFontImage>, Failure> read();

private:
    struct Tables {
        Chunk phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    };

    std::optional<Failure> readChunks();
    std::optional<Failure> readInfo(const Chunk& info);
    std::optional<Failure> readSampleData(const Chunk& sdta);
    std::optional<Failure> readTables(const Chunk& pdta);
    // Zones of the headers in [headers], each a bag range, with their generators and modulators.
    std::optional<Failure> readZones(const Chunk& headers, std::size_t headerSize,
                                     std::size_t bagIndexAt, const Chunk& bags,
                                     const Chunk& modulators, const Chunk& generators,
                                     std::vector<std::vector<RawZone>>& zones);
    std::optional<Failure> readSamples();
    std::optional<Failure> readPresets();
    const SoundFontImage::Instrument* instrument(std::size_t index,
                                                 std::optional<Failure>& failure);
    void importGenerators(const std::vector<RawGenerator>& generators,
                          const SoundFontImage::Zone* global, SoundFontImage::Zone& zone);

    // The false sets damage apart from compressed samples, which are reported with true.
    static Failure damaged(const std::string& what) {
        return {"The SoundFont is damaged: " + what, false};
    }

    std::shared_ptr<SoundFontImage> image_;
    std::span<const std::uint8_t> bytes_;
    // Both stay 0 when the file states no version. Such a file passes the version check, but its
    // 24-bit samples are not taken up.
    int versionMajor_ = 0;
    int versionMinor_ = 0;
    Chunk samples_, lowBytes_;
    Tables tables_;
    // Indexed by the header's place in the file, with an entry for a header that has no zones too,
    // so that preset and instrument numbers can be used directly.
    std::vector<std::vector<RawZone>> presetZones_;
    std::vector<std::vector<RawZone>> instrumentZones_;
    std::vector<int> sampleValid_; // 1 when FluidSynth would keep the sample
    // From an instrument's number in the file to its place in the image. Empty until a preset
    // first names the instrument, so the two numberings usually differ.
    std::vector<std::optional<int>> importedInstruments_;
};

std::variant<std::shared_ptr<const SoundFontImage>, SoundFontImage::Failure>
SoundFontImage::read(std::shared_ptr<const SoundFontBytes> bytes) {
    return SoundFontImageReader(std::move(bytes)).read();
}

const SoundFontImage::Preset* SoundFontImage::findPreset(int bank, int program) const {
    // Relies on the order readPresets() leaves behind. Where several presets have the same bank
    // and program, the search stops at the first of them.
    const auto found = std::lower_bound(presets_.begin(), presets_.end(), std::pair(bank, program),
                                        [](const Preset& preset, std::pair<int, int> key) {
                                            return std::pair(preset.bank, preset.program) < key;
                                        });
    // The search gives the first preset not below the key, which may be another one. Asked for
    // program 5 of bank 0 with 4 and 6 present, it lands on 6, and this check turns that into
    // nullptr.
    if (found == presets_.end() || found->bank != bank || found->program != program) {
        return nullptr;
    }
    return &*found;
}

std::variant<std::shared_ptr<const SoundFontImage>, SoundFontImage::Failure>
SoundFontImageReader::read() {
    if (auto failure = readChunks()) {
        return *failure;
    }
    // Has to come before the presets, whose instruments ask which samples are valid and need the
    // table of imported instruments sized here.
    if (auto failure = readSamples()) {
        return *failure;
    }
    // The presets' modulators are FluidSynth's own objects: the library is needed from here on
    // (the process may still be loading it on another thread).
    if (const FluidSynthLibrary& library = FluidSynthLibrary::instance(); !library.loaded()) {
        return SoundFontImage::Failure{.message = "FluidSynth: " + library.failure()};
    }
    if (auto failure = readPresets()) {
        return *failure;
    }
    return std::shared_ptr<const SoundFontImage>(std::move(image_));
}

std::optional<SoundFontImage::Failure> SoundFontImageReader::readChunks() {
    // Files shorter than 12 bytes fail here too, as hasTag() is false past the end.
    if (!hasTag(bytes_, 0, "RIFF") || !hasTag(bytes_, 8, "sfbk")) {
        return Failure{"This is not a SoundFont 2 file", false};
    }
    // Writers get the RIFF size wrong both ways: the chunks are walked to the end of the bytes.
    Chunk info, sdta, pdta;
    // The first 12 bytes are the RIFF tag, its size and the form type; the lists follow. If a list
    // occurs twice, the later one counts.
    forEachChunk(bytes_, 12, bytes_.size(), [&](std::size_t at, const Chunk& chunk) {
        if (!hasTag(bytes_, at, "LIST") || chunk.size < 4) {
            return;
        }
        // The list's type takes the first four bytes of its data, and its sub-chunks start after
        // it. The size check above keeps this subtraction from wrapping.
        const Chunk inner{chunk.begin + 4, chunk.size - 4, true};
        if (hasTag(bytes_, chunk.begin, "INFO")) {
            info = inner;
        } else if (hasTag(bytes_, chunk.begin, "sdta")) {
            sdta = inner;
        } else if (hasTag(bytes_, chunk.begin, "pdta")) {
            pdta = inner;
        }
    });
    if (!pdta.found) {
        return damaged("it has no preset data");
    }
    // Read before the sample data, because the version decides whether 24-bit samples are looked
    // for. A file without this list, or without sample data, is still read on.
    if (info.found) {
        if (auto failure = readInfo(info)) {
            return failure;
        }
    }
    if (sdta.found) {
        if (auto failure = readSampleData(sdta)) {
            return failure;
        }
    }
    return readTables(pdta);
}

std::optional<SoundFontImage::Failure> SoundFontImageReader::readInfo(const Chunk& info) {
    std::optional<Failure> failure;
    forEachChunk(bytes_, info.begin, info.begin + info.size,
                 [&](std::size_t at, const Chunk& chunk) {
                     // The walk cannot be broken off, so once something has failed the remaining
                     // visits do nothing and the first failure is the one reported.
                     if (!hasTag(bytes_, at, "ifil") || failure) {
                         return;
                     }
                     if (chunk.size != 4) {
                         failure = damaged("its version chunk has the wrong size");
                         return;
                     }
                     versionMajor_ = word(bytes_, chunk.begin);
                     versionMinor_ = word(bytes_, chunk.begin + 2);
                 });
    if (failure) {
        return failure;
    }
    // Told by the version alone, before any sample header is read. readSamples() catches
    // compressed samples in a file that states another version.
    if (versionMajor_ == 3) {
        return Failure{"The SoundFont's samples are compressed (SoundFont 3)", true};
    }
    // Leaves version 2, and 0 for a file that states none.
    if (versionMajor_ == 1 || versionMajor_ > 3) {
        return Failure{"SoundFont version " + std::to_string(versionMajor_) + "." +
                           std::to_string(versionMinor_) + " cannot be played",
                       false};
    }
    return std::nullopt;
}

std::optional<SoundFontImage::Failure> SoundFontImageReader::readSampleData(const Chunk& sdta) {
    // An empty list is accepted: the file then has no frames, and none of its samples passes as
    // valid.
    if (sdta.size == 0) {
        return std::nullopt;
    }
    bool first = true;
    std::optional<Failure> failure;
    forEachChunk(bytes_, sdta.begin, sdta.begin + sdta.size,
                 [&](std::size_t at, const Chunk& chunk) {
                     // The samples must be the first sub-chunk, whatever comes later. Their size
                     // has to be known before the low bytes can be checked against it.
                     if (first) {
                         first = false;
                         if (!hasTag(bytes_, at, "smpl")) {
                             failure = damaged("its sample data does not start with samples");
                             return;
                         }
                         samples_ = chunk;
                         return;
                     }
                     // 24-bit samples exist from version 2.04 on, with a byte for each frame.
                     if (hasTag(bytes_, at, "sm24") && !lowBytes_.found && versionMajor_ >= 2 &&
                         versionMinor_ >= 4) {
                         // One low byte per 16-bit frame, rounded up to an even count: 10 bytes of
                         // samples are 5 frames and need a chunk of 6. A chunk of another size is
                         // passed over, and the samples play with 16 bits.
                         std::size_t half = samples_.size / 2;
                         half += half % 2;
                         if (chunk.size == half) {
                             lowBytes_ = chunk;
                         }
                     }
                 });
    if (failure) {
        return failure;
    }
    if (samples_.found) {
        // The frames are read in place: they must be aligned for 16-bit reads.
        if (samples_.begin % 2 != 0) {
            return damaged("its samples do not start on an even byte");
        }
        // Points into the bytes the image holds, so the frames live exactly as long as they do.
        // Frame numbers in the sample headers count from here.
        image_->frames_ = reinterpret_cast<const std::int16_t*>(bytes_.data() + samples_.begin);
        if (lowBytes_.found) {
            image_->lowBytes_ = bytes_.data() + lowBytes_.begin;
        }
    }
    return std::nullopt;
}

std::optional<SoundFontImage::Failure> SoundFontImageReader::readTables(const Chunk& pdta) {
    // Pairs each tag with its place, so that one walk finds the tables in whatever order the file
    // has them.
    const std::pair<std::string_view, Chunk*> wanted[] = {
        {"phdr", &tables_.phdr}, {"pbag", &tables_.pbag}, {"pmod", &tables_.pmod},
        {"pgen", &tables_.pgen}, {"inst", &tables_.inst}, {"ibag", &tables_.ibag},
        {"imod", &tables_.imod}, {"igen", &tables_.igen}, {"shdr", &tables_.shdr},
    };
    forEachChunk(bytes_, pdta.begin, pdta.begin + pdta.size,
                 [&](std::size_t at, const Chunk& chunk) {
                     for (const auto& [tag, slot] : wanted) {
                         // The first table of a name counts; a repeated one is ignored.
                         if (hasTag(bytes_, at, tag) && !slot->found) {
                             *slot = chunk;
                         }
                     }
                 });
    const std::pair<const Chunk*, std::size_t> sized[] = {
        {&tables_.phdr, presetHeaderSize},     {&tables_.pbag, bagSize},
        {&tables_.pmod, modulatorSize},        {&tables_.pgen, generatorSize},
        {&tables_.inst, instrumentHeaderSize}, {&tables_.ibag, bagSize},
        {&tables_.imod, modulatorSize},        {&tables_.igen, generatorSize},
        {&tables_.shdr, sampleHeaderSize},
    };
    // All nine tables are checked before a record of any is read. Later steps compute positions
    // from record counts and rely on the sizes being whole multiples.
    for (const auto& [chunk, recordSize] : sized) {
        if (!chunk->found) {
            return damaged("a table of its preset data is missing");
        }
        if (chunk->size % recordSize != 0) {
            return damaged("a table of its preset data has a partial record");
        }
    }
    // 24 and 20 are where the two kinds of header keep the index of their first bag: after name,
    // program and bank in a preset, right after the name in an instrument.
    if (auto failure = readZones(tables_.phdr, presetHeaderSize, 24, tables_.pbag, tables_.pmod,
                                 tables_.pgen, presetZones_)) {
        return failure;
    }
    return readZones(tables_.inst, instrumentHeaderSize, 20, tables_.ibag, tables_.imod,
                     tables_.igen, instrumentZones_);
}

std::optional<SoundFontImage::Failure>
SoundFontImageReader::readZones(const Chunk& headers, std::size_t headerSize,
                                std::size_t bagIndexAt, const Chunk& bags, const Chunk& modulators,
                                const Chunk& generators, std::vector<std::vector<RawZone>>& zones) {
    const std::size_t records = headers.size / headerSize;
    if (records == 0) {
        return damaged("a header table is empty");
    }
    // The last record only ends the one before it.
    const std::size_t count = records - 1;
    std::vector<std::size_t> firstBag(records);
    for (std::size_t i = 0; i < records; ++i) {
        // The closing record is read as well, since its index ends the last header's zones.
        // Indices that never fall are what make the unsigned differences below valid.
        firstBag[i] = word(bytes_, headers.begin + i * headerSize + bagIndexAt);
        if (i > 0 && firstBag[i] < firstBag[i - 1]) {
            return damaged("its zone indices go backwards");
        }
    }
    const std::size_t bagCount = bags.size / bagSize;
    // Headers with first bags 0, 2 and 3 describe two entries with 2 and 1 zones. That makes 3
    // zones, and the bag table must have 4 records, the last closing the third zone.
    const std::size_t zoneCount = firstBag[count] - firstBag[0];
    if (count > 0 && zoneCount > 0 && bagCount != zoneCount + 1) {
        return damaged("its zone table does not fit its headers");
    }
    auto bagGenerator = [&](std::size_t bag) { return word(bytes_, bags.begin + bag * bagSize); };
    auto bagModulator = [&](std::size_t bag) {
        return word(bytes_, bags.begin + bag * bagSize + 2);
    };
    // Done before the early return, so that headers without any zones still have their empty
    // entries.
    zones.assign(count, {});
    if (zoneCount == 0) {
        return std::nullopt;
    }
    // Includes the closing bag. Once neither index ever falls, each zone's end is at or after its
    // beginning.
    for (std::size_t bag = 1; bag <= zoneCount; ++bag) {
        if (bagGenerator(bag) < bagGenerator(bag - 1) ||
            bagModulator(bag) < bagModulator(bag - 1)) {
            return damaged("its generator or modulator indices go backwards");
        }
    }
    const std::size_t generatorTotal = bagGenerator(zoneCount) - bagGenerator(0);
    const std::size_t modulatorTotal = bagModulator(zoneCount) - bagModulator(0);
    const std::size_t generatorRecords = generators.size / generatorSize;
    const std::size_t modulatorRecords = modulators.size / modulatorSize;
    // The closing record of either table may be missing. Both accepted counts cover the total, so
    // the loops below stay inside the tables.
    if ((generatorRecords != generatorTotal && generatorRecords != generatorTotal + 1) ||
        (modulatorRecords != modulatorTotal && modulatorRecords != modulatorTotal + 1)) {
        return damaged("its generator or modulator table does not fit its zones");
    }
    // Runs on across the headers without starting again, because the zones of one header follow
    // those of the one before in the bag table.
    std::size_t zone = 0;
    for (std::size_t header = 0; header < count; ++header) {
        const std::size_t zonesHere = firstBag[header + 1] - firstBag[header];
        zones[header].resize(zonesHere);
        for (std::size_t i = 0; i < zonesHere; ++i, ++zone) {
            RawZone& raw = zones[header][i];
            // Counted from the first bag's index, not from 0. If the bags say 3, 5 and 9, the
            // first zone has generators 0 and 1 and the second has 2 to 5.
            const std::size_t generatorBegin = bagGenerator(zone) - bagGenerator(0);
            const std::size_t generatorEnd = bagGenerator(zone + 1) - bagGenerator(0);
            for (std::size_t g = generatorBegin; g < generatorEnd; ++g) {
                const std::size_t at = generators.begin + g * generatorSize;
                raw.generators.push_back({word(bytes_, at), word(bytes_, at + 2)});
            }
            const std::size_t modulatorBegin = bagModulator(zone) - bagModulator(0);
            const std::size_t modulatorEnd = bagModulator(zone + 1) - bagModulator(0);
            for (std::size_t m = modulatorBegin; m < modulatorEnd; ++m) {
                const std::size_t at = modulators.begin + m * modulatorSize;
                raw.modulators.push_back({word(bytes_, at), word(bytes_, at + 2),
                                          static_cast<std::int16_t>(word(bytes_, at + 4)),
                                          word(bytes_, at + 6), word(bytes_, at + 8)});
            }
        }
    }
    return std::nullopt;
}

std::optional<SoundFontImage::Failure> SoundFontImageReader::readSamples() {
    const std::size_t records = tables_.shdr.size / sampleHeaderSize;
    // The last record only closes the table and describes no sample.
    const std::size_t count = records > 0 ? records - 1 : 0;
    const std::size_t sampleBytes = samples_.found ? samples_.size : 0;
    // Frames that may be read: the chunk, and the word after it that FluidSynth's sample window
    // reaches for the last sample, as long as the bytes hold it.
    const std::size_t readableFrames =
        samples_.found
            ? std::min<std::size_t>(sampleBytes / 2 + 1, (bytes_.size() - samples_.begin) / 2)
            : 0;
    image_->samples_.resize(count);
    sampleValid_.assign(count, 0);
    // Compressed and ROM types are among the known bits here but have checks of their own; this
    // mask is for finding bits that mean nothing to FluidSynth.
    constexpr unsigned supportedTypes = FLUID_SAMPLETYPE_MONO | FLUID_SAMPLETYPE_RIGHT |
                                        FLUID_SAMPLETYPE_LEFT | FLUID_SAMPLETYPE_LINKED |
                                        FLUID_SAMPLETYPE_OGG_VORBIS | FLUID_SAMPLETYPE_ROM;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = tables_.shdr.begin + i * sampleHeaderSize;
        SoundFontImage::Sample& sample = image_->samples_[i];
        sample.name = fixedString(bytes_, at, 20);
        const std::uint32_t start = doubleWord(bytes_, at + 20);
        const std::uint32_t end = doubleWord(bytes_, at + 24);
        const std::uint32_t loopStart = doubleWord(bytes_, at + 28);
        const std::uint32_t loopEnd = doubleWord(bytes_, at + 32);
        sample.sampleRate = doubleWord(bytes_, at + 36);
        sample.rootKey = bytes_[at + 40];
        // A byte of 250 stands for -6.
        sample.fineTune = bytes_[at + 41] < 128 ? bytes_[at + 41] : bytes_[at + 41] - 256; // signed
        const unsigned type = word(bytes_, at + 44);
        // One such sample is enough to fail the whole file, and this is asked before its range is
        // judged.
        if ((type & FLUID_SAMPLETYPE_OGG_VORBIS) != 0) {
            return Failure{"The SoundFont's samples are compressed", true};
        }
        // FluidSynth's end is the last frame, where the file's is the one after it.
        const std::uint32_t last = end > 0 ? end - 1 : 0;
        // Since `last` is itself a frame of the sample, start < last asks for at least two frames.
        // It also makes every sample invalid when there is no sample data, as `last` would then
        // have to be 0.
        const bool valid = (type & FLUID_SAMPLETYPE_ROM) == 0 && (type & ~supportedTypes) == 0 &&
                           sampleBytes % 2 == 0 && last <= sampleBytes / 2 && start < last;
        // The entry stays in its place without a window, so that the sample numbers used by
        // instruments still fit.
        if (!valid) {
            continue;
        }
        sampleValid_[i] = 1;
        // The window dynamic loading reads: the sample and the zero frames after it.
        std::size_t windowEnd = std::size_t{last} + paddingFrames;
        // With 1000 frames in the chunk and a last frame of 980, the 46 frames of padding would
        // reach 1026, and the window ends at 1000 instead.
        if (windowEnd >= sampleBytes / 2) {
            windowEnd = sampleBytes / 2;
        }
        // Frame 1000 of that example is the word after the chunk. If the bytes end with the chunk,
        // the window goes back to 999. A valid sample implies at least one readable frame, so the
        // subtraction does not wrap.
        windowEnd = std::min(windowEnd, readableFrames - 1);
        if (windowEnd < start) {
            continue;
        }
        sample.firstFrame = start;
        // Both ends belong to the window, hence the 1.
        sample.frameCount = static_cast<unsigned>(windowEnd - start + 1);
        // The loop relative to the window, put right the way FluidSynth puts it right.
        unsigned relativeStart = loopStart - start;
        unsigned relativeEnd = loopEnd - start;
        // A loop point before the sample has wrapped to a huge number. With start 100 and a loop
        // from 90 to 300, the relative end is 200 and the start is huge; swapped and then cut to a
        // window of 500 frames, the loop runs from 200 to 500.
        if (relativeStart > relativeEnd) {
            std::swap(relativeStart, relativeEnd);
        }
        // After the swap the end is at least the start, so when the start is past the window the
        // end is too, and the two corrections together give a loop over the whole window.
        if (relativeStart > sample.frameCount) {
            relativeStart = 0;
        }
        if (relativeEnd > sample.frameCount) {
            relativeEnd = sample.frameCount;
        }
        sample.loopStart = relativeStart;
        sample.loopEnd = relativeEnd;
        // FluidSynth drops the low bytes of a window that reaches past them.
        sample.lowBytesUsable =
            lowBytes_.found && start <= lowBytes_.size && windowEnd <= lowBytes_.size;
    }
    // One empty entry per instrument in the file: none is imported yet.
    importedInstruments_.assign(instrumentZones_.size(), std::nullopt);
    return std::nullopt;
}

void SoundFontImageReader::importGenerators(const std::vector<RawGenerator>& generators,
                                            const SoundFontImage::Zone* global,
                                            SoundFontImage::Zone& zone) {
    // FluidSynth 2.3.3 and later let a local zone without a range take its global zone's.
    static const bool inheritRange = [] {
        int major = 0, minor = 0, micro = 0;
        // Asks the library actually loaded, once per process. It must be loaded by then, which
        // read() makes sure of before it goes on to the presets.
        fluidsynth().fluid_version(&major, &minor, &micro);
        // Compared part by part, so that 2.3.10 counts as later than 2.3.3, and 2.10.0 too.
        return std::tuple(major, minor, micro) >= std::tuple(2, 3, 3);
    }();
    // Taken over before the zone's own generators are read, so that a range of its own replaces
    // it. Nothing but the range is inherited here; the global zone's other values stay with that
    // zone.
    if (global != nullptr && inheritRange) {
        zone.range = global->range;
    }
    for (const RawGenerator& generator : generators) {
        // A range holds its lower limit in the low byte and its upper one in the high byte: 0x7F24
        // covers 36 to 127.
        const auto low = static_cast<int>(generator.amount & 0xFF);
        const auto high = static_cast<int>(generator.amount >> 8);
        switch (generator.id) {
        case GEN_KEYRANGE:
            zone.range.keyLow = low;
            zone.range.keyHigh = high;
            break;
        case GEN_VELRANGE:
            zone.range.velocityLow = low;
            zone.range.velocityHigh = high;
            break;
        case GEN_INSTRUMENT:
        case GEN_SAMPLEID:
            // Still the file's own number, unsigned and unchecked. The callers check it, and for a
            // preset zone replace it with the instrument's place in the image.
            zone.target = generator.amount;
            break;
        case GEN_ATTENUATION:
            // The bit tells a value of 0 that the file gives from one it does not mention.
            zone.set.set(generator.id);
            // An amount of 100 becomes 40. The product is formed in double and narrowed once.
            zone.values[generator.id] = static_cast<float>(
                static_cast<double>(static_cast<std::int16_t>(generator.amount)) *
                attenuationFactor);
            break;
        default:
            zone.set.set(generator.id);
            // The amount is signed here: 0xFFF4 is -12.
            zone.values[generator.id] = static_cast<std::int16_t>(generator.amount);
            break;
        }
    }
}

namespace {

// A zone's generators by FluidSynth's rules: a key range counts only first, a velocity range
// only after nothing or a key range, the instrument (or sample) ends the zone, a repeated
// generator replaces the earlier one's value in its place, and invalid ones are dropped.
// Returns whether the zone names an instrument (or sample).
template <typename IsValid>
bool filterGenerators(const std::vector<RawGenerator>& raw, std::uint16_t terminal, IsValid isValid,
                      std::vector<RawGenerator>& kept) {
    // How far the zone has come: 0 at its start, 1 after a key range, 2 after a velocity range or
    // any other generator. Ranges in the order key, velocity are both kept; in the order velocity,
    // key the key range is dropped.
    int level = 0;
    for (const RawGenerator& generator : raw) {
        if (generator.id == GEN_KEYRANGE) {
            if (level == 0) {
                level = 1;
                kept.push_back(generator);
            }
        } else if (generator.id == GEN_VELRANGE) {
            if (level <= 1) {
                level = 2;
                kept.push_back(generator);
            }
        } else if (generator.id == terminal) {
            kept.push_back(generator);
            // Whatever follows in the zone is not looked at.
            return true;
        } else {
            // Raised before the generator is judged, so that even an invalid one makes a range
            // after it too late.
            level = 2;
            if (isValid(generator.id)) {
                const auto earlier =
                    std::find_if(kept.begin(), kept.end(),
                                 [&](const RawGenerator& k) { return k.id == generator.id; });
                if (earlier != kept.end()) {
                    // The newer amount goes into the earlier entry, so each of these generators
                    // appears once in the result.
                    earlier->amount = generator.amount;
                } else {
                    kept.push_back(generator);
                }
            }
        }
    }
    // The caller decides what this means: a global zone if it is the first, otherwise a zone to
    // leave out.
    return false;
}

// Where a preset zone and an instrument zone both apply (possibly nowhere).
SoundFontImage::Range sharedRange(const SoundFontImage::Range& a, const SoundFontImage::Range& b) {
    // Keys 0 to 60 and 72 to 127 give a low of 72 and a high of 60, which no key can satisfy. Such
    // an empty range is returned as it is.
    return {std::max(a.keyLow, b.keyLow), std::min(a.keyHigh, b.keyHigh),
            std::max(a.velocityLow, b.velocityLow), std::min(a.velocityHigh, b.velocityHigh)};
}

} // namespace

const SoundFontImage::Instrument*
SoundFontImageReader::instrument(std::size_t index, std::optional<Failure>& failure) {
    // The number comes straight from the file. When nullptr is returned, `failure` is always set,
    // and the caller passes it on.
    if (index >= instrumentZones_.size()) {
        failure = damaged("a preset names an instrument that does not exist");
        return nullptr;
    }
    // An instrument is imported once and shared by all the preset zones that name it.
    if (importedInstruments_[index]) {
        return &image_->instruments_[static_cast<std::size_t>(*importedInstruments_[index])];
    }
    SoundFontImage::Instrument imported;
    std::vector<SoundFontImage::Zone> zonesInFileOrder;
    bool firstZone = true;
    for (const RawZone& raw : instrumentZones_[index]) {
        std::vector<RawGenerator> generators;
        const bool hasSample =
            filterGenerators(raw.generators, GEN_SAMPLEID, validInstrumentGenerator, generators);
        const bool isFirst = firstZone;
        firstZone = false;
        // A zone without a sample can only be the first, the global one; others are dropped.
        if (!hasSample && !isFirst) {
            continue;
        }
        SoundFontImage::Zone zone;
        // A global zone can only be the first, so it is known before any zone that could inherit
        // from it.
        importGenerators(generators, imported.hasGlobalZone ? &imported.globalZone : nullptr, zone);
        if (hasSample) {
            // A number past the sample table fails the whole file, whereas a sample that exists
            // but is invalid merely leaves its zone without one.
            if (zone.target < 0 || static_cast<std::size_t>(zone.target) >= sampleValid_.size()) {
                failure = damaged("an instrument names a sample that does not exist");
                return nullptr;
            }
            if (sampleValid_[static_cast<std::size_t>(zone.target)] == 0) {
                zone.target = -1; // FluidSynth keeps the zone, without a sample
            }
        }
        zone.modulators = importModulators(raw.modulators);
        // This also takes in a first zone that does name a sample, if that sample is invalid: it
        // then acts as the instrument's global zone.
        if (isFirst && zone.target < 0) {
            imported.hasGlobalZone = true;
            imported.globalZone = std::move(zone);
        } else {
            zonesInFileOrder.push_back(std::move(zone));
        }
    }
    // FluidSynth puts each zone in front of the ones before it.
    imported.zones.assign(std::make_move_iterator(zonesInFileOrder.rbegin()),
                          std::make_move_iterator(zonesInFileOrder.rend()));
    // Noted before the instrument is added, when the size is still the index it is about to get.
    importedInstruments_[index] = static_cast<int>(image_->instruments_.size());
    image_->instruments_.push_back(std::move(imported));
    return &image_->instruments_.back();
}

std::optional<SoundFontImage::Failure> SoundFontImageReader::readPresets() {
    const std::size_t count = presetZones_.size();
    // Instruments are imported as presets name them; their indices stay valid as the vector
    // grows because only indices are kept.
    image_->instruments_.reserve(instrumentZones_.size());
    std::vector<SoundFontImage::Preset> presets;
    presets.reserve(count);
    for (std::size_t p = 0; p < count; ++p) {
        const std::size_t at = tables_.phdr.begin + p * presetHeaderSize;
        SoundFontImage::Preset preset;
        preset.name = fixedString(bytes_, at, 20);
        preset.program = word(bytes_, at + 20);
        preset.bank = word(bytes_, at + 22);
        std::vector<SoundFontImage::PresetZone> zonesInFileOrder;
        bool firstZone = true;
        for (const RawZone& raw : presetZones_[p]) {
            std::vector<RawGenerator> generators;
            const bool hasInstrument =
                filterGenerators(raw.generators, GEN_INSTRUMENT, validPresetGenerator, generators);
            const bool isFirst = firstZone;
            firstZone = false;
            // The same rule as for instruments: a zone that names nothing is of use only as the
            // first, global one.
            if (!hasInstrument && !isFirst) {
                continue;
            }
            SoundFontImage::PresetZone presetZone;
            importGenerators(generators, preset.hasGlobalZone ? &preset.globalZone : nullptr,
                             presetZone.zone);
            presetZone.zone.modulators = importModulators(raw.modulators);
            // Goes by the missing instrument alone. Unlike in an instrument, a first zone that
            // names something is never turned into the global zone.
            if (!hasInstrument) {
                preset.hasGlobalZone = true;
                preset.globalZone = std::move(presetZone.zone);
                continue;
            }
            std::optional<Failure> failure;
            const SoundFontImage::Instrument* used =
                instrument(static_cast<std::size_t>(presetZone.zone.target), failure);
            if (used == nullptr) {
                return failure;
            }
            // From here on the target is a place in the image. The entry is filled, since
            // instrument() has just succeeded for this number.
            presetZone.zone.target = static_cast<int>(
                *importedInstruments_[static_cast<std::size_t>(presetZone.zone.target)]);
            // Works out once which instrument zones can sound through this preset zone, and for
            // which keys and velocities. The indices refer to the instrument's zones in their
            // final, reversed order.
            for (std::size_t z = 0; z < used->zones.size(); ++z) {
                // Zones whose sample was invalid make no voice. They are skipped here rather than
                // removed from the instrument.
                if (used->zones[z].target < 0) {
                    continue;
                }
                presetZone.voiceZones.push_back(
                    {static_cast<int>(z),
                     sharedRange(presetZone.zone.range, used->zones[z].range)});
            }
            zonesInFileOrder.push_back(std::move(presetZone));
        }
        // Reversed like an instrument's zones, so the last in the file comes first.
        preset.zones.assign(std::make_move_iterator(zonesInFileOrder.rbegin()),
                            std::make_move_iterator(zonesInFileOrder.rend()));
        presets.push_back(std::move(preset));
    }
    // findPreset() searches by this order. Being stable, the sort leaves presets with the same
    // bank and program as the file has them, so the earliest is the one found.
    std::stable_sort(presets.begin(), presets.end(), [](const auto& a, const auto& b) {
        return std::pair(a.bank, a.program) < std::pair(b.bank, b.program);
    });
    image_->presets_ = std::move(presets);
    return std::nullopt;
}

} // namespace quavero::media
