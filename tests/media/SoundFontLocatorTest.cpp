/*
 * Tries the choice of a SoundFont against real entries in a temporary folder: plain files, a link
 * to nothing and a directory. Each row pairs a setting and two fallback places with the path that
 * must come back, and one loop puts the rows through the locator.
 */
#include "media/synth/SoundFontLocator.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using quavero::media::locateSoundFont;
using quavero::media::SoundFontPlaces;

namespace {

// The user's setting first, then the system's choice (the Debian alternative), then FluidR3;
// a place that holds no readable file is passed over.
TEST(SoundFontLocator, TakesTheSettingThenTheSystemDefaultThenFluidR3) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path root = folder.path().toStdString();
    const std::string user = root / "user.sf2";
    const std::string alternative = root / "default-GM.sf2";
    const std::string fluid = root / "FluidR3_GM.sf2";
    const std::string missing = root / "missing.sf2";
    const std::string dangling = root / "dangling.sf2";
    const std::string folderPath = root / "a-folder.sf2";
    for (const std::string& file : {user, alternative, fluid}) {
        // Four bytes are enough, because the rows ask only which path is chosen, not whether a
        // synthesizer could load it.
        std::ofstream(file) << "RIFF";
    }
    // The link itself exists while its target does not, so a check that did not follow links would
    // take it for a usable file.
    std::filesystem::create_symlink(missing, dangling);
    std::filesystem::create_directory(folderPath);

    struct Case {
        const char* what;
        std::string setting;
        SoundFontPlaces places;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"the setting wins", user, {alternative, fluid}, user},
        {"no setting: the system default", "", {alternative, fluid}, alternative},
        {"a setting naming nothing", missing, {alternative, fluid}, alternative},
        {"a setting naming a folder", folderPath, {alternative, fluid}, alternative},
        {"a dangling alternative", "", {dangling, fluid}, fluid},
        {"no alternative", "", {missing, fluid}, fluid},
        {"nothing at all", missing, {missing, missing}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(locateSoundFont(c.setting, c.places), c.expected) << c.what;
    }
}

} // namespace
