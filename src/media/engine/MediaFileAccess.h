#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quavero::media {

// Opening a file the player was asked to play, with the checks that keep a bad path from
// hanging or crashing the player: the file must exist, be a regular file (not a folder, a FIFO
// or a device such as /dev/zero) and be readable. Failures raise OpenFailure.
class MediaFileAccess {
public:
    // Returns a read-only descriptor of the regular file at path; the caller owns it.
    static int openRegularFile(const std::filesystem::path& path);
    // Reads the whole regular file, refusing one larger than maximumBytes.
    static std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path,
                                                   std::int64_t maximumBytes);
};

} // namespace quavero::media
