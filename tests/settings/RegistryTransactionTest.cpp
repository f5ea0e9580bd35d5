/*
 * Checks that registry changes made inside a RegistryTransaction reach other users of the file on
 * commit and vanish without it. Tests write through TRegistry accessors and then look at the
 * result through a second RegistryStore on the same file, which cannot see uncommitted changes.
 * Inner braces fix the moment at which a scope ends. Nested, read-only and snapshot scopes are
 * covered too, as is a second thread that meets an open scope.
 */
#include "settings/RegistryTransaction.h"

#include "RegistryTestFixture.h"
#include "settings/ERegistryException.h"
#include "settings/TRegistry.h"

#include <chrono>
#include <thread>

using quavero::settings::RegistryRoot;
using quavero::settings::RegistryStore;
using quavero::settings::RegistryTransaction;

namespace {

class RegistryTransactionTest : public RegistryTestFixture {
protected:
    void SetUp() override {
        // The base has to run first: it moves the store into the temporary folder, and the
        // accessor below must open its key there.
        RegistryTestFixture::SetUp();
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Software\\Classes\\.mid", true));
        registry.WriteString("", "old association");
    }

    // What another program sees of the default value: only what was committed.
    static QString committedAssociation(const QString& storePath) {
        // Opened afresh on each call, so it has no part in the transaction of the shared store.
        // The two fallback texts tell a missing key from a missing value when a comparison fails.
        RegistryStore other(storePath);
        const auto key = other.findKey(RegistryRoot::CurrentUser, {"Software", "Classes", ".mid"});
        if (!key) {
            return QStringLiteral("(no key)");
        }
        const auto value = other.readValue(*key, "");
        return value ? value->text() : QStringLiteral("(no value)");
    }

    // Changes a menu click would make: a value, a new key and a deleted one.
    static void associate(TRegistry& registry) {
        ASSERT_TRUE(registry.OpenKey("Software\\Classes\\.mid", false));
        registry.WriteString("", "Quavero.Song");
        ASSERT_TRUE(registry.OpenKey("Software\\Classes\\Quavero.Song\\shell\\open", true));
        registry.WriteString("", "Play");
        registry.CloseKey();
        // Deleting the key that was just written and making it again means a rollback has to bring
        // back a removed key, not merely an overwritten value.
        ASSERT_TRUE(registry.DeleteKey("Software\\Classes\\.mid"));
        ASSERT_TRUE(registry.OpenKey("Software\\Classes\\.mid", true));
        registry.WriteString("", "Quavero.Song");
    }
};

TEST_F(RegistryTransactionTest, CommitMakesEveryChangeDurableAtOnce) {
    TRegistry registry;
    {
        RegistryTransaction transaction;
        associate(registry);
        EXPECT_EQ(registry.ReadString(""), "Quavero.Song") << "the thread sees its own changes";
        EXPECT_EQ(committedAssociation(storePath()), "old association");
        transaction.commit();
        EXPECT_EQ(committedAssociation(storePath()), "Quavero.Song");
    }
    EXPECT_TRUE(registry.KeyExists("Software\\Classes\\Quavero.Song\\shell\\open"));
    // Closing the store and opening the key again shows that the data is in the file and not just
    // held by the open store.
    RegistryStore::closeShared();
    ASSERT_TRUE(registry.OpenKey("Software\\Classes\\Quavero.Song\\shell\\open", false));
    EXPECT_EQ(registry.ReadString(""), "Play");
}

TEST_F(RegistryTransactionTest, LeavingWithoutCommitUndoesEveryChange) {
    TRegistry registry;
    {
        RegistryTransaction transaction;
        // With no commit() after this, the closing brace destroys the transaction and so undoes
        // the changes before the checks run.
        associate(registry);
    }
    EXPECT_FALSE(registry.KeyExists("Software\\Classes\\Quavero.Song"));
    ASSERT_TRUE(registry.OpenKey("Software\\Classes\\.mid", false)) << "the deleted key is back";
    EXPECT_EQ(registry.ReadString(""), "old association");
    EXPECT_EQ(committedAssociation(storePath()), "old association");
}

TEST_F(RegistryTransactionTest, AnExceptionInTheScopeUndoesTheChanges) {
    TRegistry registry;
    try {
        // Declared inside the try block so that unwinding destroys it, and rolls back, before the
        // handler's body is entered.
        RegistryTransaction transaction;
        ASSERT_TRUE(registry.OpenKey("Software\\Classes\\.mid", false));
        registry.WriteString("", "half done");
        registry.CloseKey();
        // Throws because the key was closed just above. Control jumps to the handler, so neither
        // commit() nor ADD_FAILURE() is reached.
        registry.WriteString("", "fails: no key open");
        transaction.commit();
        ADD_FAILURE() << "the write with no key open went through";
    } catch (const ERegistryException& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for ''");
    }
    EXPECT_EQ(committedAssociation(storePath()), "old association");
}

TEST_F(RegistryTransactionTest, AFailedWriteInsideDoesNotSpoilTheRest) {
    TRegistry registry;
    RegistryTransaction transaction;
    ASSERT_TRUE(registry.OpenKey("Software\\Classes\\.mid", false));
    registry.WriteString("", "kept");
    // This accessor has never opened a key, so its write throws. The exception is caught inside
    // the scope, which stays usable: the writes before and after it are both committed.
    TRegistry closed;
    EXPECT_THROW(closed.WriteString("x", "y"), ERegistryException);
    registry.WriteString("Other", "also kept");
    transaction.commit();
    EXPECT_EQ(committedAssociation(storePath()), "kept");
    EXPECT_EQ(registry.ReadString("Other"), "also kept");
}

TEST_F(RegistryTransactionTest, NestedScopesCommitAndRollBackOnTheirOwn) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Classes\\.mid", false));
    {
        RegistryTransaction outer;
        registry.WriteString("Outer", "1");
        {
            // Ends without commit, which drops its own value but leaves "Outer" pending in the
            // enclosing scope.
            RegistryTransaction inner;
            registry.WriteString("Inner rolled back", "1");
        }
        {
            RegistryTransaction inner;
            registry.WriteString("Inner committed", "1");
            inner.commit();
        }
        // The inner commit only hands its change to the outer scope, so the file as others see it
        // is still unchanged.
        EXPECT_EQ(committedAssociation(storePath()), "old association");
        outer.commit();
    }
    EXPECT_EQ(registry.valueNames(), QStringList({"", "Outer", "Inner committed"}));

