/*
 * Checks how the window loads its five stored values when it is built and writes them back when it
 * closes. A test prepares or damages the settings key first, then creates the window, and looks at
 * the controls, the error boxes and the registry. The order matters: a value written after the
 * window is built is not applied to it, and saved values can be read back only after close().
 */
#include "AssociationFixture.h"

namespace {

class Settings : public AssociationFixture {
protected:
    // Writes a complete key, creating it if needed, so that a test can then damage a single value
    // and know that nothing else is wrong.
    void writeSettings(int round, int as, const QString& path, int left, int top) {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        registry.OpenKey(settingsKey, true);
        registry.WriteInteger("Round", round);
        registry.WriteInteger("As", as);
        registry.WriteString("Path", path);
        registry.WriteInteger("Left", left);
        registry.WriteInteger("Top", top);
    }
    // Opens the key without creating it, so reading does not bring back a key that should be
    // absent.
    int readInteger(const char* name) {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        registry.OpenKey(settingsKey, false);
        return registry.ReadInteger(QString::fromLatin1(name));
    }
};

TEST_F(Settings, TheFirstStartWritesTheDefaultsWithoutApplyingThem) {
    start();
    EXPECT_EQ(readInteger("Round"), 0);
    EXPECT_EQ(readInteger("As"), 0);
    EXPECT_EQ(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "Path"), QStringLiteral("C:\\"));
    EXPECT_EQ(readInteger("Left"), 10);
    EXPECT_EQ(readInteger("Top"), 10);
    EXPECT_EQ(form->pos(), QPoint(213, 111));
    EXPECT_FALSE(form->mnuOptRound->Checked());
    EXPECT_TRUE(form->dlgOpenDialog.InitialDir().isEmpty());
    EXPECT_TRUE(dialogs->errors().empty());
}

TEST_F(Settings, ANormalStartAppliesTheValuesAndTheCloseSavesTheActualState) {
    // Without types for the two extensions the class branch tells nothing: the flag decides.
    removeKey(HKEY_CLASSES_ROOT, ".wav");
    removeKey(HKEY_CLASSES_ROOT, ".mid");
    // A Round of 5 tells the stored number from the check mark: any copy of the number would come
    // back as 5, while the mark can only give 1.
    writeSettings(5, 1, "/music", -40, 3000);
    start();
    EXPECT_TRUE(form->mnuOptRound->Checked());
    EXPECT_TRUE(form->mnuOptAs->Checked());
    EXPECT_EQ(form->dlgOpenDialog.InitialDir(), QStringLiteral("/music"));
    EXPECT_EQ(form->pos(), QPoint(-40, 3000)) << "applied unchanged, even off the screen";
    form->close();
    EXPECT_EQ(readInteger("Round"), 1) << "a Round of 5 is saved back as 1";
    EXPECT_EQ(readInteger("As"), 1);
    // The loaded /music is not carried over: closing replaces it with the folder of this run's
    // choice.
    EXPECT_EQ(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "Path"), QString())
        << "no file was chosen in this run";
}

// One damaged value and how far loading gets. Round comes before Path, and Path before Left and
// Top, so losing Round leaves both flags false, while a fault in Left or Top leaves both true.
struct LoadStop {
    const char* name;
    // Runs on a complete key, just before the window is built.
    std::function<void()> damage;
    const char* message;
    bool roundApplied;
    bool pathApplied;
};

