/*
 * Clicks the association menu item of a real main window over the fixture's class branch, then
 * checks the stored commands, the saved settings, the check mark and the dialogs. One click takes
 * the file types over and the next gives them back. Most checks compare a text dump of the whole
 * branch from before and after, so a stray write anywhere in it fails the test, not just a wrong
 * command.
 */
#include "AssociationFixture.h"

namespace {

using Association = AssociationFixture;

TEST_F(Association, TakesOverBothTypesAndRestoresTheExactEarlierCommands) {
    // An empty command must be saved and given back as empty, not taken for a missing one.
    writeDefault(HKEY_CLASSES_ROOT, "midfile\\shell\\play\\command", QString()); // an empty one
    // Taken before the window exists, so a change made while it starts would show up in the final
    // comparison as well.
    const QString before = classBranch();
    start();
    form->mnuOptAs->trigger();
    EXPECT_TRUE(form->mnuOptAs->Checked());
    EXPECT_TRUE(dialogs->errors().empty());
    for (const char* type : {"soundrec", "midfile"}) {
        EXPECT_EQ(command(type, "open"), openCommand());
        EXPECT_EQ(command(type, "play"), openCommand() + QStringLiteral(" /close"));
    }
    // Saved values are named by extension although the commands sit under the type: soundrec's
    // open command goes to "OldOpenString.wav", and its play command to "OldSaveString.wav".
    EXPECT_EQ(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "OldOpenString.wav"),
              QStringLiteral("\"/usr/bin/other\" \"%1\" soundrec"));
    EXPECT_EQ(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "OldSaveString.wav"),
              QStringLiteral("/usr/bin/other --play \"%1\" soundrec"));
    // A missing value would read as nullopt, which differs from an empty string, so this proves
    // that the empty command was really stored.
    EXPECT_EQ(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "OldSaveString.mid"), QString());
    // ".rmi" is never touched.
    EXPECT_EQ(command("rmifile", "open"), QStringLiteral("\"/usr/bin/other\" \"%1\" rmifile"));

    form->mnuOptAs->trigger();
    EXPECT_FALSE(form->mnuOptAs->Checked());
    EXPECT_EQ(classBranch(), before);
    // The saved values stay after restoring.
    for (const char* name :
         {"OldOpenString.wav", "OldSaveString.wav", "OldOpenString.mid", "OldSaveString.mid"})
        EXPECT_TRUE(readDefault(HKEY_LOCAL_MACHINE, settingsKey, name).has_value()) << name;
}

// Covers two separate gaps: ".wav" has no extension key at all, while ".mid" still names a type
// whose own key is gone.
TEST_F(Association, SkipsUnknownExtensionsAndTypesWithoutAKeySilently) {
    removeKey(HKEY_CLASSES_ROOT, ".wav");
    removeKey(HKEY_CLASSES_ROOT, "midfile");
    const QString before = classBranch();
    start();
    form->mnuOptAs->trigger();
    EXPECT_TRUE(form->mnuOptAs->Checked()) << "the mark is set even when both are skipped";
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(classBranch(), before);
    // Only the flag is written, with the direction of the next click.
    EXPECT_FALSE(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "OldOpenString.wav"));
    EXPECT_FALSE(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "OldOpenString.mid"));
    EXPECT_EQ(storedFlag(), 1);
    // Restoring what was never saved leaves both as they are.
    form->mnuOptAs->trigger();
    EXPECT_FALSE(form->mnuOptAs->Checked());
    EXPECT_EQ(classBranch(), before);
}

// With an empty type name, a path built as type plus "\\shell\\open\\command" would start at the
// root of the branch; hence the look for a "shell" key there after each direction.
TEST_F(Association, AnEmptyTypeNameIsSkippedAndNothingIsMadeAtTheRootOfTheClassBranch) {
    writeDefault(HKEY_CLASSES_ROOT, ".wav", QString());
    const QString before = classBranch();
    start();
    form->mnuOptAs->trigger();
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, "shell"));
    form->mnuOptAs->trigger();
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, "shell"));
    EXPECT_EQ(classBranch(), before);
}

