#pragma once

#include "media/midi/RiffMidiBank.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quavero::media {

class SoundFontImage;
class Synthesizer;

// The instrument bank a RIFF MIDI file carries, made for that file, ready to go on top of the
// General MIDI SoundFont of every synthesizer the file plays on: a SoundFont read in place from
// the file's bytes, or a bank that FluidSynth's own loaders read (a DLS collection, through the
// DLS support of the FluidSynth build; a compressed SoundFont), kept in an anonymous in-memory
// file they open by its path.
//
// Threads. Read on the UI thread when the file opens; unchanging afterwards, then put on
// synthesizers by whoever holds them.
class EmbeddedBank {
public:
    // The bank `where` names in `file`; nullptr and the reason in `problem` when it cannot be
    // used (the file then plays on the General MIDI SoundFont alone).
    static std::shared_ptr<const EmbeddedBank>
    read(const midi::RiffMidiBank& where,
         const std::shared_ptr<const std::vector<std::uint8_t>>& file, std::string& problem);
    ~EmbeddedBank();
    EmbeddedBank(const EmbeddedBank&) = delete;
    EmbeddedBank& operator=(const EmbeddedBank&) = delete;

    // Puts the bank on top of the synthesizer's SoundFont, replacing any other bank.
    void putOn(Synthesizer& synthesizer) const;

private:
    EmbeddedBank() = default;

    std::shared_ptr<const SoundFontImage> image_;
    int bankOffset_ = 0;
    int descriptor_ = -1; // the in-memory file FluidSynth's loaders read
    std::string path_;
};

} // namespace quavero::media
