#pragma once

#include "media/wave/SpeakerPosition.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

struct sf_private_tag;

namespace quavero::media {

// A wave file streamed through libsndfile, read as float frames of all its channels. Reads
// happen on the render side only; memory stays the same however long the file is.
class WaveFileReader {
public:
    // Opens and checks the file; raises OpenFailure when it cannot be played.
    static std::unique_ptr<WaveFileReader> open(const std::filesystem::path& path);
    ~WaveFileReader();
    WaveFileReader(const WaveFileReader&) = delete;
    WaveFileReader& operator=(const WaveFileReader&) = delete;

    std::int64_t frameCount() const { return frameCount_; }
    int sampleRate() const { return sampleRate_; }
    int channelCount() const { return channelCount_; }
    std::int64_t position() const { return position_; }
    // One position per channel: from the file's channel mask where it has one, otherwise the
    // standard layout for its channel count.
    const std::vector<SpeakerPosition>& speakerPositions() const { return speakerPositions_; }
    // Float encodings can hold samples beyond full scale (and NaNs); integer ones cannot.
    bool holdsFloatSamples() const { return holdsFloatSamples_; }

    // Reads up to frames frames at the position into out (channelCount() samples a frame);
    // returns how many were read (fewer at the end of the data or where the file is damaged).
    int readFrames(float* out, int frames);
    // Moves to frame. Encodings that cannot seek (GSM 6.10) are reopened and decoded forward.
    // Returns false when the file could not be reopened.
    bool seek(std::int64_t frame);

    // Frames per read while decoding forward to a seek's target.
    static constexpr int skipFrames = 1024;

private:
    // What open() found in the header.
    struct Format {
        std::int64_t frames;
        int sampleRate;
        int channels;
        std::vector<SpeakerPosition> speakerPositions;
        bool holdsFloatSamples;
    };

    WaveFileReader(sf_private_tag* file, int spareDescriptor, Format format);
    bool reopen();
    bool skipForward(std::int64_t frames);

    sf_private_tag* file_;
    int spareDescriptor_; // a second descriptor of the same file, for reopening
    std::int64_t frameCount_;
    int sampleRate_;
    int channelCount_;
    std::vector<SpeakerPosition> speakerPositions_;
    bool holdsFloatSamples_;
    std::int64_t position_ = 0;
    std::vector<float> skipBuffer_; // skipFrames frames of the file's channels
};

} // namespace quavero::media
