// The desktop's files of a user who may not change them (a configuration folder on a read-only
// mount): the click says so in the error box and changes nothing, neither the store nor a file
// of the desktop, in either direction; the desktop entry the association had written already is
// taken back.
#include "LifecycleFixture.h"

namespace {

bool runs(const QStringList& command) {
    QProcess probe;
    probe.start(command.front(), command.mid(1));
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

std::optional<QByteArray> fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

class ReadOnlyDesktopFiles : public LifecycleFixture, public ::testing::WithParamInterface<bool> {
protected:
    // The child sees the configuration folder read-only, in a mount namespace of its own; the
    // store's folder inside it stays writable, so that only the desktop's side can fail.
    std::optional<QStringList> readOnlyConfiguration() {
        QStringList unshare{QStringLiteral("unshare"), QStringLiteral("--mount")};
        if (geteuid() != 0)
            unshare << QStringLiteral("--map-root-user");
        if (!runs(QStringList(unshare) << QStringLiteral("true")))
            return std::nullopt;
        const QString store = temporary.path() + QStringLiteral("/store-view");
        QDir().mkpath(store);
        const QString script =
            QStringLiteral("mount --bind '%1/quavero' '%2' && mount --bind '%1' '%1' && "
                           "mount -o remount,bind,ro '%1' && mount --bind '%2' '%1/quavero' && "
                           "exec \"$0\" \"$@\"")
                .arg(configuration, store);
        return unshare << QStringLiteral("sh") << QStringLiteral("-c") << script;
    }

    QString userList() const { return configuration + QStringLiteral("/mimeapps.list"); }
    QString playerEntry() const {
        return temporary.path() + QStringLiteral("/data/applications/quavero.desktop");
    }
};

TEST_P(ReadOnlyDesktopFiles, TheClickSaysWhyAndChangesNothing) {
    const bool restoring = GetParam();
    QDir().mkpath(configuration);
    QFile list(userList());
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("# the user's\n[Default Applications]\ntext/plain=editor.desktop\n");
    list.close();
    const std::optional<QStringList> wrapper = readOnlyConfiguration();
    if (!wrapper)
        GTEST_SKIP() << "this machine allows no mount namespace here";
    {
        // A first run writes the settings; to restore, it associates.
        std::unique_ptr<PlayerProcess> player = startScripted();
        if (restoring) {
            EXPECT_TRUE(obey(*player, QStringLiteral("associate")).contains("as=1"))
                << player->transcript();
        }
        player->send(QStringLiteral("close"));
        expectCleanEnd(*player, "the first player");
    }
    const QByteArray classBranch = exported(QStringLiteral("HKCR"));
    const QByteArray settings = exported(QStringLiteral("HKLM\\") + settingsKey);
    const std::optional<QByteArray> listBefore = fileBytes(userList());
    const std::optional<QByteArray> entryBefore = fileBytes(playerEntry());

    std::unique_ptr<PlayerProcess> player = startScripted(*wrapper);
    const QString done = obey(*player, QStringLiteral("associate"));
    EXPECT_TRUE(done.contains(restoring ? "as=1" : "as=0")) << player->transcript();
    EXPECT_NE(player->transcript().find("error: Не удалось записать файл «" +
                                        userList().toStdString() +
                                        "»: файловая система доступна только для чтения."),
              std::string::npos)
        << player->transcript();
    player->send(QStringLiteral("close"));
    expectCleanEnd(*player, "the player on a read-only desktop");

    EXPECT_EQ(exported(QStringLiteral("HKCR")), classBranch);
    EXPECT_EQ(exported(QStringLiteral("HKLM\\") + settingsKey), settings);
    EXPECT_EQ(fileBytes(userList()), listBefore);
    EXPECT_EQ(fileBytes(playerEntry()), entryBefore)
        << "the entry written before the list failed is taken back";
}

INSTANTIATE_TEST_SUITE_P(BothDirections, ReadOnlyDesktopFiles, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Restoring" : "Associating");
                         });

} // namespace
