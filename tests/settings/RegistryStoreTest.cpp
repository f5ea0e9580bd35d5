/*
 * Exercises the registry store through its public face, checking the SQLite file underneath. Most
 * tests write through a TRegistry, which works on one shared store per process, then close that
 * store and look at the file again through a fresh store, a raw SQLite connection or the plain
 * bytes. RegistryStore::closeShared is the hinge: the next use opens the store anew, choosing its
 * path from the environment at that moment. The later tests damage the file, take away write
 * permission, hold its lock from outside, and let child processes write to it or die while
 * writing.
 */
#include "RegistryTestFixture.h"
#include "settings/ERegistryException.h"
#include "settings/RegistryTransaction.h"
#include "settings/TRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <csignal>
#include <functional>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using quavero::settings::RegistryStore;
using quavero::settings::RegistryTransaction;

namespace {

// Runs work in a child process with no store of the parent's carried over. The child ends
// with exit code 0 when work returns, 1 when it raises.
pid_t startChild(const std::function<void()>& work) {
    // A SQLite connection must not be used on both sides of a fork, so the parent drops its own
    // first. Its next use of the registry opens a new one.
    RegistryStore::closeShared();
    const pid_t child = fork();
    if (child == 0) {
        int code = 0;
        try {
            work();
        } catch (...) {
            code = 1;
        }
        // _exit runs no destructors of static objects and no exit handlers, so the store has to be
        // closed by hand. A plain exit would also run the test program's own shutdown a second
        // time, in the child.
        RegistryStore::closeShared();
        _exit(code);
    }
    return child;
}

// Waits for the child and folds both ways of ending into one number, as a shell does: a normal end
// gives its exit code, a signal gives 128 plus the signal number, so SIGKILL (9) gives 137. A
// failed wait gives -1.
int exitCodeOf(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A connection of its own to the store file, as another program would have.
class RawConnection {
public:
    explicit RawConnection(const QString& path) {
        // Without SQLITE_OPEN_CREATE a missing file is not made, so this connection can only look
        // at a store that is already there.
        sqlite3_open_v2(QFile::encodeName(path).constData(), &connection_, SQLITE_OPEN_READWRITE,
                        nullptr);
    }
    ~RawConnection() { sqlite3_close_v2(connection_); }
    // A copy would close the same connection a second time.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Returns the SQLite result code, so a test can tell a refused lock from SQLITE_OK.
    int execute(const char* sql) {
        return sqlite3_exec(connection_, sql, nullptr, nullptr, nullptr);
    }

    // First column of the first row, or an empty string when the statement does not compile or
    // yields no row. The text belongs to the statement, so it is copied into result before the
    // statement is finalized.
    QString text(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        QString result;
        if (sqlite3_prepare_v2(connection_, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            result =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* connection_ = nullptr;
};

class RegistryStoreTest : public RegistryTestFixture {
protected:
    // A store with enough in it to fill several pages, closed so that all of it is in the file.
    void fillAndClose(int valueCount) {
        TRegistry registry;
        // One transaction around all the writes makes them a single commit instead of one for each
        // value.
        RegistryTransaction transaction;
        ASSERT_TRUE(registry.OpenKey("Software\\Filled", true));
        for (int index = 0; index < valueCount; ++index) {
            registry.WriteString(QStringLiteral("Value %1").arg(index), QString(100, QChar('x')));
        }
        transaction.commit();
        registry.CloseKey();
        // In WAL mode committed pages may still sit in the -wal file. Closing the last connection
        // moves them into the main file, which the damage tests then read as bytes.
        RegistryStore::closeShared();
    }
};

// --- where the store is -------------------------------------------------------------------

TEST_F(RegistryStoreTest, LivesInTheConfigFolderWhichIsMadeWhenMissing) {
    EXPECT_FALSE(QFileInfo::exists(configFolder() + "/quavero"));
    EXPECT_EQ(RegistryStore::defaultFilePath(), storePath());
    TRegistry().CreateKey("Software");
    EXPECT_TRUE(QFileInfo(storePath()).isFile());
    EXPECT_EQ(store()->filePath(), storePath());
}

TEST_F(RegistryStoreTest, WithoutConfigHomeTheStoreIsUnderHome) {
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(configFolder()));
    for (const char* emptyOrUnset : {"empty", "unset"}) {
        SCOPED_TRACE(emptyOrUnset);
        // An empty XDG_CONFIG_HOME must count the same as an unset one, so both rounds expect the
        // same path.
        if (QByteArray(emptyOrUnset) == "empty") {
            qputenv("XDG_CONFIG_HOME", "");
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(RegistryStore::defaultFilePath(),
                  configFolder() + "/.config/quavero/registry.sqlite3");
    }
    // A store already open would keep its old path; only a new opening looks at HOME.
    RegistryStore::closeShared();
    TRegistry().CreateKey("Software");
    EXPECT_TRUE(QFileInfo::exists(configFolder() + "/.config/quavero/registry.sqlite3"));
    RegistryStore::closeShared();
    qputenv("HOME", savedHome);
}

TEST_F(RegistryStoreTest, ClosingTheSharedStoreLetsATestMoveToAnotherFolder) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Here", true));
    registry.WriteInteger("Place", 1);
    registry.CloseKey();

    QTemporaryDir otherFolder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(otherFolder.path()));
    RegistryStore::closeShared();
    // The same TRegistry object now looks into the new folder, where the key was never made.
    EXPECT_FALSE(registry.KeyExists("Software\\Here"));
    EXPECT_EQ(store()->filePath(), otherFolder.path() + "/quavero/registry.sqlite3");

    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder()));
    // Besides going back to the first folder, this releases the file in otherFolder before that
    // folder is deleted at the end of the test.
    RegistryStore::closeShared();
    ASSERT_TRUE(registry.OpenKey("Software\\Here", false));
    EXPECT_EQ(registry.ReadInteger("Place"), 1);
}

// --- durability and sharing ---------------------------------------------------------------

TEST_F(RegistryStoreTest, AWriteIsInTheFileWhenItReturns) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Durable", true));
    registry.WriteString("Text", "saved");

