/*
 * Drives the settings removal through the menu item and the dialog it opens, then checks the
 * message boxes, the registry and the termination flag. Tests that press the dialog's buttons
 * queue that work on a timer first, because the menu call returns only once the dialog has closed.
 * Boxes 0 and 1 ask for confirmation and box 2 reports the outcome, so the tests address messages
 * by position.
 */
#include "AssociationFixture.h"
#include "ui/InterfaceTexts.h"

#include <QTimer>

namespace {

using quavero::testing::ShownBox;
using quavero::ui::MessageButtons;
using quavero::ui::MessageResult;

class Cleanup : public AssociationFixture {
protected:
    // Presses btnRegistry while the dialog is shown from the menu, then closes the dialog.
    void removeFromTheMenu() {
        // Must be queued before the trigger: the zero timer fires in the dialog's event loop,
        // while the menu call is still running. Queued afterwards, nothing would press the
        // buttons.
        QTimer::singleShot(0, [this] {
            cleanup->btnRegistry->click();
            // A removal can close the dialog by itself; Cancel is needed only when it is still
            // open, or the menu call would not return.
            if (cleanup->isVisible())
                cleanup->btnCancel->click();
        });
        form->mnuOptDel->trigger();
    }
    // Keeps the order of showing and drops error boxes, so a failure's error box does not shift
    // the index of the outcome message.
    std::vector<ShownBox> messages() {
        std::vector<ShownBox> result;
        for (const ShownBox& box : dialogs->shown)
            if (box.kind == ShownBox::Kind::Message)
                result.push_back(box);
        return result;
    }
};

TEST_F(Cleanup, CancelInTheFirstBoxDoesNotOpenTheDialog) {
    start();
    dialogs->messageAnswers = {MessageResult::Cancel};
    form->mnuOptDel->trigger();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].message, LoadStr(17));
    EXPECT_EQ(messages()[0].caption, LoadStr(18));
    EXPECT_EQ(messages()[0].buttons, MessageButtons::OkCancel);
    EXPECT_FALSE(cleanup->isVisible());
}

TEST_F(Cleanup, CancelInTheSecondBoxRemovesNothingAndTheDialogStaysOpen) {
    start();
    dialogs->messageAnswers = {MessageResult::Ok, MessageResult::Cancel};
    // Read inside the timer, because by the time the trigger returns the dialog is closed either
    // way.
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        cleanup->btnRegistry->click();
        stillOpen = cleanup->isVisible();
        cleanup->btnCancel->click();
    });
    form->mnuOptDel->trigger();
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1].message, LoadStr(19));
    EXPECT_EQ(messages()[1].caption, LoadStr(20));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, settingsKey));
}

TEST_F(Cleanup, RemovingWhileAssociatedRestoresTheCommandsThenRemovesTheKey) {
    const QString before = classBranch();
    start();
    form->mnuOptAs->trigger();
    ASSERT_TRUE(form->mnuOptAs->Checked());
    removeFromTheMenu();
    EXPECT_FALSE(form->mnuOptAs->Checked());
    EXPECT_EQ(classBranch(), before);
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, settingsKey));
    // Only the program's own key goes; the parent key above it has to survive.
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vellumar Inc."));
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[2].message, LoadStr(21));
    EXPECT_EQ(messages()[2].caption, LoadStr(22));
    EXPECT_EQ(messages()[2].buttons, MessageButtons::Ok);
    EXPECT_FALSE(Application->Terminated());

    // Closing the window afterwards saves nothing: the key stays absent.
    form->close();
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, settingsKey));
    EXPECT_TRUE(dialogs->errors().empty());
    // The next start writes the defaults again.
    Application->clearTermination();
    start();
    EXPECT_EQ(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "Path"), QStringLiteral("C:\\"));
}

TEST_F(Cleanup, PressingAgainAfterARemovalFailsAndEndsTheProgramWithoutSaving) {
    start();
    removeFromTheMenu();
    ASSERT_FALSE(keyExists(HKEY_LOCAL_MACHINE, settingsKey));
    // Drops the three boxes of the first removal, so that index 2 below is the outcome of the
    // second.
    dialogs->clear();
    // Gives a save something new to write; the key still being absent at the end shows that none
    // took place.
    form->mnuOptRound->trigger();
    removeFromTheMenu();
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[2].message, LoadStr(23));
    EXPECT_EQ(messages()[2].caption, LoadStr(24));
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, settingsKey)) << "the settings were saved";
}

TEST_F(Cleanup, AFailedRestoreKeepsTheKeyShowsWhyAndEndsAsAFailedRemoval) {
    start();
    form->mnuOptAs->trigger();
    // Set only after associating, which has to write, and lifted before the first ASSERT, which
    // could leave the test early with the shared store still read-only.
    quavero::settings::RegistryStore::shared()->setReadOnly(true);
    removeFromTheMenu();
    quavero::settings::RegistryStore::shared()->setReadOnly(false);
    ASSERT_EQ(dialogs->errors().size(), 1u);
    EXPECT_EQ(dialogs->errors()[0].message, "Failed to set data for ''");
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[2].message, LoadStr(23));
    EXPECT_EQ(messages()[2].caption, LoadStr(24));
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, settingsKey));
    // Tests that the value is present, not what it holds: a later restore still needs it.
    EXPECT_TRUE(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "OldOpenString.wav"));
    EXPECT_TRUE(form->mnuOptAs->Checked());
}

// Both buttons are centred in the width of 225: 32 + 161 + 32 and 72 + 81 + 72.
TEST_F(Cleanup, TheDialogHasItsDesignedControls) {
    start();
    EXPECT_EQ(cleanup->size(), QSize(225, 178));
    EXPECT_EQ(cleanup->Image->geometry(), QRect(8, 8, 50, 50));
    EXPECT_EQ(cleanup->txtH->geometry(), QRect(64, 8, 153, 49));
    EXPECT_TRUE(cleanup->txtH->isReadOnly());
    EXPECT_EQ(cleanup->btnRegistry->geometry(), QRect(32, 80, 161, 25));
    EXPECT_EQ(cleanup->btnCancel->geometry(), QRect(72, 144, 81, 25));
    EXPECT_TRUE(cleanup->btnCancel->font().bold() && cleanup->btnCancel->font().italic());
}

} // namespace