    {
        RegistryTransaction outer;
        {
            RegistryTransaction inner;
            registry.WriteString("Lost with the outer scope", "1");
            // Succeeds, yet its value is lost because the enclosing scope ends without a commit of
            // its own.
            inner.commit();
        }
    }
    EXPECT_FALSE(registry.valueExists("Lost with the outer scope"));
}

TEST_F(RegistryTransactionTest, CommittingTwiceIsAnError) {
    RegistryTransaction transaction;
    transaction.commit();
    EXPECT_THROW(transaction.commit(), ERegistryException);
}

TEST_F(RegistryTransactionTest, OnAReadOnlyStoreWritesInsideFail) {
    store()->setReadOnly(true);
    TRegistry registry;
    RegistryTransaction transaction;
    ASSERT_TRUE(registry.OpenKey("Software\\Classes\\.mid", false));
    EXPECT_THROW(registry.WriteString("", "x"), ERegistryException);
    store()->setReadOnly(false);
    // The scope began read-only, so it cannot hold changes even now.
    EXPECT_THROW(registry.WriteString("", "x"), ERegistryException);
    // Committing does not throw even though both writes were refused; there is simply nothing to
    // save.
    transaction.commit();
    EXPECT_EQ(committedAssociation(storePath()), "old association");
}

TEST_F(RegistryTransactionTest, AnotherThreadsWritesAreNotPartOfTheScope) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Classes\\.mid", false));
    // Bounds the wait for the lock to 20 ms, so the blocked thread gives up quickly.
    store()->setBusyTimeout(std::chrono::milliseconds(20));
    // Written by the other thread and read only after join(), so it needs no lock. It stays empty
    // when nothing is thrown, and the search for "locked" then fails.
    std::string refusal;
    {
        RegistryTransaction transaction;
        registry.WriteString("Rolled back", "1");
        // While the scope is open the other thread cannot get at the store at all, however
        // long it waits: its write can neither join the scope nor slip in beside it.
        std::thread([&refusal] {
            // The exception must be caught within the thread: one that leaves a thread's function
            // ends the whole process.
            try {
                TRegistry otherRegistry;
                otherRegistry.OpenKey("Software\\Classes\\.mid", false);
            } catch (const ERegistryException& error) {
                refusal = error.what();
            }
        }).join();
    }
    EXPECT_NE(refusal.find("locked"), std::string::npos) << refusal;
    // The scope has been rolled back by now, so the same open succeeds and the write goes through.
    std::thread([] {
        TRegistry otherRegistry;
        ASSERT_TRUE(otherRegistry.OpenKey("Software\\Classes\\.mid", false));
        otherRegistry.WriteString("From the other thread", "1");
    }).join();
    EXPECT_FALSE(registry.valueExists("Rolled back"));
    EXPECT_TRUE(registry.valueExists("From the other thread"));
}

TEST_F(RegistryTransactionTest, AReadingScopeSeesOneMomentAndHoldsNoWriterOff) {
    // A store object of its own, so that its snapshot is separate from the shared store through
    // which the writer works.
    auto reader = std::make_shared<RegistryStore>(storePath());
    const auto key = reader->findKey(RegistryRoot::CurrentUser, {"Software", "Classes", ".mid"});
    ASSERT_TRUE(key);
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("Software\\Classes\\.mid", false));
    {
        RegistryTransaction snapshot(reader, RegistryTransaction::Kind::Reading);
        EXPECT_EQ(reader->readValue(*key, "")->text(), "old association");
        writer.WriteString("", "written meanwhile");
        EXPECT_EQ(reader->readValue(*key, "")->text(), "old association");
        // The store itself reports the refused write as a result code, where the accessor would
        // throw.
        EXPECT_EQ(reader->writeValue(*key, "In the snapshot", quavero::settings::RegistryValue()),
                  RegistryStore::ChangeResult::ReadOnly);
        snapshot.commit();
    }
    // Once the snapshot has ended, the same store object and key give the newer value.
    EXPECT_EQ(reader->readValue(*key, "")->text(), "written meanwhile");
}

} // namespace