    // Another connection sees it at once: it was committed, not kept back.
    RegistryStore other(storePath());
    // The names differ in case from those written, so this also shows that keys, and "text" below,
    // are found regardless of case.
    const auto key =
        other.findKey(quavero::settings::RegistryRoot::CurrentUser, {"software", "DURABLE"});
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(other.readValue(*key, "text")->text(), "saved");

    // WAL mode is recorded in the database file itself, so a connection that set nothing still
    // reports it.
    RawConnection raw(storePath());
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.text("PRAGMA integrity_check"), "ok");
}

TEST_F(RegistryStoreTest, ValuesOutliveTheStoreBeingClosed) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Kept", true));
    registry.WriteInteger("Number", 7);
    registry.CloseKey();
    RegistryStore::closeShared();

    // Passing false means the key is not created here, so success shows it came from the file.
    ASSERT_TRUE(registry.OpenKey("Software\\Kept", false));
    EXPECT_EQ(registry.ReadInteger("Number"), 7);
}

// --- damaged and foreign files ------------------------------------------------------------

struct DamageCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ between cases.
    const char* name;
    // Turns the bytes of a sound store into the file under test.
    std::function<QByteArray(const QByteArray&)> damage;
    // A piece of the error message that sets this kind of damage apart from the others.
    const char* cause;
};

class RegistryStoreDamageTest : public RegistryStoreTest,
                                public ::testing::WithParamInterface<DamageCase> {};

