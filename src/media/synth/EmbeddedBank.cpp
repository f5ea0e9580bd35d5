/*
 * Turns the bank chunk found in a RIFF MIDI file into something synthesizers can load, by one of
 * two routes. An uncompressed SoundFont becomes a shared image; a DLS bank or compressed SoundFont
 * is copied to an in-memory file and test-loaded once. putOn() then follows whichever route read()
 * settled on, told apart by whether the image is set.
 */
#include "media/synth/EmbeddedBank.h"

#include "media/synth/FluidSynthLibrary.h"
#include "media/synth/SoundFontBytes.h"
#include "media/synth/SoundFontImage.h"
#include "media/synth/SynthSoundFont.h"
#include "media/synth/Synthesizer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <variant>

namespace quavero::media {

namespace {

// Writes the bytes to an anonymous in-memory file; -1 when the system refuses.
int memoryFileOf(const std::uint8_t* bytes, std::size_t size) {
    const int descriptor = ::memfd_create("quavero-bank", MFD_CLOEXEC);
    if (descriptor < 0) {
        return -1;
    }
    // One write may take fewer bytes than asked, so the loop continues from where the last one
    // stopped: 100 bytes with 60 taken leaves 40 from offset 60.
    std::size_t written = 0;
    while (written < size) {
        const ssize_t count = ::write(descriptor, bytes + written, size - written);
        if (count <= 0) {
            ::close(descriptor);
            return -1;
        }
        written += static_cast<std::size_t>(count);
    }
    return descriptor;
}

// Whether FluidSynth's loaders read the bank at path: a load into a synthesizer of its own.
bool fluidSynthReads(const std::string& path) {
    fluid_settings_t* settings = fluidsynth().new_fluid_settings();
    fluid_synth_t* synth = fluidsynth().new_fluid_synth(settings);
    const bool read =
        synth != nullptr && fluidsynth().fluid_synth_sfload(synth, path.c_str(), 0) != FLUID_FAILED;
    fluidsynth().delete_fluid_synth(synth);
    fluidsynth().delete_fluid_settings(settings);
    return read;
}

} // namespace

std::shared_ptr<const EmbeddedBank>
EmbeddedBank::read(const midi::RiffMidiBank& where,
                   const std::shared_ptr<const std::vector<std::uint8_t>>& file,
                   std::string& problem) {
    using Kind = midi::RiffMidiBank::Kind;
    // Having no bank is no failure, so problem stays as the caller passed it.
    if (where.kind == Kind::none) {
        return nullptr;
    }
    const char* what = where.kind == Kind::soundFont ? "SoundFont" : "DLS bank";
    if (!where.problem.empty()) {
        problem = std::string("the ") + what + " inside the file is not used: " + where.problem;
        return nullptr;
    }
    std::shared_ptr<EmbeddedBank> bank(new EmbeddedBank);
    bank->bankOffset_ = where.kind == Kind::soundFont ? where.bankOffset : 0;
    if (where.kind == Kind::soundFont) {
        auto read = SoundFontImage::read(SoundFontBytes::hold(file, where.offset, where.length));
        if (auto* image = std::get_if<std::shared_ptr<const SoundFontImage>>(&read)) {
            bank->image_ = std::move(*image);
            return bank;
        }
        // Compression alone is not fatal: such a SoundFont falls through to the in-memory file
        // below.
        const auto& failure = std::get<SoundFontImage::Failure>(read);
        if (!failure.compressed) {
            problem = "the SoundFont inside the file is damaged: " + failure.message;
            return nullptr;
        }
    }
    // Relies on where's offset and length lying within the file's bytes. From here on the bank
    // owns the descriptor, so the failure returns below close it through the destructor.
    bank->descriptor_ = memoryFileOf(file->data() + where.offset, where.length);
    if (bank->descriptor_ < 0) {
        problem = std::string("the ") + what + " inside the file could not be kept in memory";
        return nullptr;
    }
    // This path leads to the file only while the descriptor stays open, hence it is held as long
    // as the bank lives. Opening it starts at offset 0, wherever the writing ended.
    bank->path_ = "/proc/self/fd/" + std::to_string(bank->descriptor_);
    if (!fluidSynthReads(bank->path_)) {
        problem = std::string("the ") + what + " inside the file cannot be read";
        return nullptr;
    }
    return bank;
}

EmbeddedBank::~EmbeddedBank() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

void EmbeddedBank::putOn(Synthesizer& synthesizer) const {
    if (image_ != nullptr) {
        synthesizer.putOnBank(
            SynthSoundFont::create(image_, "the bank inside the file", bankOffset_));
    } else {
        synthesizer.loadBank(path_, bankOffset_);
    }
}

} // namespace quavero::media
