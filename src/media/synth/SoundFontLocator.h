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

// The General MIDI SoundFont to play with: the user's setting if it names a file, else the
// uncompressed FluidR3 GM set (fast to load with dynamic sample loading), else FluidSynth's own
// default, else Debian's default GM links. Empty when none exists.
std::string locateSoundFont();

// What the user is told to install when no SoundFont exists.
constexpr const char* soundFontPackage = "fluid-soundfont-gm";

} // namespace quavero::media