TEST_P(RegistryStoreDamageTest, RaisesAClearErrorAndLeavesTheFileAlone) {
    // 300 values of 100 characters are at least 30,000 characters, enough for several 4096-byte
    // pages, so the cuts below really lose data.
    fillAndClose(300);
    const QByteArray damaged = GetParam().damage(fileBytes(storePath()));
    writeFile(storePath(), damaged);

    // The second attempt shows that a failed opening leaves no half-open shared store behind: it
    // must fail in the same way as the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            TRegistry().KeyExists("Software");
            ADD_FAILURE() << "the damaged store was used";
        } catch (const ERegistryException& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(storePath().toStdString()), std::string::npos) << message;
            EXPECT_NE(message.find(GetParam().cause), std::string::npos) << message;
        }
    }
    EXPECT_EQ(fileBytes(storePath()), damaged);
    // Opening a WAL database normally makes these two files beside it, so a refused store must
    // leave neither.
    EXPECT_FALSE(QFileInfo::exists(storePath() + "-wal"));
    EXPECT_FALSE(QFileInfo::exists(storePath() + "-shm"));
}

// Same length as the sound file, with a fixed pattern so that each run sees the same bytes. Index
// 0 gives 13 and index 1 gives 7932 % 251 = 151, so the file does not begin with the text that
// opens every SQLite database.
QByteArray garbage(const QByteArray& sound) {
    QByteArray bytes(sound.size(), '\0');
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        bytes[index] = static_cast<char>((index * 7919 + 13) % 251);
    }
    return bytes;
}

// Ignores the sound store and returns a valid SQLite file holding a foreign table. The connection
// is closed before the file is read, so the bytes are complete.
QByteArray otherProgramsDatabase(const QByteArray&) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/other.db";
    sqlite3* connection = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &connection);
    sqlite3_exec(connection, "CREATE TABLE songs(title TEXT); INSERT INTO songs VALUES('x')",
                 nullptr, nullptr, nullptr);
    sqlite3_close(connection);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// With the upper three bytes at zero, setting the last of the four to 2 makes the version read as
// 2.
QByteArray newerFormat(const QByteArray& sound) {
    QByteArray bytes = sound;
    // user_version lives at offset 60 of the header, big-endian.
    bytes[63] = 2;
    return bytes;
}

// The cuts differ in where the file ends. Half the pages: for 21 pages, 21 / 2 * 4096 keeps 10
// whole pages, so the length looks right but the content is missing. Inside a page: half the size
// plus 100 is never a multiple of 4096. Inside the header: 50 bytes is less than SQLite's 100-byte
// header. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Files, RegistryStoreDamageTest,
    ::testing::Values(
        DamageCase{"garbage", garbage, "— не хранилище реестра: это не база данных SQLite"},
        DamageCase{
            "cut_to_half_its_pages",
            [](const QByteArray& sound) { return sound.first(sound.size() / 4096 / 2 * 4096); },
            "не читается: файл повреждён"},
        DamageCase{"cut_inside_a_page",
                   [](const QByteArray& sound) { return sound.first(sound.size() / 2 + 100); },
                   "(файл обрезан)"},
        DamageCase{"cut_inside_the_header", [](const QByteArray& sound) { return sound.first(50); },
                   "повреждено: оно обрывается (50 байт, меньше его заголовка)"},
        DamageCase{"another_programs_database", otherProgramsDatabase,
                   "— не хранилище реестра: это база данных другой программы"},
        DamageCase{"newer_format", newerFormat, "записано более новой версией программы"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(RegistryStoreTest, AFolderInPlaceOfTheFileIsAnError) {
    // mkpath makes a folder at the very path where the store file belongs, along with its parents.
    ASSERT_TRUE(QDir().mkpath(storePath()));
    try {
        TRegistry().CreateKey("Software");
        ADD_FAILURE() << "a folder was taken for the store";
    } catch (const ERegistryException& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(storePath().toStdString()), std::string::npos) << message;
        EXPECT_NE(message.find("» — не файл (на его месте папка или что-то ещё)"),
                  std::string::npos)
            << message;
    }
    EXPECT_TRUE(QFileInfo(storePath()).isDir());
}

TEST_F(RegistryStoreTest, AFileThatCannotBeWrittenMakesTheStoreReadOnly) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "runs as root, who may write any file; the read-only file cannot be shown";
    }
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Protected", true));
    registry.WriteInteger("Number", 1);
    registry.CloseKey();
    RegistryStore::closeShared();
    // Taken after the store is closed, so that the main file already holds everything and can be
    // compared byte for byte at the end.
    const QByteArray before = fileBytes(storePath());
    ASSERT_TRUE(QFile::setPermissions(storePath(), QFile::ReadOwner));

    EXPECT_TRUE(store()->isReadOnly());
    EXPECT_NE(store()->fileReadOnlyReason().indexOf("а этому пользователю"), -1)
        << store()->fileReadOnlyReason().toStdString();
    ASSERT_TRUE(registry.OpenKey("Software\\Protected", false));
    EXPECT_EQ(registry.ReadInteger("Number"), 1);
    EXPECT_THROW(registry.WriteInteger("Number", 2), ERegistryException);
    EXPECT_THROW(registry.CreateKey("Software\\Other"), ERegistryException);
    registry.CloseKey();
    RegistryStore::closeShared();
    EXPECT_EQ(fileBytes(storePath()), before);
    QFile::setPermissions(storePath(), QFile::ReadOwner | QFile::WriteOwner);
}

