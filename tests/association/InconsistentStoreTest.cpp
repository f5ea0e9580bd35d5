// The direction of the association click and the cleanup, over a store in each state that a
// stale flag, an older version, a second player or a hand edit can leave: the check mark
// follows the class branch, and the user's own commands are never lost.
#include "AssociationFixture.h"
#include "ui/InterfaceTexts.h"

#include <QTimer>

namespace {

using quavero::testing::ShownBox;

// What the OldOpenString and OldSaveString values hold before the start: the commands to go back
// to, none at all, or the player's own, which are no use for a restore.
enum class Saved { UsersCommands, Missing, PlayersOwn };
// Whose commands the class branch holds for the two types; the last case mixes them, with soundrec
// the player's and midfile still the user's.
enum class Branch { Users, Players, PlayersForWaveOnly };

// One starting store and the results expected from it. The first three fields after the name build
// the store in SetUp; the rest are only compared.
struct StoreState {
    const char* name;
    int flag; // "As" as stored
    Branch branch;
    Saved saved;
    // What the start, a click and the cleanup come to.
    bool checkedAtStart;
    // For a store that starts with the user's branch this field is not compared; the test checks
    // single commands instead.
    Branch branchAfterClick;
    bool checkedAfterClick;
    // The click finds no usable earlier command, shows one error and leaves the branch as it was.
    bool clickSaysUnknown;
    bool cleanupRemovesTheKey;
};

// Lets GoogleTest print the state's name instead of its raw bytes. It is found through the
// argument's namespace, so it has to stay beside StoreState.
void PrintTo(const StoreState& state, std::ostream* stream) {
    *stream << state.name;
}

// The flag and the branch disagree in four of the five rows. In each row checkedAtStart follows
// the branch: flag 1 with the user's branch starts unchecked, flag 0 with the player's starts
// checked.
const StoreState states[] = {
    {"FlagSetButTheBranchIsTheUsers", 1, Branch::Users, Saved::UsersCommands, false,
     Branch::Players, true, false, true},
    {"FlagClearButTheBranchIsThePlayers", 0, Branch::Players, Saved::UsersCommands, true,
     Branch::Users, false, false, true},
    {"ThePlayersBranchWithNothingSaved", 1, Branch::Players, Saved::Missing, true, Branch::Players,
     true, true, false},
    {"ThePlayersBranchWithThePlayersOwnSaved", 0, Branch::Players, Saved::PlayersOwn, true,
     Branch::Players, true, true, false},
    {"OnlyTheWaveTypeIsThePlayers", 0, Branch::PlayersForWaveOnly, Saved::UsersCommands, true,
     Branch::Users, false, false, true},
};

class InconsistentStore : public AssociationFixture,
                          public ::testing::WithParamInterface<StoreState> {
protected:
    // Builds the store before any window exists; the order of the steps matters, since later ones
    // overwrite what earlier ones read.
    void SetUp() override {
        AssociationFixture::SetUp();
        usersBranch = classBranch();
        // Has to run before givePlayer: the UsersCommands case copies the commands out of the
        // class branch, and afterwards it would copy the player's.
        for (const auto& [extension, type] : {std::pair{".wav", "soundrec"}, {".mid", "midfile"}})
            writeSaved(extension, type);
        const StoreState& state = GetParam();
        if (state.branch != Branch::Users) {
            givePlayer("soundrec");
            if (state.branch == Branch::Players)
                givePlayer("midfile");
        }
        // Creates the settings key if nothing has yet, as OpenKey below is told not to. The
        // integers are all written because loading stops at a missing one with an error box, which
        // would upset the error counts in the tests.
        writeDefault(HKEY_LOCAL_MACHINE, settingsKey, "", "Path");
        TRegistry settings;
        settings.SetRootKey(HKEY_LOCAL_MACHINE);
        settings.OpenKey(settingsKey, false);
        for (const char* name : {"Round", "Left", "Top"})
            settings.WriteInteger(name, 0);
        settings.WriteInteger("As", state.flag);
        // The branch just as the start will find it, so for OnlyTheWaveTypeIsThePlayers it is the
        // mixed one, and for a user's branch it equals usersBranch.
        playersBranch = classBranch();
    }

    void writeSaved(const char* extension, const char* type) {
        const QString suffix = QString::fromLatin1(extension);
        switch (GetParam().saved) {
        case Saved::UsersCommands:
            writeDefault(HKEY_LOCAL_MACHINE, settingsKey, command(type, "open"),
                         "OldOpenString" + suffix);
            writeDefault(HKEY_LOCAL_MACHINE, settingsKey, command(type, "play"),
                         "OldSaveString" + suffix);
            break;
        case Saved::Missing:
            // Neither Old value is written for the extension, so the key exists but holds nothing
            // to restore from.
            writeDefault(HKEY_LOCAL_MACHINE, settingsKey, "other", "Unrelated");
            break;
        case Saved::PlayersOwn:
            writeDefault(HKEY_LOCAL_MACHINE, settingsKey, openCommand(), "OldOpenString" + suffix);
            writeDefault(HKEY_LOCAL_MACHINE, settingsKey, openCommand() + " /close",
                         "OldSaveString" + suffix);
            break;
        }
    }
    // Writes the same two commands that associating gives a type: play is the open command with
    // /close added.
    static void givePlayer(const QString& type) {
        writeDefault(HKEY_CLASSES_ROOT, type + "\\shell\\open\\command", openCommand());
        writeDefault(HKEY_CLASSES_ROOT, type + "\\shell\\play\\command", openCommand() + " /close");
    }
    // Means the player's branch only for states that started with one; after a user's branch,
    // playersBranch is just another copy of usersBranch.
    QString branchOf(Branch branch) const {
        return branch == Branch::Users ? usersBranch : playersBranch;
    }

    QString usersBranch;
    QString playersBranch;
};

TEST_P(InconsistentStore, TheClickFollowsTheClassBranchAndLosesNoCommand) {
    const StoreState& state = GetParam();
    start();
    EXPECT_EQ(form->mnuOptAs->Checked(), state.checkedAtStart);
    form->mnuOptAs->trigger();
    EXPECT_EQ(form->mnuOptAs->Checked(), state.checkedAfterClick);
    if (state.branch == Branch::Users) {
        // Associated: the user's commands are what is kept, whatever was kept before.
        EXPECT_EQ(command("soundrec", "open"), openCommand());
        // Together with the line above this covers both types and both verbs with two checks.
        EXPECT_EQ(command("midfile", "play"), openCommand() + " /close");
        EXPECT_EQ(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "OldOpenString.wav"),
                  QStringLiteral("\"/usr/bin/other\" \"%1\" soundrec"));
    } else {
        // Either everything is back to the user's commands, including the mixed store, or nothing
        // has moved.
        EXPECT_EQ(classBranch(), branchOf(state.branchAfterClick));
    }
    if (state.clickSaysUnknown) {
        ASSERT_EQ(dialogs->errors().size(), 1u);
        EXPECT_EQ(dialogs->errors()[0].message,
                  "Неизвестно, какая программа открывала файлы .wav и .mid до Quavero: они "
                  "по-прежнему открываются в Quavero.");
    } else {
        EXPECT_TRUE(dialogs->errors().empty());
    }
    // Read while the window is still open, so the click itself must have stored the flag, not the
    // save on closing.
    EXPECT_EQ(storedFlag(), state.checkedAfterClick ? 1u : 0u) << "written with the association";
    // Clicked on, the association ends where the user's commands are.
    if (!state.clickSaysUnknown) {
        // From a checked mark this click restores and the next is skipped; from an unchecked one
        // it associates and the next restores. Both paths must end at the snapshot taken before
        // the start.
        form->mnuOptAs->trigger();
        if (form->mnuOptAs->Checked())
            form->mnuOptAs->trigger();
        EXPECT_FALSE(form->mnuOptAs->Checked());
        EXPECT_EQ(classBranch(), usersBranch);
    }
}

