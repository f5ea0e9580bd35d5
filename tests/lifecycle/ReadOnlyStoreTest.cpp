// A store the player may read but not write (a read-only mount, a store of another user) still
// gives the player its settings; saving then fails with a message that names the reason, and
// nothing in the file changes.
#include "LifecycleFixture.h"

#include <QFileInfo>
#include <unistd.h>

namespace {

// How a row makes the store unwritable for the child: the words the child is started through,
// or the reason the row cannot be shown on this machine.
struct Unwritable {
    QStringList wrapper;
    QString skipReason;
};

struct ReadOnlyPlace {
    const char* name;
    // Part of the reason the messages must give.
    const char* reason;
    Unwritable (*prepare)(const QString& temporaryFolder, const QString& storeFolder);
};

void PrintTo(const ReadOnlyPlace& place, std::ostream* stream) {
    *stream << place.name;
}

bool runs(const QString& program, const QStringList& arguments) {
    QProcess probe;
    probe.start(program, arguments);
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

// A bind mount of the store's folder onto itself, remounted read-only, in a mount namespace of
// the child's own: nothing outside it sees the mount, and it goes with the child. As another
// user than root, the namespace comes with a user namespace where the system allows one.
Unwritable readOnlyMount(const QString&, const QString& storeFolder) {
    QStringList unshare{QStringLiteral("unshare"), QStringLiteral("--mount")};
    if (geteuid() != 0)
        unshare << QStringLiteral("--map-root-user");
    if (!runs(unshare.front(), unshare.mid(1) << QStringLiteral("true")))
        return {{}, QStringLiteral("this machine allows no mount namespace here")};
    const QString script =
        QStringLiteral(
            "mount --bind '%1' '%1' && mount -o remount,bind,ro '%1' && exec \"$0\" \"$@\"")
            .arg(storeFolder);
    return {unshare << QStringLiteral("sh") << QStringLiteral("-c") << script, {}};
}

// The child runs as the user "nobody", and the store stays root's.
Unwritable anotherUsersStore(const QString& temporaryFolder, const QString&) {
    if (geteuid() != 0)
        return {{}, QStringLiteral("only root can run the player as another user")};
    // Others may pass through the folders down to the store, and read it.
    for (QString folder = temporaryFolder + QStringLiteral("/config/quavero");
         folder.startsWith(temporaryFolder); folder = QFileInfo(folder).absolutePath()) {
        QFile::setPermissions(folder,
                              QFile::permissions(folder) | QFile::ReadOther | QFile::ExeOther);
    }
    const QStringList setpriv{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                              QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
    if (!runs(setpriv.front(), setpriv.mid(1) << QStringLiteral("true")))
        return {{}, QStringLiteral("setpriv cannot change the user here")};
    return {setpriv, {}};
}

// For a user other than root, who is bound by the permissions: the store's folder and file
// lose their write permission.
Unwritable unwritableFolder(const QString&, const QString& storeFolder) {
    if (geteuid() == 0)
        return {{}, QStringLiteral("root writes whatever the permissions say")};
    QFile::setPermissions(storeFolder + QStringLiteral("/registry.sqlite3"),
                          QFile::ReadOwner | QFile::ReadOther);
    QFile::setPermissions(storeFolder, QFile::ReadOwner | QFile::ExeOwner);
    return {{}, {}};
}

class StoreOnAReadOnlyPlace : public LifecycleFixture,
                              public ::testing::WithParamInterface<ReadOnlyPlace> {
protected:
    void TearDown() override {
        QFile::setPermissions(storeFolder(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        LifecycleFixture::TearDown();
    }
    QString storeFolder() const { return configuration + QStringLiteral("/quavero"); }
    QByteArray storeBytes() const {
        QFile store(storeFolder() + QStringLiteral("/registry.sqlite3"));
        return store.open(QIODevice::ReadOnly) ? store.readAll() : QByteArray();
    }
};

TEST_P(StoreOnAReadOnlyPlace, IsReadAndRefusesChangesNamingTheReason) {
    writeInteger(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("Round"), 1);
    writeInteger(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("As"), 0);
    writeString(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("Path"), QStringLiteral("/seeded"));
    writeInteger(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("Left"), 33);
    writeInteger(HKEY_LOCAL_MACHINE, settingsKey, QStringLiteral("Top"), 44);
    quavero::settings::RegistryStore::closeShared();
    const QByteArray before = storeBytes();
    const Unwritable unwritable = GetParam().prepare(temporary.path(), storeFolder());
    if (!unwritable.skipReason.isEmpty())
        GTEST_SKIP() << unwritable.skipReason.toStdString();

    QString ready;
    std::unique_ptr<PlayerProcess> player = startScripted(unwritable.wrapper, &ready);
    EXPECT_TRUE(ready.contains("round=1 left=33 top=44")) << player->transcript();
    player->send(QStringLiteral("associate"));
    const std::optional<QString> refused = player->waitForLine(QStringLiteral("error:"));
    EXPECT_TRUE(refused && refused->contains("Failed to set data for ''") &&
                refused->contains(GetParam().reason))
        << player->transcript();
    player->waitForLine(QStringLiteral("done"));
    player->send(QStringLiteral("close"));
    const std::optional<QString> error = player->waitForLine(QStringLiteral("error:"));
    ASSERT_TRUE(error) << player->transcript();
    EXPECT_TRUE(error->contains("Failed to set data for 'Round'")) << error->toStdString();
    EXPECT_TRUE(error->contains(GetParam().reason)) << error->toStdString();
    expectCleanEnd(*player, "the player closing on a read-only store");

    PlayerProcess query(QStringLiteral(QUAVERO_REG_TOOL),
                        {QStringLiteral("query"), QStringLiteral("HKLM\\") + settingsKey,
                         QStringLiteral("/v"), QStringLiteral("Path")},
                        environment(), unwritable.wrapper);
    EXPECT_TRUE(query.waitForLine(QStringLiteral("Path")).value_or("").endsWith("/seeded"))
        << query.transcript();
    expectCleanEnd(query, "quavero-reg query");
    PlayerProcess add(QStringLiteral(QUAVERO_REG_TOOL),
                      {QStringLiteral("add"), QStringLiteral("HKLM\\") + settingsKey,
                       QStringLiteral("/v"), QStringLiteral("Path"), QStringLiteral("/d"),
                       QStringLiteral("/new"), QStringLiteral("/f")},
                      environment(), unwritable.wrapper);
    const std::optional<QString> refusal = add.waitForLine(QStringLiteral("ERROR:"));
    EXPECT_TRUE(refusal && refusal->contains("доступно только для чтения") &&
                refusal->contains(GetParam().reason))
        << add.transcript();
    EXPECT_EQ(add.waitForEnd().code, 1);

    EXPECT_EQ(storeBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Places, StoreOnAReadOnlyPlace,
    ::testing::Values(ReadOnlyPlace{"ReadOnlyMount", "смонтированной только для чтения",
                                    readOnlyMount},
                      ReadOnlyPlace{"AnotherUsersStore", "писать в него нельзя", anotherUsersStore},
                      ReadOnlyPlace{"UnwritableFolder", "писать в", unwritableFolder}),
    [](const ::testing::TestParamInfo<ReadOnlyPlace>& info) {
        return std::string(info.param.name);
    });

} // namespace
