// The association as a desktop meets it: several players on one store, ended in any order and
// by signal, and the user's own commands for ".wav" and ".mid" come back in the end.
#include "LifecycleFixture.h"
#include "ui/InterfaceTexts.h"

#include <csignal>

namespace {

struct TwoPlayers {
    const char* name;
    bool secondStartsBeforeTheClick;
    bool firstClosesFirst;
};

void PrintTo(const TwoPlayers& order, std::ostream* stream) {
    *stream << order.name;
}

class TwoPlayersOnOneStore : public LifecycleFixture,
                             public ::testing::WithParamInterface<TwoPlayers> {};

// One player associates while a second runs (as a file manager starts one when the user opens a
// file); both close; the next player's click must give the user's commands back.
TEST_P(TwoPlayersOnOneStore, TheNextClickGivesTheUsersCommandsBack) {
    const QByteArray before = exported(QStringLiteral("HKCR"));
    std::unique_ptr<PlayerProcess> first = startScripted();
    std::unique_ptr<PlayerProcess> second;
    if (GetParam().secondStartsBeforeTheClick)
        second = startScripted();
    EXPECT_TRUE(obey(*first, QStringLiteral("associate")).contains("as=1")) << first->transcript();
    if (!GetParam().secondStartsBeforeTheClick)
        second = startScripted();

    if (GetParam().firstClosesFirst) {
        first->send(QStringLiteral("close"));
        expectCleanEnd(*first, "first");
        second->signal(SIGTERM);
        expectCleanEnd(*second, "second");
    } else {
        second->signal(SIGTERM);
        expectCleanEnd(*second, "second");
        first->send(QStringLiteral("close"));
        expectCleanEnd(*first, "first");
    }
    EXPECT_EQ(setting(QStringLiteral("As")), QStringLiteral("1"))
        << "the flag follows the class branch";
    EXPECT_EQ(setting(QStringLiteral("OldOpenString.wav")), userOpenCommand);
    EXPECT_EQ(setting(QStringLiteral("OldSaveString.mid")), userPlayCommand);

    QString ready;
    std::unique_ptr<PlayerProcess> next = startScripted({}, &ready);
    EXPECT_TRUE(ready.contains("as=1")) << ready.toStdString();
    EXPECT_TRUE(obey(*next, QStringLiteral("associate")).contains("as=0")) << next->transcript();
    EXPECT_EQ(exported(QStringLiteral("HKCR")), before);
    next->send(QStringLiteral("close"));
    expectCleanEnd(*next, "next");
}

INSTANTIATE_TEST_SUITE_P(
    BothOrders, TwoPlayersOnOneStore,
    ::testing::Values(TwoPlayers{"SecondBeforeTheClick_FirstClosesFirst", true, true},
                      TwoPlayers{"SecondBeforeTheClick_SecondClosesFirst", true, false},
                      TwoPlayers{"SecondAfterTheClick_FirstClosesFirst", false, true},
                      TwoPlayers{"SecondAfterTheClick_SecondClosesFirst", false, false}),
    [](const ::testing::TestParamInfo<TwoPlayers>& info) { return std::string(info.param.name); });

// The player is ended by SIGTERM after associating, as at logout; a later start runs the
// cleanup before the program is removed. The flag may also be the one an older version left: it
// wrote the flag only at a close that never came.
class CleanupAfterSigterm : public LifecycleFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(CleanupAfterSigterm, RestoresTheUsersCommandsBeforeTheKeyGoes) {
    const QByteArray before = exported(QStringLiteral("HKCR"));
    std::unique_ptr<PlayerProcess> first = startScripted();
    EXPECT_TRUE(obey(*first, QStringLiteral("associate")).contains("as=1"));
    first->signal(SIGTERM);
    expectCleanEnd(*first, "the player ended by SIGTERM");
    EXPECT_EQ(setting(QStringLiteral("As")), QStringLiteral("1"));
    if (GetParam())
        writeInteger(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("As"), 0);

    QString ready;
    std::unique_ptr<PlayerProcess> second = startScripted({}, &ready);
    EXPECT_TRUE(ready.contains("as=1")) << "the check mark follows the class branch";
    obey(*second, QStringLiteral("cleanup"));
    EXPECT_NE(second->transcript().find(("box: " + LoadStr(21)).toStdString()), std::string::npos)
        << second->transcript();
    EXPECT_EQ(exported(QStringLiteral("HKCR")), before);
    EXPECT_FALSE(setting(QStringLiteral("OldOpenString.wav"))) << "the settings key is gone";
    second->send(QStringLiteral("close"));
    expectCleanEnd(*second, "the cleaned-up player");
}

INSTANTIATE_TEST_SUITE_P(Flags, CleanupAfterSigterm, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FlagOfAnOlderVersion"
                                                           : "FlagAsWrittenNow");
                         });

} // namespace
