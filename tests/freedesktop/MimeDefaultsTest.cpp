/*
 * Builds small desktops out of entries, caches and mimeapps.list files, and asks MimeDefaults
 * which application opens a type. The table in the first test fixes the order of precedence, one
 * rule to a row. The second test edits a list in memory through editList, sees the choice change
 * at once, and collects the result from changedLists while the file stays untouched. The last one
 * separates looking up, which passes over an unreadable list, from editing, which refuses it.
 */
#include "freedesktop/MimeDefaults.h"

#include "DesktopFolders.h"
#include "freedesktop/EDesktopFileError.h"

#include <functional>

namespace {

using quavero::freedesktop::MimeAppsList;
using quavero::freedesktop::MimeDefaults;

class MimeDefaultsTest : public DesktopFolders {};

// Each row makes a desktop and names the entry the desktop must open audio/midi with, and the
// Exec of the entry it must find for that ID.
TEST_F(MimeDefaultsTest, ChoosesTheDefaultApplicationAsTheDesktopDoes) {
    // No id means that no application may be found. An empty exec leaves the Exec line unchecked;
    // only the row with two entries of one ID needs it.
    struct Row {
        const char* name;
        std::function<void(MimeDefaultsTest&)> make;
        std::optional<QString> id;
        QString exec = {};
    };
    // This and the next two helpers return steps that run later, once the row's folder is in use.
    // They capture by value because their parameters are gone by then, and they reach the folder
    // through the test passed in.
    const auto entry = [](const char* folder, const char* path, const char* mimeTypes = "") {
        return [=](MimeDefaultsTest& test) {
            test.writeEntry(folder, path, test.program("player") + " %f", mimeTypes);
        };
    };
    const auto file = [](const char* path, const char* text) {
        return [=](MimeDefaultsTest& test) { writeFile(test.root + path, text); };
    };
    // Joins several steps into one, run in the order given, so that a row can hold a whole desktop
    // in its single function.
    const auto all = [](const std::vector<std::function<void(MimeDefaultsTest&)>>& steps) {
        return [=](MimeDefaultsTest& test) {
            for (const auto& step : steps)
                step(test);
        };
    };
    // Many rows hold a tempting wrong answer beside the right one. In the first cache row
    // gone.desktop is listed first but has no entry, so the search must go on to cached.desktop.
    const Row rows[] = {
        {"nothing at all", [](MimeDefaultsTest&) {}, std::nullopt},
        {"the system's cache",
         all({entry("system", "cached.desktop"),
              file("/system/applications/mimeinfo.cache",
                   "[MIME Cache]\naudio/midi=gone.desktop;cached.desktop;\n")}),
         "cached.desktop"},
        {"entries naming the type where a folder has no cache",
         all({entry("system", "b.desktop", "audio/midi;"),
              entry("system", "a.desktop", "audio/x-wav;")}),
         "b.desktop"},
        {"the user's line before the system's",
         all({entry("system", "user.desktop"), entry("system", "system.desktop"),
              file("/system/applications/mimeapps.list",
                   "[Default Applications]\naudio/midi=system.desktop\n"),
              file("/config/mimeapps.list", "[Default Applications]\naudio/midi=user.desktop\n")}),
         "user.desktop"},
        {"an entry that is not installed, then the next on the line",
         all({entry("system", "second.desktop"),
              file("/config/mimeapps.list",
                   "[Default Applications]\naudio/midi=missing.desktop;second.desktop;\n")}),
         "second.desktop"},
        {"an entry whose program is gone counts as not installed",
         all({[](MimeDefaultsTest& test) {
                  // The entry itself is written, but no step of the row makes the program
                  // bin/none. The user's line therefore leads nowhere, and the choice falls
                  // through to the cache.
                  test.writeEntry("system", "gone.desktop", test.root + "/bin/none %f");
              },
              entry("system", "cached.desktop"),
              file("/config/mimeapps.list", "[Default Applications]\naudio/midi=gone.desktop\n"),
              file("/system/applications/mimeinfo.cache",
                   "[MIME Cache]\naudio/midi=cached.desktop;\n")}),
         "cached.desktop"},
        {"an entry hidden in the data home hides the system's",
         all({entry("system", "hidden.desktop"),
              [](MimeDefaultsTest& test) {
                  // The system's entry of this ID has a program and would do by itself. Finding
                  // nothing shows that the hidden entry ends the search for the ID instead of
                  // being skipped.
                  writeFile(test.root + "/data/applications/hidden.desktop",
                            "[Desktop Entry]\nType=Application\nHidden=true\n");
              },
              file("/config/mimeapps.list",
                   "[Default Applications]\naudio/midi=hidden.desktop\n")}),
         std::nullopt},
        {"the data home's entry of an ID before the system's",
         all({entry("system", "same.desktop"),
              [](MimeDefaultsTest& test) {
                  // Both entries share the ID, so the ID alone cannot tell which one was taken.
                  // The program "mine" and the %U, against "player" and %f in the system's entry,
                  // make the Exec line decide.
                  test.writeEntry("data", "same.desktop", test.program("mine") + " %U");
              },
              file("/config/mimeapps.list", "[Default Applications]\naudio/midi=same.desktop\n")}),
         "same.desktop", "/bin/mine %U"},
        {"the running desktop's own file first",
         all({entry("system", "desktops.desktop"), entry("system", "common.desktop"),
              file("/config/test-mimeapps.list",
                   "[Default Applications]\naudio/midi=desktops.desktop\n"),
              file("/config/mimeapps.list",
                   "[Default Applications]\naudio/midi=common.desktop\n")}),
         "desktops.desktop"},
        {"the config directories before the data directories",
         all({entry("system", "etc.desktop"), entry("system", "data.desktop"),
              file("/local/applications/mimeapps.list",
                   "[Default Applications]\naudio/midi=data.desktop\n"),
              file("/etc-xdg/mimeapps.list", "[Default Applications]\naudio/midi=etc.desktop\n")}),
         "etc.desktop"},
        {"added associations before the cache, removed ones left out",
         all({entry("system", "added.desktop"), entry("system", "cached.desktop"),
              entry("system", "removed.desktop"),
              file("/system/applications/mimeinfo.cache",
                   "[MIME Cache]\naudio/midi=removed.desktop;cached.desktop;\n"),
              file("/config/mimeapps.list",
                   "[Added Associations]\naudio/midi=removed.desktop;\n"
                   "[Removed Associations]\naudio/midi=removed.desktop;\n"),
              file("/local/applications/mimeapps.list",
                   "[Added Associations]\naudio/midi=added.desktop;\n")}),
         "added.desktop"},
        {"a vendor's folder", all({entry("system", "vendor/app.desktop", "audio/midi;")}),
         "vendor-app.desktop"},
    };
    int number = 0;
    for (const Row& row : rows) {
        // A folder of its own, "1", "2" and so on, keeps the files of one row from deciding the
        // next.
        useFolder(QString::number(++number));
        // This name is what makes test-mimeapps.list the running desktop's own file. It is set in
        // each row, after the folder is chosen.
        directories.currentDesktops = {"test"};
        row.make(*this);
        // Made after the row's files are written, so it meets the finished desktop.
        MimeDefaults desktop(directories);
        const auto found = desktop.defaultApplication("audio/midi");
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, row.id) << row.name;
        // Only the end is compared, since the program's path begins with the test's own folder.
        if (found && !row.exec.isEmpty()) {
            EXPECT_TRUE(found->entry.value("Exec").endsWith(row.exec)) << row.name;
        }
    }
}