TEST_F(Settings, LoadingStopsAtAMissingOrMistypedValueWithTheEarlierOnesApplied) {
    const LoadStop cases[] = {
        {"Round removed",
         [] {
             TRegistry r;
             r.SetRootKey(HKEY_LOCAL_MACHINE);
             r.OpenKey(settingsKey, false);
             r.deleteValue("Round");
         },
         "Failed to get data for 'Round'", false, false},
        {"Left as text", [] { writeDefault(HKEY_LOCAL_MACHINE, settingsKey, "10", "Left"); },
         "Invalid data type for 'Left'", true, true},
        {"Top missing",
         [] {
             TRegistry r;
             r.SetRootKey(HKEY_LOCAL_MACHINE);
             r.OpenKey(settingsKey, false);
             r.deleteValue("Top");
         },
         "Failed to get data for 'Top'", true, true},
    };
    for (const LoadStop& stop : cases) {
        // Called by hand so that each case starts afresh. The framework's own SetUp and TearDown
        // still run around the loop, so the fixture has to bear being set up twice in a row.
        SetUp();
        writeSettings(1, 0, "/music", 50, 60);
        stop.damage();
        // Built directly instead of through start() to pass a file name; without one, the empty
        // list checked below would prove nothing.
        form = std::make_unique<TForm1>(QStringList{QStringLiteral("/nowhere/a.mid")});
        ASSERT_EQ(dialogs->errors().size(), 1u) << stop.name;
        EXPECT_EQ(dialogs->errors()[0].message, QString::fromUtf8(stop.message)) << stop.name;
        EXPECT_EQ(form->mnuOptRound->Checked(), stop.roundApplied) << stop.name;
        EXPECT_EQ(form->dlgOpenDialog.InitialDir() == "/music", stop.pathApplied) << stop.name;
        EXPECT_EQ(form->cmbFiles->count(), 0) << "the command line is read after the settings";
        // Closing writes all five values again, and the following start is normal.
        form->close();
        dialogs->clear();
        // The new window is built before the assignment destroys the old one, so it depends on
        // close() above having saved already.
        form = std::make_unique<TForm1>(QStringList{});
        EXPECT_TRUE(dialogs->errors().empty()) << stop.name;
        dialogs->clear();
        TearDown();
    }
}

TEST_F(Settings, AMissingPathIsNoErrorAndGivesAnEmptyStartingFolder) {
    writeSettings(0, 0, "/music", 50, 60);
    {
        TRegistry r;
        r.SetRootKey(HKEY_LOCAL_MACHINE);
        r.OpenKey(settingsKey, false);
        r.deleteValue("Path");
    }
    start();
    EXPECT_TRUE(dialogs->errors().empty());
    EXPECT_TRUE(form->dlgOpenDialog.InitialDir().isEmpty());
    // Left and Top are read after Path, so their arrival shows that loading went on past the
    // missing value.
    EXPECT_EQ(form->pos(), QPoint(50, 60));
}

TEST_F(Settings, TheSavedFolderIsThatOfTheLastConfirmedChoice) {
    // The folder loses its final slash except at the root, where the slash is the folder; a name
    // without a slash gives an empty folder.
    const std::pair<const char*, const char*> rows[] = {
        {"/music/a.mid", "/music"},
        {"/a.mid", "/"},
        {"/music/sub/b.wav", "/music/sub"},
        {"a.mid", ""},
        {"", ""},
    };
    for (const auto& [file, folder] : rows)
        EXPECT_EQ(TForm1::folderOfFileName(QString::fromUtf8(file)), QString::fromUtf8(folder))
            << file;
    start();
    dialogs->openAnswers.push_back(QStringList{"/tmp/none/first.mid", "/tmp/none/second.mid"});
    form->mnuFileOpen->trigger();
    // An empty answer is a cancelled dialog, which must not replace the folder of the earlier
    // choice.
    dialogs->openAnswers.push_back(std::nullopt);
    form->mnuFileOpen->trigger();
    form->close();
    EXPECT_EQ(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "Path"), QStringLiteral("/tmp/none"));
}

TEST_F(Settings, AStoreThatCannotBeWrittenFailsTheFirstStartAndTheCloseStillEnds) {
    // Set before the start, so the very first write, creating the key, already fails.
    quavero::settings::RegistryStore::shared()->setReadOnly(true);
    start();
    ASSERT_EQ(dialogs->errors().size(), 1u);
    EXPECT_EQ(dialogs->errors()[0].message,
              QStringLiteral("Failed to create key SOFTWARE\\Vellumar Inc.\\Quavero."));
    dialogs->clear();
    // Shown first, as otherwise the window would be invisible after close() whether or not closing
    // worked.
    form->show();
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Application->Terminated());
    // One box, not five: saving stops at the first value that fails, and the window closes all the
    // same.
    ASSERT_EQ(dialogs->errors().size(), 1u);
    EXPECT_EQ(dialogs->errors()[0].message, QStringLiteral("Failed to set data for 'Round'"));
}

} // namespace
