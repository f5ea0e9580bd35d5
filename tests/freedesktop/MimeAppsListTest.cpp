/*
 * Checks that a mimeapps.list can be edited without disturbing the text around the edit. parse
 * keeps the bytes, value and listed read a type's line within one group, setValue changes or
 * removes that line, and contents gives the bytes back. The first test makes a change and reverses
 * it over many layouts; the second reads from a text full of near matches.
 */
#include "freedesktop/MimeAppsList.h"

#include "DesktopFolders.h"

namespace {

using quavero::freedesktop::MimeAppsList;

const QString defaults = MimeAppsList::defaultApplications;

// Each file gets a new value for audio/midi's default, then its old one back (none: no line):
// the first must give exactly the file shown, the second exactly the file before.
TEST(MimeAppsList, ChangingOneDefaultAndBackLeavesEveryOtherByteAsItWas) {
    // An empty "before" stands for a list that does not exist yet. The "after" bytes also fix
    // where a new line goes: behind the last entry of the group, or right under the heading when
    // the group has none.
    const struct {
        const char* name;
        QByteArray before;
        QString value;
        QByteArray after;
    } rows[] = {
        {"no file", "", "quavero.desktop", "[Default Applications]\naudio/midi=quavero.desktop\n"},
        {"only a comment", "# by hand\n", "quavero.desktop",
         "# by hand\n[Default Applications]\naudio/midi=quavero.desktop\n"},
        {"no final end of line", "# by hand", "quavero.desktop",
         "# by hand\n[Default Applications]\naudio/midi=quavero.desktop"},
        {"group of other types",
         "[Default Applications]\ntext/plain=editor.desktop\n\n# next\n[Added Associations]\n"
         "audio/midi=a.desktop;\n",
         "quavero.desktop",
         "[Default Applications]\ntext/plain=editor.desktop\naudio/midi=quavero.desktop\n\n"
         "# next\n[Added Associations]\naudio/midi=a.desktop;\n"},
        {"the type's line, blanks around =",
         "[Default Applications]\naudio/midi = other.desktop\nvideo/mp4=v.desktop\n",
         "quavero.desktop;other.desktop",
         "[Default Applications]\naudio/midi = quavero.desktop;other.desktop\n"
         "video/mp4=v.desktop\n"},
        {"CRLF and no final end of line", "[Default Applications]\r\ntext/plain=e.desktop",
         "quavero.desktop",
         "[Default Applications]\r\ntext/plain=e.desktop\r\naudio/midi=quavero.desktop"},
        {"the line twice, the first counts",
         "[Default Applications]\naudio/midi=first.desktop\naudio/midi=second.desktop\n",
         "quavero.desktop;first.desktop",
         "[Default Applications]\naudio/midi=quavero.desktop;first.desktop\n"
         "audio/midi=second.desktop\n"},
        {"another group after it, heading with blanks",
         "[Default Applications]  \n# comment\n[Removed Associations]\naudio/midi=x.desktop\n",
         "quavero.desktop",
         "[Default Applications]  \naudio/midi=quavero.desktop\n# comment\n"
         "[Removed Associations]\naudio/midi=x.desktop\n"},
    };
    for (const auto& row : rows) {
        MimeAppsList list = MimeAppsList::parse(row.before);
        EXPECT_EQ(list.contents(), row.before) << row.name << ": read as it was";
        // Where the file has no line for the type, this is std::nullopt, and handing it back to
        // setValue below must remove the line. A heading that the first setValue added has to go
        // with it: "# by hand\n" gains two lines and must end as "# by hand\n" again. In the last
        // row the heading was there before, so it must stay.
        const std::optional<QString> old = list.value(defaults, QStringLiteral("audio/midi"));
        list.setValue(defaults, QStringLiteral("audio/midi"), row.value);
        EXPECT_EQ(list.contents(), row.after) << row.name;
        EXPECT_EQ(list.value(defaults, QStringLiteral("audio/midi")), row.value) << row.name;
        list.setValue(defaults, QStringLiteral("audio/midi"), old);
        EXPECT_EQ(list.contents(), row.before) << row.name << ": back";
    }
}

TEST(MimeAppsList, ReadsTheTypesOwnLineOfTheGroupAsked) {
    // The commented line and the longer type audio/midi-extra both contain the type's name but
    // must not match. In the value " ; first.desktop;;second.desktop ;" the blank parts are
    // dropped and the others trimmed, leaving two IDs.
    const MimeAppsList list = MimeAppsList::parse(
        "[Added Associations]\naudio/midi=added.desktop;\n[Default Applications]\n"
        "#audio/midi=commented.desktop\naudio/midi-extra=other.desktop\n"
        "audio/midi= ; first.desktop;;second.desktop ;\n");
    EXPECT_EQ(list.listed(defaults, "audio/midi"),
              (QStringList{"first.desktop", "second.desktop"}));
    EXPECT_EQ(list.listed(MimeAppsList::addedAssociations, "audio/midi"),
              QStringList{"added.desktop"});
    // A type without a line in an existing group and a group that the text lacks give the same
    // answer, no value.
    EXPECT_EQ(list.value(defaults, "audio/x-wav"), std::nullopt);
    EXPECT_EQ(list.value(MimeAppsList::removedAssociations, "audio/midi"), std::nullopt);
}

} // namespace