TEST_F(MimeDefaultsTest, KeepsAChangeToWeighItBeforeItIsWritten) {
    directories.currentDesktops = {"test"};
    writeEntry("system", "other.desktop", program("other") + " %f");
    writeEntry("data", "quavero.desktop", program("quavero") + " %F");
    const QByteArray desktops = "[Default Applications]\naudio/midi=other.desktop\n";
    writeFile(root + "/config/test-mimeapps.list", desktops);
    MimeDefaults desktop(directories);
    // The line that decides lives in the running desktop's own file; other types are kept in
    // the common one.
    const QString path = desktop.userListPath("audio/midi");
    // The two types part here: audio/midi has its line in test-mimeapps.list, while audio/x-wav
    // has none anywhere and gets the common file, though that file does not exist yet.
    EXPECT_EQ(path, root + "/config/test-mimeapps.list");
    EXPECT_EQ(desktop.userListPath("audio/x-wav"), root + "/config/mimeapps.list");

    // editList gives access to the list that MimeDefaults itself holds, so the next lookup already
    // sees the new line. quavero.desktop stands first on it and is installed in the data home, so
    // it replaces other.desktop as the answer.
    desktop.editList(path).setValue(MimeAppsList::defaultApplications, "audio/midi",
                                    "quavero.desktop;other.desktop");
    EXPECT_EQ(desktop.defaultApplication("audio/midi")->id, "quavero.desktop");
    EXPECT_EQ(fileBytes(path), desktops) << "nothing is written yet";
    // Only the edited list may be reported, although paths were asked for two types. Each item
    // carries path, old bytes and new bytes, the same three things that FileReplacements::add
    // takes.
    const auto changed = desktop.changedLists();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].path, path);
    EXPECT_EQ(changed[0].before, desktops);
    EXPECT_EQ(changed[0].after,
              QByteArray("[Default Applications]\naudio/midi=quavero.desktop;other.desktop\n"));
}

TEST_F(MimeDefaultsTest, AListThatCannotBeReadIsNeitherReadNorChanged) {
    // A folder cannot be read as a file by any user, so the test also works for root, whom file
    // permissions would not stop.
    ASSERT_TRUE(QDir().mkpath(root + "/config/mimeapps.list")) << "a folder in its place";
    MimeDefaults desktop(directories);
    // For a lookup the unreadable list counts as absent: no exception, and nothing is found
    // because this desktop holds nothing else.
    EXPECT_FALSE(desktop.defaultApplication("audio/midi"));
    try {
        // An edit needs the old bytes to keep the other lines, so here the same list must raise an
        // error.
        desktop.editList(root + "/config/mimeapps.list");
        ADD_FAILURE() << "a folder was taken for a list";
    } catch (const EDesktopFileError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  "Не удалось прочитать файл «" + root +
                      "/config/mimeapps.list»: на этом месте папка");
    }
}

} // namespace
