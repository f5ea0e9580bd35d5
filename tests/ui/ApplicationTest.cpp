/*
 * Checks how a failure reaches the user: the wording of the error box, and what becomes of a menu
 * item or a timer whose handler throws. Scripted dialogs record the boxes, so the tests read
 * caption and message from dialogs->errors(). In the throwing tests the exception must end up as a
 * recorded box while the code that set off the handler carries on.
 */
#include "EventLoopWait.h"
#include "ScriptedDialogs.h"
#include "ui/TApplication.h"
#include "ui/TMenuItem.h"
#include "ui/TTimer.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using quavero::testing::ScopedScriptedDialogs;
using quavero::testing::ShownBox;

struct FullStopRow {
    const char* message;
    const char* shown;
};

// The last character is compared with the full stop, U+002E. The slash, U+002F, is the next one up
// and gets a stop; comma, quote, bang and blank lie below and get none. A final stop is equal, not
// greater, so it is not doubled, and an empty message stays empty.
TEST(ErrorBox, AddsAFullStopOnlyWhenTheLastCharacterSortsAfterIt) {
    const FullStopRow rows[] = {
        {"No MCI device open", "No MCI device open."},
        {"Failed to get data for 'Round'", "Failed to get data for 'Round'"},
        {"Failed to set data for ''", "Failed to set data for ''"},
        {"Failed to create key SOFTWARE\\Vellumar Inc.\\Quavero",
         "Failed to create key SOFTWARE\\Vellumar Inc.\\Quavero."},
        {"Ends with a stop.", "Ends with a stop."},
        {"Ends with a comma,", "Ends with a comma,"},
        {"Ends with a bang!", "Ends with a bang!"},
        {"Ends in a blank ", "Ends in a blank "},
        {"Ends with a slash/", "Ends with a slash/."},
        {"Ends with a quote'", "Ends with a quote'"},
        {"Error 42", "Error 42."},
        {"Ошибка", "Ошибка."},
        {"", ""},
    };
    for (const FullStopRow& row : rows)
        EXPECT_EQ(TApplication::errorBoxText(QString::fromUtf8(row.message)),
                  QString::fromUtf8(row.shown))
            << row.message;
}

TEST(ErrorBox, AnExceptionEscapingAHandlerIsShownWithTheCurrentTitle) {
    ScopedScriptedDialogs dialogs;
    // A title other than plain "Quavero" shows that the caption follows the application's title.
    Application->SetTitle(QStringLiteral("song.mid - Quavero"));
    bool after = false;
    auto handler = quavero::ui::guarded([&] {
        throw std::runtime_error("Something failed");
        after = true;
    });
    // The exception must not get past this call; otherwise the test would end here.
    handler();
    ASSERT_EQ(dialogs->errors().size(), 1u);
    EXPECT_EQ(dialogs->errors()[0].caption, QStringLiteral("song.mid - Quavero"));
    EXPECT_EQ(dialogs->errors()[0].message, QStringLiteral("Something failed."));
    EXPECT_FALSE(after);

    // What is no exception of ours still gets a box, in the interface's language.
    quavero::ui::guarded([] { throw 42; })();
    ASSERT_EQ(dialogs->errors().size(), 2u);
    EXPECT_EQ(dialogs->errors()[1].message, QStringLiteral("Неизвестная ошибка."));
}

TEST(CheckItem, KeepsItsMarkWhenItsHandlerFails) {
    ScopedScriptedDialogs dialogs;
    TMenuItem item(nullptr, TMenuItem::Kind::CheckItem);
    item.OnClick = [] { throw std::runtime_error("Failed to set data for ''"); };
    item.trigger();
    // A plain checkable QAction flips its mark when triggered. Here the mark may move through the
    // handler alone, so a handler that throws leaves it unset.
    EXPECT_FALSE(item.Checked());
    EXPECT_EQ(dialogs->errors().size(), 1u);

    // If the item also flipped itself, the two flips would cancel out and the check below would
    // fail.
    item.OnClick = [&] { item.SetChecked(!item.Checked()); };
    item.trigger();
    EXPECT_TRUE(item.Checked());
}

TEST(Timer, AFailingHandlerIsReportedAndTheTimerStaysOn) {
    ScopedScriptedDialogs dialogs;
    TTimer timer(nullptr, 1);
    int ticks = 0;
    timer.OnTimer = [&] {
        ++ticks;
        throw std::runtime_error("No MCI device open");
    };
    timer.SetEnabled(true);
    // The first tick already throws, so a second one proves that the timer outlived the failure.
    ASSERT_TRUE(quavero::testing::processEventsUntil([&] { return ticks >= 2; }));
    EXPECT_TRUE(timer.Enabled());
    EXPECT_GE(dialogs->errors().size(), 2u);
}

} // namespace