// The branch still names the other program here, so having nothing to restore is no error. In the
// failure table below, the commands name the player when the saved ones vanish, and that is
// reported.
TEST_F(Association, RestoringAnExtensionWithNothingSavedWritesNoEmptyCommand) {
    start();
    form->mnuOptAs->SetChecked(true); // as a stored "As" of 1 with no saved commands gives
    const QString before = classBranch();
    form->mnuOptAs->trigger();
    EXPECT_TRUE(dialogs->errors().empty());
    EXPECT_FALSE(form->mnuOptAs->Checked());
    EXPECT_EQ(classBranch(), before);
}

// associated also gives the mark expected afterwards, since a failed click must leave it as it
// was. inject runs after the window has started and, for restoring, after a first successful
// click.
struct FailureCase {
    const char* name;
    bool associated; // the click restores rather than associates
    std::function<void()> inject;
    const char* message;
};

// Each round calls SetUp and TearDown itself to get a fresh store and window. If an ASSERT leaves
// the loop early, gtest's own TearDown still lifts read-only mode and frees the window.
TEST_F(Association, AFailureAtAnyStepLeavesEverythingAsItWasAndShowsTheMessage) {
    // In the first case the type's key remains and only its play branch is gone, so this is a
    // failure and not the silent skip tested above. Anything already written for the other type
    // has to be undone.
    const FailureCase cases[] = {
        {"missing play command key of the second type", false,
         [] { removeKey(HKEY_CLASSES_ROOT, "midfile\\shell\\play"); }, "Failed to set data for ''"},
        {"missing open command key of the first type", false,
         [] { removeKey(HKEY_CLASSES_ROOT, "soundrec\\shell\\open\\command"); },
         "Failed to set data for ''"},
        {"settings key removed earlier in the run", false,
         [] { removeKey(HKEY_LOCAL_MACHINE, settingsKey); },
         "Failed to set data for 'OldOpenString.wav'"},
        {"read-only store", false,
         [] { quavero::settings::RegistryStore::shared()->setReadOnly(true); },
         "Failed to set data for ''"},
        {"restoring, settings key removed earlier in the run", true,
         [] { removeKey(HKEY_LOCAL_MACHINE, settingsKey); },
         "Неизвестно, какая программа открывала файлы .wav и .mid до Quavero: они по-прежнему "
         "открываются в Quavero."},
        {"restoring, read-only store", true,
         [] { quavero::settings::RegistryStore::shared()->setReadOnly(true); },
         "Failed to set data for ''"},
    };
    for (const FailureCase& failure : cases) {
        SetUp();
        start();
        if (failure.associated) {
            form->mnuOptAs->trigger();
            ASSERT_TRUE(form->mnuOptAs->Checked()) << failure.name;
        }
        failure.inject();
        // Read-only mode is noted, lifted for the two snapshots and put back, so that the click
        // meets exactly the state inject made.
        const bool readOnly = quavero::settings::RegistryStore::shared()->isReadOnly();
        quavero::settings::RegistryStore::shared()->setReadOnly(false);
        // Taken after inject, so the damage is part of the expected state: a removed settings key
        // dumps as "<absent>" and must not reappear.
        const QString branchBefore = classBranch();
        const QString settingsBefore = settings();
        quavero::settings::RegistryStore::shared()->setReadOnly(readOnly);
        // Drops what the preparation may have shown, so the count of one below belongs to the
        // failing click alone.
        dialogs->clear();

        form->mnuOptAs->trigger();

        quavero::settings::RegistryStore::shared()->setReadOnly(false);
        EXPECT_EQ(form->mnuOptAs->Checked(), failure.associated) << failure.name;
        // Has to be an ASSERT, because the next line reads the first element.
        ASSERT_EQ(dialogs->errors().size(), 1u) << failure.name;
        EXPECT_EQ(dialogs->errors()[0].message, QString::fromUtf8(failure.message)) << failure.name;
        EXPECT_EQ(classBranch(), branchBefore) << failure.name;
        EXPECT_EQ(settings(), settingsBefore) << failure.name;
        TearDown();
    }
}

} // namespace
