#pragma once

#include "settings/RegistryRoot.h"
#include "settings/RegistryValue.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;

namespace quavero::settings {

class SqliteStatement;

// The registry's keys and values, kept in one SQLite file that every process of the user shares.
// Each change is its own transaction, durable when the call returns, unless a
// RegistryTransaction of the calling thread is open: then the change joins it.
//
// All members may be called from any thread; calls are serialised on the one connection. A call
// that cannot get the store within the busy timeout (another process, or another thread holding
// a RegistryTransaction) raises ERegistryException, as does any failure of the file itself.
class RegistryStore {
public:
    using KeyId = std::int64_t;

    // What a change came to, when it did not fail outright.
    enum class ChangeResult { Done, ReadOnly, KeyMissing, ValueMissing, RootKey };
    // Whether opening may make the file (and its folder) where there is none yet.
    enum class OpenMode { CreateIfMissing, ExistingOnly };

    // The store of this process, opened on first use at defaultFilePath().
    static std::shared_ptr<RegistryStore> shared();
    // Forgets the shared store; the next shared() opens the file again, found anew from the
    // environment. Holders of the old store keep it alive until they let go. Not to be called
    // while a RegistryTransaction is open: changes through the new store would wait for it.
    static void closeShared();
    // $XDG_CONFIG_HOME/quavero/registry.sqlite3, with $HOME/.config when the variable is empty.
    static QString defaultFilePath();

    // Opens or creates the store. A file that is not a store, or is damaged, raises
    // ERegistryException naming it and is left untouched. A store whose place refuses writing (a
    // read-only file system, a file or folder of another user) is opened for reading, and so is
    // one that cannot be created there: it is then empty. With ExistingOnly a missing file is
    // not made: the store is empty and read-only, and nothing appears on the disk.
    explicit RegistryStore(const QString& filePath, OpenMode mode = OpenMode::CreateIfMissing);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    const QString& filePath() const { return filePath_; }

    // While read-only, every change answers ChangeResult::ReadOnly and nothing is written. A file
    // that cannot be opened for writing makes the store read-only whatever is set here.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    // Why the file takes no changes, as a sentence naming it ("Хранилище реестра «...» доступно
    // только для чтения: оно лежит в файловой системе, смонтированной только для чтения"); empty
    // while the file can be written. The store's texts are in the interface's language: the
    // error box shows them, and quavero-reg passes them on as they are.
    const QString& fileReadOnlyReason() const { return fileReadOnlyReason_; }

    // Called after each value is written, while its transaction is still open: lets a test stop
    // the process between the writes of one transaction. Not for use in the program itself.
    void setWriteObserver(std::function<void(const QString& valueName)> observer);

    std::chrono::milliseconds busyTimeout() const;
    void setBusyTimeout(std::chrono::milliseconds timeout);

    std::optional<KeyId> findKey(RegistryRoot root, const QStringList& names);
    // Makes the key and any missing parents; empty when the store is read-only. A path beyond
    // the limits of RegistryLimits.h raises ERegistryException.
    std::optional<KeyId> createKey(RegistryRoot root, const QStringList& names);
    // Removes the key with its values and its whole subtree. A root cannot be removed.
    ChangeResult deleteKey(RegistryRoot root, const QStringList& names);

    std::optional<KeyId> findSubKey(KeyId parent, const QString& name);
    bool keyExists(KeyId key);
    // The names from the root down to the key as they were created, joined by "\"; empty
    // when the key is gone. The root's own path is the empty text.
    std::optional<QString> keyPath(KeyId key);
    // Sorted without regard to letter case.
    QStringList subKeyNames(KeyId key);
    bool hasSubKeys(KeyId key);
    // In the order the values were first written.
    QStringList valueNames(KeyId key);

    std::optional<RegistryValue> readValue(KeyId key, const QString& name);
    // A name or data beyond the limits of RegistryLimits.h raises ERegistryException.
    ChangeResult writeValue(KeyId key, const QString& name, const RegistryValue& value);
    ChangeResult deleteValue(KeyId key, const QString& name);

    // The text of SQLite's full integrity check: "ok" for a sound file.
    QString integrityCheck();

private:
    friend class RegistryTransaction;
    class WriteScope;
    struct TransactionLevel {
        // Whether SQLite holds a transaction or savepoint for it; not so for a scope that began
        // while the store took no changes.
        bool begun = false;
        bool reading = false;
    };

    void open(OpenMode mode);
    void checkFileHeader() const;
    void openConnection(const QByteArray& name, int flags);
    void openForReading();
    void openEmpty(const QString& reason);
    void configureAndValidate();
    // What keeps this process from writing the file, as a phrase; empty when nothing does.
    QString unwritableCause() const;
    void makeReadOnlyBecause(const QString& cause);
    void switchToWriteAheadLog();
    void createSchema();
    void closeConnection() noexcept;
    void removeSideFilesAfterFailedOpen(bool walExisted, bool sharedMemoryExisted) const;

    [[noreturn]] void raise(const QString& action, int resultCode) const;
    [[noreturn]] void raiseFileProblem(const QString& problem) const;
    void execute(const char* sql, const QString& action);
    std::int64_t queryNumber(const char* sql, const QString& action);
    SqliteStatement& prepared(const char* sql);

    template <typename ActionText>
    std::unique_lock<std::recursive_timed_mutex> acquire(const ActionText& action);
    // The names one listing statement finds under a key, in the order they were made.
    QStringList namesUnder(KeyId key, const char* sql, QString (*action)());

    std::optional<KeyId> findKeyLocked(RegistryRoot root, const QStringList& names);
    // The key named name under parent; searched is the whole path being walked, which only a
    // failure's text names (joined there, so that a walk that succeeds builds no text).
    std::optional<KeyId> findChild(KeyId parent, const QString& name, const QStringList& searched);
    bool keyExistsLocked(KeyId key, const QString& action);

    // The part of a change that decides whether it may run at all.
    bool changesBlocked() const;
    // Runs one change: takes the store, answers whenBlocked if it takes no changes, else runs
    // change() in a WriteScope that is committed when change() returns.
    template <typename Result, typename Change>
    Result changing(const QString& action, Result whenBlocked, Change&& change);

    // Used by RegistryTransaction, which holds the lock for its whole life.
    std::unique_lock<std::recursive_timed_mutex> lockForTransaction();
    void beginTransaction(bool reading);
    void commitTransaction();
    void rollbackTransaction() noexcept;

    QString filePath_;
    sqlite3* connection_ = nullptr;
    bool fileReadOnly_ = false;
    QString fileReadOnlyReason_;
    std::function<void(const QString&)> writeObserver_;
    // Set once the file is known to be a sound store; until then a failed open may tidy up.
    bool validated_ = false;
    std::atomic<bool> readOnlyRequested_ = false;
    std::atomic<std::int64_t> busyTimeoutMilliseconds_;
    std::recursive_timed_mutex mutex_;
    std::map<const char*, std::unique_ptr<SqliteStatement>> statements_;
    std::vector<TransactionLevel> transactionLevels_;
    // Set when SQLite itself rolled back the open transaction after a failure.
    bool transactionBroken_ = false;
};

} // namespace quavero::settings
