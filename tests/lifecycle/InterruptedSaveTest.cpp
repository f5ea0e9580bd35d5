// A player killed (kill -9) in the middle of saving its settings leaves all five old values or
// all five new ones, never a mixture.
#include "LifecycleFixture.h"

#include <csignal>

namespace {

// The order in which the player reports its writes. The expected values below use the same
// positions, so both must change together.
const QStringList savedInOrder{"Round", "As", "Path", "Left", "Top"};

// 0: the save runs to its end; otherwise the write after which the process is killed.
class InterruptedSave : public LifecycleFixture, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptedSave, LeavesAllOldOrAllNewValues) {
    const int killedAfter = GetParam();
    // The old values are written before the player starts, because it reads its settings then. The
    // commands below turn Round from 0 to 1 and move the window from 1, 2 to 300, 400.
    writeInteger(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("Round"), 0);
    writeInteger(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("As"), 0);
    writeString(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("Path"), QStringLiteral("/old"));
    writeInteger(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("Left"), 1);
    writeInteger(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("Top"), 2);

    std::unique_ptr<PlayerProcess> player = startScripted();
    obey(*player, QStringLiteral("round"));
    obey(*player, QStringLiteral("move 300 400"));
    // From here on the player reports each write with a "wrote" line and waits for "go", which
    // gives the test an exact point to kill it.
    obey(*player, QStringLiteral("pause-saves"));
    player->send(QStringLiteral("close"));
    for (int write = 1; write <= savedInOrder.size(); ++write) {
        const std::optional<QString> line = player->waitForLine(QStringLiteral("wrote"));
        ASSERT_EQ(line, QStringLiteral("wrote ") + savedInOrder[write - 1]) << player->transcript();
        // With 2, the player reports Round, gets "go", reports As and is killed there. With 0 this
        // never holds, and all five writes are let through.
        if (write == killedAfter) {
            player->signal(SIGKILL);
            break;
        }
        player->send(QStringLiteral("go"));
    }
    const PlayerProcess::End end = player->waitForEnd();
    ASSERT_TRUE(end.finished) << player->transcript();
    EXPECT_EQ(end.signalled, killedAfter != 0) << player->transcript();

    // Even a kill after the fifth write must leave the old values: the writes count only once the
    // save as a whole has ended.
    const QStringList expected = killedAfter != 0 ? QStringList{"0", "0", "/old", "1", "2"}
                                                  : QStringList{"1", "0", "", "300", "400"};
    for (qsizetype index = 0; index < savedInOrder.size(); ++index)
        EXPECT_EQ(setting(savedInOrder[index]), expected[index])
            << savedInOrder[index].toStdString();
}

INSTANTIATE_TEST_SUITE_P(KillPoints, InterruptedSave, ::testing::Values(1, 2, 3, 4, 5, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // number is joined on directly, as in KilledAfterWrite3.
                             return info.param == 0
                                        ? std::string("NotKilled")
                                        : "KilledAfterWrite" + std::to_string(info.param);
                         });

} // namespace