// The stored flag must not decide here: with flag 0 and the player's branch the commands are still
// restored, and with flag 1 and the user's branch there is nothing to undo and the key simply
// goes.
TEST_P(InconsistentStore, TheCleanupRestoresWheneverTheBranchNamesThePlayer) {
    const StoreState& state = GetParam();
    start();
    QTimer::singleShot(0, [this] {
        cleanup->btnRegistry->click();
        if (cleanup->isVisible())
            cleanup->btnCancel->click();
    });
    form->mnuOptDel->trigger();
    std::vector<ShownBox> messages;
    for (const ShownBox& box : dialogs->shown)
        if (box.kind == ShownBox::Kind::Message)
            messages.push_back(box);
    // Two confirmations and the outcome, whether or not the removal succeeds.
    ASSERT_EQ(messages.size(), 3u);
    if (state.cleanupRemovesTheKey) {
        EXPECT_EQ(classBranch(), usersBranch);
        EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, settingsKey));
        EXPECT_EQ(messages[2].message, LoadStr(21));
        EXPECT_FALSE(Application->Terminated());
        EXPECT_FALSE(form->mnuOptAs->Checked());
    } else {
        // Nothing to restore from: the player's commands stay, and so does everything kept.
        EXPECT_EQ(classBranch(), playersBranch);
        // The key holds the only record of earlier commands, so it may go only after a restore
        // that worked.
        EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, settingsKey));
        EXPECT_EQ(messages[2].message, LoadStr(23));
        EXPECT_EQ(messages[2].caption, LoadStr(24));
        EXPECT_EQ(dialogs->errors().size(), 1u) << "the reason comes first";
        EXPECT_TRUE(Application->Terminated());
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which the name of a new state must respect.
INSTANTIATE_TEST_SUITE_P(States, InconsistentStore, ::testing::ValuesIn(states),
                         [](const ::testing::TestParamInfo<StoreState>& info) {
                             return std::string(info.param.name);
                         });

// A window started before another player associated still shows the mark unchecked; its click
// associates again and must keep the user's commands, not the player's, as the earlier ones.
class StaleMark : public AssociationFixture {};

TEST_F(StaleMark, AClickAssociatingAgainKeepsTheUsersCommands) {
    const QString usersBranch = classBranch();
    start();
    form->mnuOptAs->trigger();
    ASSERT_TRUE(form->mnuOptAs->Checked());
    // Changes the mark alone. The class branch already holds the player's commands, so the next
    // click associates over them.
    form->mnuOptAs->SetChecked(false); // as in the window that started before the click
    form->mnuOptAs->trigger();
    EXPECT_TRUE(form->mnuOptAs->Checked());
    EXPECT_EQ(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "OldOpenString.wav"),
              QStringLiteral("\"/usr/bin/other\" \"%1\" soundrec"));
    // Restores from what the second association kept; had that saved the player's commands, the
    // branch would not return to the snapshot.
    form->mnuOptAs->trigger();
    EXPECT_EQ(classBranch(), usersBranch);
    EXPECT_TRUE(dialogs->errors().empty());
}

} // namespace
