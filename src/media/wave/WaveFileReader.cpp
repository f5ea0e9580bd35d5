/*
 * Opens a wave file through libsndfile, refuses what cannot be played, and hands out its samples
 * as interleaved floats. open() does all the checking before a reader exists; from then on the
 * reader owns the libsndfile handle and a spare descriptor of the same file. position_ follows the
 * next frame to be decoded and has to move with every read. seek() relies on it when the encoding
 * cannot seek: it then decodes forward with skipForward(), after a fresh start by reopen() if the
 * target lies behind.
 */
#include "media/wave/WaveFileReader.h"

#include "media/engine/MediaFileAccess.h"
#include "media/engine/OpenFailure.h"
#include "media/wave/StereoDownmix.h"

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
    // The command asks the library and not an open file, so it takes a null handle. Only the
    // container bits go in; the encoding is masked off.
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) == 0 && info.name) {
        return info.name;
    }
    return {};
}

// Several libsndfile names share one position, such as plain left and front left. Entries without
// a counterpart here, SF_CHANNEL_MAP_INVALID among them, become unknown.
SpeakerPosition positionOf(int channelMapEntry) {
    using P = SpeakerPosition;
    switch (channelMapEntry) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
        return P::frontLeft;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
        return P::frontRight;
    case SF_CHANNEL_MAP_MONO:
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER:
        return P::frontCenter;
    case SF_CHANNEL_MAP_LFE:
        return P::lowFrequency;
    case SF_CHANNEL_MAP_REAR_LEFT:
        return P::backLeft;
    case SF_CHANNEL_MAP_REAR_RIGHT:
        return P::backRight;
    case SF_CHANNEL_MAP_REAR_CENTER:
        return P::backCenter;
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        return P::frontLeftOfCenter;
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        return P::frontRightOfCenter;
    case SF_CHANNEL_MAP_SIDE_LEFT:
        return P::sideLeft;
    case SF_CHANNEL_MAP_SIDE_RIGHT:
        return P::sideRight;
    case SF_CHANNEL_MAP_TOP_CENTER:
        return P::topCenter;
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
        return P::topFrontLeft;
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
        return P::topFrontRight;
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
        return P::topFrontCenter;
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        return P::topBackLeft;
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        return P::topBackRight;
    case SF_CHANNEL_MAP_TOP_REAR_CENTER:
        return P::topBackCenter;
    default:
        return P::unknown;
    }
}

// libsndfile turns a WAVE_FORMAT_EXTENSIBLE channel mask into a channel map, with no position
// for channels beyond the mask's bits; plain WAVE files and a mask of 0 have no map.
std::vector<SpeakerPosition> speakerPositionsOf(SNDFILE* file, int channels) {
    // Filled with the invalid entry, so that each channel the library leaves alone reads as
    // unknown.
    std::vector<int> map(static_cast<std::size_t>(channels), SF_CHANNEL_MAP_INVALID);
    const bool mapped = sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                   static_cast<int>(sizeof(int) * map.size())) == SF_TRUE;
    std::vector<SpeakerPosition> positions;
    bool anyKnown = false;
    for (int entry : map) {
        positions.push_back(positionOf(entry));
        anyKnown = anyKnown || positions.back() != SpeakerPosition::unknown;
    }
    // One known position is enough to keep the whole map: left plus an unknown channel stays as it
    // is, while two unknown channels become the standard front left and front right.
    return mapped && anyKnown ? positions : StereoDownmix::standardLayout(channels);
}

// The mask drops the container and byte order bits, so both byte orders compare equal.
bool holdsFloat(int format) {
    const int encoding = format & SF_FORMAT_SUBMASK;
    return encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE;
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
    // Duplicated before libsndfile takes the first descriptor over: SF_TRUE below makes sf_close()
    // close that one, and reopen() needs another. A failed dup() is tolerated here; it only leaves
    // reopen() unable to start over.
    const int spare = ::dup(descriptor);
    // libsndfile expects the format field to be zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(descriptor, SFM_READ, &info, SF_TRUE);
    if (file == nullptr) {
        // With no handle to ask, the error of the failed open is read through a null one, and its
        // text is copied before anything else is called.
        const int code = sf_error(nullptr);
        std::string reason = sf_strerror(nullptr);
        if (spare >= 0) {
            ::close(spare);
        }
        throw OpenFailure(code == SF_ERR_UNSUPPORTED_ENCODING ? Reason::unsupportedEncoding
                                                              : Reason::notWave,
                          std::move(reason));
    }
    // No reader owns the handle and the spare descriptor yet, so each refusal has to close both
    // before it throws. It does not return, so the checks below can rely on those above.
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
        // A file of 1000 bytes may claim up to 8000 frames; 8001 are refused.
        refuse(Reason::damagedLength);
    }
    return std::unique_ptr<WaveFileReader>(
        new WaveFileReader(file, spare,
                           {.frames = info.frames,
                            .sampleRate = info.samplerate,
                            .channels = info.channels,
                            .speakerPositions = speakerPositionsOf(file, info.channels),
                            .holdsFloatSamples = holdsFloat(info.format)}));
}

// Takes over both the handle and the descriptor, which is negative when there is no spare.
WaveFileReader::WaveFileReader(sf_private_tag* file, int spareDescriptor, Format format)
    : file_(file), spareDescriptor_(spareDescriptor), frameCount_(format.frames),
      sampleRate_(format.sampleRate), channelCount_(format.channels),
      speakerPositions_(std::move(format.speakerPositions)),
      holdsFloatSamples_(format.holdsFloatSamples) {}

WaveFileReader::~WaveFileReader() {
    // The handle is null after a reopen() that failed once the old one was closed.
    if (file_) {
        sf_close(file_);
    }
    if (spareDescriptor_ >= 0) {
        ::close(spareDescriptor_);
    }
}

// Counts are in frames, so out needs room for frames times channelCount_ floats. Returns 0 at the
// end, on a decoding error, or when a failed reopen() left no file.
int WaveFileReader::readFrames(float* out, int frames) {
    if (file_ == nullptr || frames <= 0) {
        return 0;
    }
    const sf_count_t got = sf_readf_float(file_, out, frames);
    if (got <= 0) {
        return 0;
    }
    position_ += got;
    return static_cast<int>(got);
}

// Starts again at frame 0 with a new handle. Without a spare descriptor nothing changes; after a
// later failure file_ is null, reads give 0, and the next seek() tries again.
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
    // A duplicate shares its file offset with the spare, and decoding has moved it, so it must go
    // back to the first byte before libsndfile looks for the header.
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

// Moves ahead by decoding frames and throwing them away, which needs an open file_. A count of 0
// reads nothing.
bool WaveFileReader::skipForward(std::int64_t frames) {
    // Only encodings that cannot seek come here; the buffer is made on the first such seek.
    skipBuffer_.resize(static_cast<std::size_t>(skipFrames) *
                       static_cast<std::size_t>(channelCount_));
    while (frames > 0) {
        const int wanted = static_cast<int>(std::min<std::int64_t>(frames, skipFrames));
        const sf_count_t got = sf_readf_float(file_, skipBuffer_.data(), wanted);
        if (got <= 0) {
            break; // damaged or shorter than it said: stand at what could be read
        }
        position_ += got;
        frames -= got;
    }
    // Stopping early still counts as success: if 10000 frames were asked for from the start and
    // 6000 could be decoded, position_ is 6000.
    return true;
}

bool WaveFileReader::seek(std::int64_t frame) {
    // frameCount_ itself is allowed and stands for the end, where the next read gives nothing.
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