// --- other users of the file --------------------------------------------------------------

TEST_F(RegistryStoreTest, AStoreLockedPastTheTimeoutRaisesAndReadsGoOn) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Busy", true));
    registry.WriteInteger("Number", 1);
    // Keeps the test short: each refused write below gives up after about 100 ms. The setting is
    // made on the store now open, so the store must not be closed before the lock is tried.
    store()->setBusyTimeout(std::chrono::milliseconds(100));

    RawConnection locker(storePath());
    // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would take none until its first
    // write.
    ASSERT_EQ(locker.execute("BEGIN IMMEDIATE"), SQLITE_OK);
    try {
        registry.WriteInteger("Number", 2);
        ADD_FAILURE() << "the write went through a held lock";
    } catch (const ERegistryException& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(storePath().toStdString()), std::string::npos) << message;
        EXPECT_NE(message.find("locked"), std::string::npos) << message;
    }
    EXPECT_THROW(registry.CreateKey("Software\\Busy\\Sub"), ERegistryException);
    // In WAL mode readers are not held up by a writer. The old value also shows that the refused
    // write left no trace.
    EXPECT_EQ(registry.ReadInteger("Number"), 1);
    EXPECT_TRUE(registry.KeyExists("Software\\Busy"));
    ASSERT_EQ(locker.execute("COMMIT"), SQLITE_OK);

    registry.WriteInteger("Number", 3);
    EXPECT_EQ(registry.ReadInteger("Number"), 3);
    // The refused CreateKey was dropped, not kept back to be carried out once the lock was free.
    EXPECT_FALSE(registry.KeyExists("Software\\Busy\\Sub"));
}

TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int writesPerProcess = 60;
    // Made before the children start, so each can open it without creating it and neither depends
    // on the other being first.
    TRegistry().CreateKey("Software\\Shared");
    const auto writer = [](int process) {
        return [process] {
            TRegistry registry;
            if (!registry.OpenKey("Software\\Shared", false)) {
                throw ERegistryException("the shared key is missing");
            }
            for (int index = 0; index < writesPerProcess; ++index) {
                // Written outside the transaction, so it commits on its own and competes with the
                // other process for the lock.
                registry.WriteInteger(QStringLiteral("P%1 %2").arg(process).arg(index), index);
                // A read-modify-write that only adds up if the processes take turns.
                RegistryTransaction transaction;
                // The read has to be inside the transaction. If both processes read 5 before
                // either wrote, both would write 6 and one step would be lost.
                const int count =
                    registry.valueExists("Counter") ? registry.ReadInteger("Counter") : 0;
                registry.WriteInteger("Counter", count + 1);
                transaction.commit();
            }
        };
    };
    // Both are started before either is waited for, so that their writes overlap.
    const pid_t first = startChild(writer(1));
    const pid_t second = startChild(writer(2));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(exitCodeOf(first), 0);
    EXPECT_EQ(exitCodeOf(second), 0);

    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Shared", false));
    // 60 steps from each process make 120; any lost update leaves the counter lower.
    EXPECT_EQ(registry.ReadInteger("Counter"), 2 * writesPerProcess);
    for (int process = 1; process <= 2; ++process) {
        for (int index = 0; index < writesPerProcess; ++index) {
            EXPECT_EQ(registry.ReadInteger(QStringLiteral("P%1 %2").arg(process).arg(index)),
                      index);
        }
    }
    EXPECT_EQ(store()->integrityCheck(), "ok");
}

