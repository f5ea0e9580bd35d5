/*
 * Builds standard MIDI files and RIFF MIDI files in memory. The append functions write at the end
 * of the caller's buffer, and the chunk functions use them to return a new buffer with tag, length
 * and data. smfFile joins a header and one MTrk chunk per track; its result can be wrapped by
 * riffChunk under the tag "data" and then by rmidFile. Standard MIDI lengths are big-endian and
 * RIFF lengths little-endian, so the two kinds of chunk are not interchangeable.
 */
#pragma once

#include "TrackBuilder.h"

#include <string_view>

namespace quavero::midi::test {

inline void appendBigEndian(Bytes& out, std::uint32_t value, int size) {
    // Starts with the highest byte: 96 in 2 bytes becomes 0x00, 0x60. The cast drops the bits
    // above each byte.
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

inline void appendLittleEndian32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

inline void appendTag(Bytes& out, std::string_view tag) {
    out.insert(out.end(), tag.begin(), tag.end());
}

// A chunk of a standard MIDI file: tag, big-endian length, data.
inline Bytes smfChunk(std::string_view tag, const Bytes& data) {
    Bytes out;
    appendTag(out, tag);
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes smfHeader(int format, int declaredTracks, std::uint16_t division) {
    Bytes data;
    appendBigEndian(data, static_cast<std::uint32_t>(format), 2);
    appendBigEndian(data, static_cast<std::uint32_t>(declaredTracks), 2);
    appendBigEndian(data, division, 2);
    return smfChunk("MThd", data);
}

inline Bytes smfFile(int format, std::uint16_t division, const std::vector<TrackBuilder>& tracks) {
    Bytes out = smfHeader(format, static_cast<int>(tracks.size()), division);
    for (const TrackBuilder& track : tracks) {
        const Bytes chunk = smfChunk("MTrk", track.bytes());
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// A chunk of a RIFF file: tag, little-endian length, data, a pad byte after odd lengths.
inline Bytes riffChunk(std::string_view tag, const Bytes& data) {
    Bytes out;
    appendTag(out, tag);
    appendLittleEndian32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // The pad byte is not counted in the length: 5 bytes of data give a length of 5 but take up 6.
    if (data.size() % 2 != 0) {
        out.push_back(0);
    }
    return out;
}

// A RIFF MIDI file holding the given chunks; riffSize 0 writes the true size.
inline Bytes rmidFile(const std::vector<Bytes>& chunks, std::uint32_t riffSize = 0) {
    Bytes body;
    appendTag(body, "RMID");
    for (const Bytes& chunk : chunks) {
        body.insert(body.end(), chunk.begin(), chunk.end());
    }
    Bytes out;
    appendTag(out, "RIFF");
    // The true size counts the "RMID" tag and the chunks, but not the 8 bytes of "RIFF" and the
    // size itself.
    appendLittleEndian32(out, riffSize != 0 ? riffSize : static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes concatenate(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

} // namespace quavero::midi::test
