#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

namespace quavero::midi {
class MidiSequence;
}

namespace quavero::media {

class SoundFontImage;

// Brings in the samples a file plays from a mapped SoundFont before its voices need them: those
// of the first moments at once, for the first notes, and all the others behind them, read by the
// system in the background. Nothing is copied: the pages come into the mapping, which every
// synthesizer reads in place.
//
// Threads. Made and asked on the render side; the background part runs on a thread of its own
// that reads only the sequence and the image (both unchanging) and stops early when the
// prefetch is dropped.
class SamplePrefetch {
public:
    SamplePrefetch(std::shared_ptr<const SoundFontImage> image,
                   std::shared_ptr<const midi::MidiSequence> sequence);
    ~SamplePrefetch();
    SamplePrefetch(const SamplePrefetch&) = delete;
    SamplePrefetch& operator=(const SamplePrefetch&) = delete;

    // Waits until the samples of the notes from message `first` up to `untilMicros` are in
    // memory (reading them from the disk if they are not in the system's cache).
    void bringIn(std::size_t first, std::int64_t untilMicros);
    // Asks the system to read in the samples of every note of the file, without waiting.
    void readAheadAll();

    // The samples (indices into the image's samples) the notes of messages [first, end) play,
    // each once, in the order of their first note.
    static std::vector<int> samplesPlayed(const SoundFontImage& image,
                                          const midi::MidiSequence& sequence, std::size_t first,
                                          std::size_t end, const std::atomic<bool>* stop);

private:
    const std::shared_ptr<const SoundFontImage> image_;
    const std::shared_ptr<const midi::MidiSequence> sequence_;
    std::atomic<bool> stop_{false};
    std::future<void> background_;
};

} // namespace quavero::media