TEST_F(RegistryStoreTest, AProcessKilledWhileWritingLeavesASoundStoreWithEveryCommittedValue) {
    constexpr int batchSize = 8;
    constexpr int roundsBeforeKill = 40;
    int pipeEnds[2];
    // Made before the fork, so that parent and child share it.
    ASSERT_EQ(pipe(pipeEnds), 0);
    TRegistry().CreateKey("Software\\Killed");

    const pid_t child = startChild([&] {
        // With its own copy of the reading end closed, the child's writes fail once the parent is
        // gone instead of filling the pipe and waiting forever.
        close(pipeEnds[0]);
        TRegistry registry;
        if (!registry.OpenKey("Software\\Killed", false)) {
            throw ERegistryException("the key is missing");
        }
        // Has no end of its own: the child writes until it is killed or an error is raised.
        for (int round = 0;; ++round) {
            registry.WriteInteger(QStringLiteral("Single %1").arg(round), round);
            RegistryTransaction transaction;
            for (int index = 0; index < batchSize; ++index) {
                registry.WriteInteger(QStringLiteral("Batch %1 %2").arg(round).arg(index), round);
            }
            transaction.commit();
            // Only now is the round durable; the parent counts what it was told.
            if (write(pipeEnds[1], &round, sizeof round) != sizeof round) {
                throw ERegistryException("the parent went away");
            }
        }
    });
    ASSERT_GT(child, 0);
    // While the parent held a writing end, read would never report the end of the pipe, and a
    // child that died early would leave the loop below waiting forever.
    close(pipeEnds[1]);
    int lastAcknowledged = -1;
    int round = 0;
    // Rounds count from 0 and lastAcknowledged starts at -1, so adding 1 gives the number of
    // rounds reported. The loop ends after round 39, the fortieth, or when the child stops
    // reporting.
    while (lastAcknowledged + 1 < roundsBeforeKill &&
           read(pipeEnds[0], &round, sizeof round) == sizeof round) {
        lastAcknowledged = round;
    }
    // SIGKILL cannot be caught, so the child gets no chance to close its store or finish a
    // transaction.
    kill(child, SIGKILL);
    EXPECT_EQ(exitCodeOf(child), 128 + SIGKILL);
    close(pipeEnds[0]);
    // Tells a kill at the planned point from a child that stopped reporting too soon.
    ASSERT_EQ(lastAcknowledged + 1, roundsBeforeKill);

    RegistryStore::closeShared();
    // This opening is the first since the kill, so SQLite has to recover from whatever the child
    // left in the -wal file.
    EXPECT_EQ(store()->integrityCheck(), "ok");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Killed", false));
    for (int acknowledged = 0; acknowledged <= lastAcknowledged; ++acknowledged) {
        EXPECT_EQ(registry.ReadInteger(QStringLiteral("Single %1").arg(acknowledged)),
                  acknowledged);
    }
    // A round after the last acknowledged one may have got in, but each batch whole or not at all.
    QMap<int, int> valuesPerBatch;
    for (const QString& name : registry.valueNames()) {
        if (name.startsWith("Batch ")) {
            // The second word is the round: "Batch 12 3" adds one to the count for 12.
            ++valuesPerBatch[name.section(QLatin1Char(' '), 1, 1).toInt()];
        }
    }
    // At least the 40 acknowledged batches must be there; more are allowed, because the child kept
    // writing until the signal arrived.
    EXPECT_GE(valuesPerBatch.size(), roundsBeforeKill);
    for (auto batch = valuesPerBatch.cbegin(); batch != valuesPerBatch.cend(); ++batch) {
        // A count from 1 to 7 would mean that part of a transaction had reached the file.
        EXPECT_EQ(batch.value(), batchSize) << "batch " << batch.key();
    }
}

} // namespace
