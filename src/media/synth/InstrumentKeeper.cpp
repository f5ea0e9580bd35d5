/*
 * Keeps SoundFont samples in memory by selecting their instruments on the channels of a
 * synthesizer that is never asked for sound. The constructor starts the load on another thread,
 * and holdOnly() and the destructor wait for it before they touch the synthesizer. Each change of
 * set is written to the idle half of the channels, and only then is the other half let go.
 */
#include "media/synth/InstrumentKeeper.h"

#include <algorithm>
#include <fluidsynth.h>

namespace quavero::media {

namespace {
// Two halves of maximumHeld channels: the new set goes into one while the old one still holds the
// other.
constexpr int keeperChannels = 2 * InstrumentKeeper::maximumHeld;
} // namespace

InstrumentKeeper::InstrumentKeeper(std::string soundFontPath)
    : soundFontPath_(std::move(soundFontPath)) {
    settings_ = new_fluid_settings();
    // Without this setting samples would not come and go with the channels that select them, which
    // is what holdOnly() works by.
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(settings_, "synth.midi-channels", keeperChannels);
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    // It never renders: no effects, the smallest polyphony.
    fluid_settings_setint(settings_, "synth.reverb.active", 0);
    fluid_settings_setint(settings_, "synth.chorus.active", 0);
    fluid_settings_setint(settings_, "synth.polyphony", 1);
    synth_ = new_fluid_synth(settings_);
    // Started last, because load() uses synth_ from the other thread.
    loading_ = std::async(std::launch::async, [this] { load(); }).share();
}

InstrumentKeeper::~InstrumentKeeper() {
    // load() works on this object and its synthesizer, so neither may go before it has ended.
    loading_.wait();
    if (synth_) {
        delete_fluid_synth(synth_);
    }
    delete_fluid_settings(settings_);
}

void InstrumentKeeper::load() {
    if (synth_) {
        soundFontId_ = fluid_synth_sfload(synth_, soundFontPath_.c_str(), 0);
    }
}

void InstrumentKeeper::holdOnly(const std::vector<Instrument>& wanted) {
    loading_.wait();
    if (synth_ == nullptr || soundFontId_ == FLUID_FAILED) {
        return;
    }
    MutexLock lock(mutex_);
    std::vector<Instrument> instruments;
    for (const Instrument& instrument : wanted) {
        // Duplicates go before the cut to maximumHeld, so a repeated instrument never costs a
        // channel. The order of first appearance stays, and the comparison with held_ depends on
        // it: the same set in another order is selected anew.
        if (std::find(instruments.begin(), instruments.end(), instrument) == instruments.end()) {
            instruments.push_back(instrument);
        }
    }
    if (instruments.size() > static_cast<std::size_t>(maximumHeld)) {
        instruments.resize(maximumHeld);
    }
    if (instruments == held_) {
        return;
    }
    // With half 0 active, next is 1 and base is 64, so the new set takes channels 64 to 127 while
    // channels 0 to 63 still hold the old one.
    const int next = 1 - activeHalf_;
    const int base = next * maximumHeld;
    fluid_sfont_t* soundFont = fluid_synth_get_sfont_by_id(synth_, soundFontId_);
    auto exists = [&](int bank, int program) {
        return soundFont != nullptr && fluid_sfont_get_preset(soundFont, bank, program) != nullptr;
    };
    int used = 0;
    for (Instrument instrument : instruments) {
        // A bank the SoundFont lacks is played from bank 0 (FluidSynth substitutes so), and a
        // missing drum kit from the standard kit: that is the instrument to keep.
        if (!exists(instrument.bank, instrument.program)) {
            instrument =
                instrument.bank == 128 ? Instrument{128, 0} : Instrument{0, instrument.program};
        }
        if (!exists(instrument.bank, instrument.program) ||
            fluid_synth_program_select(synth_, base + used, soundFontId_, instrument.bank,
                                       instrument.program) != FLUID_OK) {
            continue;
        }
        // Counted only after a successful select, so a skipped instrument leaves no gap and the
        // channels in use run from base without a break.
        ++used;
    }
    for (int channel = used; channel < heldCount_[next]; ++channel) {
        fluid_synth_unset_program(synth_, base + channel);
    }
    heldCount_[next] = used;
    const int oldBase = activeHalf_ * maximumHeld;
    // Comes after the new selections: an instrument in both sets is by now selected twice, and
    // letting go of the old channel does not free its samples.
    for (int channel = 0; channel < heldCount_[activeHalf_]; ++channel) {
        fluid_synth_unset_program(synth_, oldBase + channel);
    }
    heldCount_[activeHalf_] = 0;
    activeHalf_ = next;
    // The list as asked for, not the substitutes chosen above, so that the same request next time
    // returns early.
    held_ = std::move(instruments);
}

} // namespace quavero::media
