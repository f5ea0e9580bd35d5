// SIGTERM, SIGINT and SIGHUP close the player as its close box does; a second signal ends it.
#include "LifecycleFixture.h"

#include <csignal>

namespace {

class SignalDuringPlayback : public LifecycleFixture, public ::testing::WithParamInterface<int> {};

TEST_P(SignalDuringPlayback, EndsWithStatusZeroAndTheSettingsSaved) {
    writeInteger(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("Round"), 5);
    writeInteger(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("As"), 0);
    writeString(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("Path"), QStringLiteral("/seeded"));
    writeInteger(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("Left"), 10);
    writeInteger(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("Top"), 20);
    const QByteArray classBranch = exported(QStringLiteral("HKCR"));

    std::unique_ptr<PlayerProcess> player = startPlayer();
    player->signal(GetParam());
    expectCleanEnd(*player, "the playing player");
    // What only the close handler writes: the loop option as 1, the folder of no choice.
    EXPECT_EQ(setting(QStringLiteral("Round")), QStringLiteral("1"));
    EXPECT_EQ(setting(QStringLiteral("Path")), QString());
    EXPECT_EQ(setting(QStringLiteral("Left")), QStringLiteral("10"));
    EXPECT_EQ(setting(QStringLiteral("Top")), QStringLiteral("20"));
    EXPECT_EQ(exported(QStringLiteral("HKCR")), classBranch);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringPlayback, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

class SignalWithADialogOpen : public LifecycleFixture {};

// As at a logout while the About window is open: its modal loop ends with the program's.
TEST_F(SignalWithADialogOpen, StillClosesTheWindowAndSaves) {
    writeString(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("Path"), QStringLiteral("/old"));
    std::unique_ptr<PlayerProcess> player = startScripted();
    player->send(QStringLiteral("about"));
    ASSERT_TRUE(player->waitForLine(QStringLiteral("modal"))) << player->transcript();
    player->signal(SIGTERM);
    expectCleanEnd(*player, "the player with the About window open");
    EXPECT_EQ(setting(QStringLiteral("Path")), QString());
}

class SignalDuringTheStart : public LifecycleFixture {};

// A script runs "quavero missing.mid /close" under a time limit: the error box of the start
// waits for an OK that nobody gives, and the limit's SIGTERM must still end the player as its
// close box would, not leave it waiting for a second signal or a kill.
TEST_F(SignalDuringTheStart, EndsTheErrorBoxOfTheStartAndClosesTheWindow) {
    writeInteger(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("Round"), 5);
    quavero::settings::RegistryStore::closeShared();
    const QString missing = temporary.path() + QStringLiteral("/missing.mid");
    PlayerProcess player(QStringLiteral(QUAVERO_PLAYER), {missing, QStringLiteral("/close")},
                         environment());
    // The box's text is echoed on stderr once the box is up.
    ASSERT_TRUE(player.waitForLine(QStringLiteral("quavero: "))) << player.transcript();
    player.signal(SIGTERM);
    expectCleanEnd(player, "the player showing the error box of its start");
    EXPECT_EQ(setting(QStringLiteral("Round")), QStringLiteral("1"));
}

class SecondSignal : public LifecycleFixture {};

// The first signal starts the close; while its save is held up, a second one ends the process
// at once, and the save it cut short leaves the old values.
TEST_F(SecondSignal, WhileClosingEndsTheProcessAtOnce) {
    writeString(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("Path"), QStringLiteral("/old"));
    std::unique_ptr<PlayerProcess> player = startScripted();
    obey(*player, QStringLiteral("pause-saves"));
    player->signal(SIGTERM);
    ASSERT_TRUE(player->waitForLine(QStringLiteral("wrote Round"))) << player->transcript();
    player->signal(SIGTERM);
    const PlayerProcess::End end = player->waitForEnd();
    EXPECT_TRUE(end.finished && end.signalled && end.code == SIGTERM)
        << "ended " << (end.signalled ? "by signal " : "with status ") << end.code << "\n"
        << player->transcript();
    EXPECT_EQ(setting(QStringLiteral("Path")), QStringLiteral("/old"));
}

} // namespace
