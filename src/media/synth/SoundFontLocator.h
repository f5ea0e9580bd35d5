#pragma once

#include <functional>
#include <string>

namespace quavero::media {

// The application installs a reader of the user's SoundFont setting (empty when not set). It is
// called on the UI thread each time a MIDI file is opened.
void setSoundFontSettingReader(std::function<std::string()> reader);

// Where locateSoundFont looks: normally the setting and then the system's SoundFonts; tests
// look only at the setting, to see what happens on a system without any.
enum class SoundFontSearch { settingThenSystem, settingOnly };
void setSoundFontSearch(SoundFontSearch search);

// Where the system keeps its General MIDI SoundFonts.
struct SoundFontPlaces {
    // The Debian alternative: what the system administrator chose among the installed sets.
    std::string systemDefault = "/usr/share/sounds/sf2/default-GM.sf2";
    // The set that fluid-soundfont-gm installs, for a system whose alternative is missing.
    std::string fluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
};

// The first readable regular file of: the user's setting, the system's default, FluidR3. Empty
// when none is there.
std::string locateSoundFont(const std::string& setting, const SoundFontPlaces& places);

// The same with the user's setting and this system's places, as the search mode says.
std::string locateSoundFont();

// What the user is told to install when no SoundFont exists.
constexpr const char* soundFontPackage = "fluid-soundfont-gm";

} // namespace quavero::media
