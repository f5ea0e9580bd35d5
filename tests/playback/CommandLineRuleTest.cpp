// The command line's rule on bytes, as the launcher applies it before the toolkit is loaded: what
// the window plays first must be what the launcher starts.
#include "playback/CommandLineRule.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace rule = quavero::playback::rule;

// One parameter list and the command expected from it. playedFirst has a value only where a file
// precedes the switch, so two files without /close are listed yet give nullopt, and so does /close
// in first place.
struct StartUpRow {
    const char* what;
    std::vector<std::string_view> parameters;
    std::vector<std::string> files;
    bool closeAfterPlay;
    std::optional<std::string> playedFirst;
};

TEST(StartUpCommand, ListsTheFilesBeforeCloseAndPlaysTheFirstOnlyWithIt) {
    using namespace std::string_view_literals;
    const StartUpRow rows[] = {
        {"nothing", {}, {}, false, std::nullopt},
        {"files without the switch", {"a.wav", "b.mid"}, {"a.wav", "b.mid"}, false, std::nullopt},
        {"the switch after files", {"a.wav", "/close", "b.mid"}, {"a.wav"}, true, "a.wav"},
        {"the switch first", {"/close", "a.wav"}, {}, true, std::nullopt},
        {"empty parameters skipped", {"", "a.wav", "", "/close"}, {"a.wav"}, true, "a.wav"},
        {"a switch that is not exactly it",
         {"/CLOSE", "/close "},
         {"/CLOSE", "/close "},
         false,
         std::nullopt},
        {"a file URI, escapes decoded to bytes",
         {"file:///m/my%20song%FF.wav", "/close"},
         {"/m/my song\xFF.wav"},
         true,
         "/m/my song\xFF.wav"},
        {"the switch as a URI is a file", {"file:///close", "/close"}, {"/close"}, true, "/close"},
        {"bytes that are not UTF-8", {"\xC3(.wav"sv, "/close"}, {"\xC3(.wav"}, true, "\xC3(.wav"},
    };
    for (const StartUpRow& row : rows) {
        const rule::StartUpCommand command = rule::startUpCommandOf(row.parameters);
        EXPECT_EQ(command.files, row.files) << row.what;
        EXPECT_EQ(command.closeAfterPlay, row.closeAfterPlay) << row.what;
        EXPECT_EQ(command.playedFirst(), row.playedFirst) << row.what;
        // /close alone lists no files, yet the command is not empty.
        EXPECT_EQ(command.empty(), row.files.empty() && !row.closeAfterPlay) << row.what;
    }
}

TEST(SoundFileKind, IsTheSuffixOfTheLastComponentInAnyCase) {
    // A .wav in a directory name, as in /m.wav/a, does not count, and a trailing slash leaves no
    // last name to judge. The last path is split into two literals because a hex escape takes in
    // all hex digits that follow, so the D would join \xB0.
    const std::pair<const char*, rule::SoundFileKind> rows[] = {
        {"/m/a.wav", rule::SoundFileKind::wave},
        {"/m/a.WaV", rule::SoundFileKind::wave},
        {".wav", rule::SoundFileKind::wave},
        {"/m/a.mid", rule::SoundFileKind::midi},
        {"A.RMI", rule::SoundFileKind::midi},
        {"/m/a.wav.txt", rule::SoundFileKind::other},
        {"/m.wav/a", rule::SoundFileKind::other},
        {"/m/a.wav/", rule::SoundFileKind::other},
        {"/m/awav", rule::SoundFileKind::other},
        {"", rule::SoundFileKind::other},
        // Lower-cases to "mi" and a combining dot, not to "mid".
        {"/m/a.M\xC4\xB0"
         "D",
         rule::SoundFileKind::other},
    };
    for (const auto& [path, kind] : rows)
        EXPECT_EQ(rule::soundFileKindOf(path), kind) << path;
}

} // namespace
