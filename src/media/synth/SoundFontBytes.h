#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quavero::media {

// The bytes of a SoundFont, read once and shared by every synthesizer that plays it: a
// read-only mapping of a file (pages come in as voices play them, and are shared with the
// system's file cache), or a buffer holding a bank that came inside another file.
class SoundFontBytes {
public:
    struct Failure {
        std::string reason; // the system's words
    };

    // Maps the whole file; throws nothing. A file too small to be a SoundFont is mapped too
    // (the reader says what is wrong with it).
    static std::shared_ptr<const SoundFontBytes> mapFile(const std::filesystem::path& path,
                                                         Failure& failure);
    // Keeps `buffer` and serves the bytes [offset, offset + length) of it.
    static std::shared_ptr<const SoundFontBytes>
    hold(std::shared_ptr<const std::vector<std::uint8_t>> buffer, std::size_t offset,
         std::size_t length);

    ~SoundFontBytes();
    SoundFontBytes(const SoundFontBytes&) = delete;
    SoundFontBytes& operator=(const SoundFontBytes&) = delete;

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

    // Asks the system to read these bytes in ahead of use (for a mapping); any thread, never
    // blocks on the disk.
    void readAhead(std::size_t offset, std::size_t length) const;
    // Touches every page of these bytes, so that they are in memory when this returns (for a
    // mapping, this may wait for the disk: never call it on the real-time path).
    void bringIn(std::size_t offset, std::size_t length) const;

private:
    SoundFontBytes() = default;

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr; // set for a mapped file
    std::size_t mappingSize_ = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> buffer_;
};

} // namespace quavero::media
