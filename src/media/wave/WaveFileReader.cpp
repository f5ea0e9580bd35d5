#include "media/wave/WaveFileReader.h"

#include "media/engine/MediaFileAccess.h"
#include "media/engine/OpenFailure.h"

#include <algorithm>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quavero::media {

namespace {
using Reason = OpenFailure::Reason;

// Rates a sound card or our resampler can reasonably deal with; anything else is a broken header.
constexpr int lowestSampleRate = 1000;
constexpr int highestSampleRate = 768000;

// Empty when libsndfile has no name for it.
std::string containerName(int format) {
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) == 0 && info.name) {
        return info.name;
    }
    return {};
}

bool isWaveContainer(int format) {
    const int container = format & SF_FORMAT_TYPEMASK;
    return container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX ||
           container == SF_FORMAT_RF64;
}
} // namespace

std::unique_ptr<WaveFileReader> WaveFileReader::open(const std::filesystem::path& path) {
    const int descriptor = MediaFileAccess::openRegularFile(path);
    struct stat status {};
    ::fstat(descriptor, &status);
    const std::int64_t fileBytes = status.st_size;
    const int spare = ::dup(descriptor);
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(descriptor, SFM_READ, &info, SF_TRUE);
    if (file == nullptr) {
        const int code = sf_error(nullptr);
        std::string reason = sf_strerror(nullptr);
        if (spare >= 0) {
            ::close(spare);
        }
        throw OpenFailure(code == SF_ERR_UNSUPPORTED_ENCODING ? Reason::unsupportedEncoding
                                                              : Reason::notWave,
                          std::move(reason));
    }
    auto refuse = [&](Reason reason, std::string detail = {}, std::int64_t amount = 0) {
        sf_close(file);
        if (spare >= 0) {
            ::close(spare);
        }
        throw OpenFailure(reason, std::move(detail), amount);
    };
    // A file named .wav that holds FLAC, AIFF or the like is refused: this is the wave device.
    if (!isWaveContainer(info.format)) {
        refuse(Reason::otherContainer, containerName(info.format));
    }
    if (info.channels < 1) {
        refuse(Reason::noChannels);
    }
    if (info.samplerate < lowestSampleRate || info.samplerate > highestSampleRate) {
        refuse(Reason::unsupportedSampleRate, {}, info.samplerate);
    }
    // No encoding packs more than eight frames into a byte; a header that claims more is
    // damaged, and its length would overflow the position arithmetic.
    if (info.frames < 0 || info.frames > std::max<std::int64_t>(fileBytes, 1) * 8) {
        refuse(Reason::damagedLength);
    }
    return std::unique_ptr<WaveFileReader>(
        new WaveFileReader(file, spare, info.frames, info.samplerate, info.channels));
}

WaveFileReader::WaveFileReader(sf_private_tag* file, int descriptor, std::int64_t frames, int rate,
                               int channels)
    : file_(file), spareDescriptor_(descriptor), frameCount_(frames), sampleRate_(rate),
      channelCount_(channels),
      scratch_(static_cast<std::size_t>(chunkFrames) * static_cast<std::size_t>(channels)) {}

WaveFileReader::~WaveFileReader() {
    if (file_) {
        sf_close(file_);
    }
    if (spareDescriptor_ >= 0) {
        ::close(spareDescriptor_);
    }
}

int WaveFileReader::readStereo(float* out, int frames) {
    if (file_ == nullptr) {
        return 0;
    }
    int done = 0;
    while (done < frames) {
        const int wanted = std::min(frames - done, chunkFrames);
        const sf_count_t got = sf_readf_float(file_, scratch_.data(), wanted);
        if (got <= 0) {
            break;
        }
        const int count = static_cast<int>(got);
        float* target = out + done * 2;
        if (channelCount_ == 1) {
            for (int i = 0; i < count; ++i) {
                target[2 * i] = target[2 * i + 1] = scratch_[static_cast<std::size_t>(i)];
            }
        } else {
            for (int i = 0; i < count; ++i) {
                const std::size_t base =
                    static_cast<std::size_t>(i) * static_cast<std::size_t>(channelCount_);
                target[2 * i] = scratch_[base];
                target[2 * i + 1] = scratch_[base + 1];
            }
        }
        done += count;
        position_ += count;
        if (count < wanted) {
            break;
        }
    }
    return done;
}

bool WaveFileReader::reopen() {
    if (spareDescriptor_ < 0) {
        return false;
    }
    if (file_) {
        sf_close(file_);
        file_ = nullptr;
    }
    position_ = 0;
    const int descriptor = ::dup(spareDescriptor_);
    if (descriptor < 0 || ::lseek(descriptor, 0, SEEK_SET) != 0) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return false;
    }
    SF_INFO info{};
    file_ = sf_open_fd(descriptor, SFM_READ, &info, SF_TRUE);
    return file_ != nullptr;
}

bool WaveFileReader::skipForward(std::int64_t frames) {
    while (frames > 0) {
        const int wanted = static_cast<int>(std::min<std::int64_t>(frames, chunkFrames));
        const sf_count_t got = sf_readf_float(file_, scratch_.data(), wanted);
        if (got <= 0) {
            break; // damaged or shorter than it said: stand at what could be read
        }
        position_ += got;
        frames -= got;
    }
    return true;
}

bool WaveFileReader::seek(std::int64_t frame) {
    frame = std::clamp<std::int64_t>(frame, 0, frameCount_);
    if (file_ != nullptr && sf_seek(file_, frame, SEEK_SET) == frame) {
        position_ = frame;
        return true;
    }
    // The encoding cannot seek: decode forward, from here if the target lies ahead.
    if (file_ == nullptr || frame < position_) {
        if (!reopen()) {
            return false;
        }
    }
    return skipForward(frame - position_);
}

} // namespace quavero::media
