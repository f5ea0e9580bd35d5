/*
 * Walks the chunks of a RIFF file of the form RMID, looking for an embedded instrument bank and
 * for the bank offset declared in an INFO list. One chunk walker serves both levels, the file and
 * the list inside it, and hands each chunk to a callback that fills in the result. Bank and offset
 * may come in either order, so they are joined only after the walk. The result holds positions in
 * the caller's bytes, not a copy of the bank.
 */
#include "media/midi/RiffMidiBank.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace quavero::midi {

namespace {

constexpr std::size_t chunkHeaderSize = 8;
// A SoundFont bank without a declared offset answers to bank 1 and up.
constexpr int defaultSoundFontBankOffset = 1;
constexpr int largestBankOffset = 127;

// Reads without a bounds check: at + 4 must not pass the end. forEachChunk ensures this by asking
// for a whole chunk header first.
std::uint32_t littleEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

bool hasTag(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
    return at + tag.size() <= bytes.size() &&
           std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char t, std::uint8_t b) { return static_cast<std::uint8_t>(t) == b; });
}

bool looksLikeChunkId(std::span<const std::uint8_t> bytes, std::size_t at) {
    return at + 4 <= bytes.size() &&
           std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       [](std::uint8_t b) { return b >= 0x20 && b <= 0x7E; });
}

// A chunk: where its header is, where its data begins and how long that is.
struct Chunk {
    std::size_t at;
    std::size_t data;
    std::size_t size;
};

// Calls visit(Chunk) for each chunk in [begin, end), as the MIDI data is found: lengths past the
// end are cut, and an odd length is padded unless a chunk name follows at once.
template <typename Visit>
void forEachChunk(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end,
                  Visit visit) {
    std::size_t position = begin;
    while (position + chunkHeaderSize <= end) {
        const std::size_t length = littleEndian32(bytes, position + 4);
        const std::size_t dataBegin = position + chunkHeaderSize;
        const std::size_t available = end - dataBegin;
        visit(Chunk{position, dataBegin, std::min(length, available)});
        // Nothing can follow a chunk that fills the rest. Stopping here also keeps next below end,
        // so bytes[next] can be read.
        if (length >= available) {
            break;
        }
        std::size_t next = dataBegin + length;
        // With data at 20 and a length of 5, next is 25. If "LIST" starts at 25 the walk goes on
        // there; if a padding byte lies there, at 26.
        if ((length & 1) != 0 && !(bytes[next] != 0 && looksLikeChunkId(bytes, next))) {
            ++next;
        }
        position = next;
    }
}

} // namespace

RiffMidiBank RiffMidiBank::find(std::span<const std::uint8_t> file) {
    RiffMidiBank bank;
    if (!hasTag(file, 0, "RIFF") || !hasTag(file, 8, "RMID")) {
        return bank;
    }
    std::optional<int> declaredOffset;
    std::string offsetProblem;
    forEachChunk(file, 12, file.size(), [&](const Chunk& chunk) {
        const auto [at, data, size] = chunk;
        // Only the first bank counts. A RIFF chunk of another form leaves the kind at none, so the
        // search goes on.
        if (hasTag(file, at, "RIFF") && size >= 4 && bank.kind == Kind::none) {
            if (hasTag(file, data, "sfbk")) {
                bank.kind = Kind::soundFont;
            } else if (hasTag(file, data, "DLS ")) {
                bank.kind = Kind::dls;
            } else {
                return;
            }
            bank.offset = at;
            // The size was already cut to what the file holds, so offset + length stays inside it.
            bank.length = chunkHeaderSize + size;
        } else if (hasTag(file, at, "LIST") && size >= 4 && hasTag(file, data, "INFO")) {
            forEachChunk(file, data + 4, data + size, [&](const Chunk& info) {
                const auto [infoAt, infoData, infoSize] = info;
                if (!hasTag(file, infoAt, "DBNK")) {
                    return;
                }
                // The bytes 05 00 give 5, and 80 00 gives 128, which is refused. A chunk of
                // another size than 2 becomes -1 and is refused too.
                const int value = infoSize == 2 ? file[infoData] | file[infoData + 1] << 8 : -1;
                if (value < 0 || value > largestBankOffset) {
                    offsetProblem = "its bank offset is not one of 0 to 127";
                } else {
                    declaredOffset = value;
                }
            });
        }
    });
    if (bank.kind == Kind::soundFont) {
        bank.bankOffset = declaredOffset.value_or(defaultSoundFontBankOffset);
        bank.problem = offsetProblem;
    }
    return bank;
}

} // namespace quavero::midi
