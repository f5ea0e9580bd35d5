/*
 * Keeps a registry-like tree of keys and typed values in one SQLite file, reached through one
 * connection per store object and guarded by a recursive timed mutex. Opening tries the file for
 * writing, then for reading, and where no file can be made falls back to a read-only tree in
 * memory. Creating or deleting a key and writing or deleting a value go through changing(), which
 * takes the lock, stops when changes are blocked and wraps the work in a WriteScope. That scope is
 * its own transaction, or a savepoint inside the levels recorded in transactionLevels_. Lookups
 * compare case-folded names, and failures become ERegistryException.
 */
#include "settings/RegistryStore.h"

#include "settings/ERegistryException.h"
#include "settings/RegistryLimits.h"
#include "settings/SqliteStatement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtEndian>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace quavero::settings {

namespace {

// Marks our files, so that another program's database at the same place is not taken for one.
constexpr std::int32_t storeApplicationId = 0x51564552; // "QVER"
// The highest user_version this code accepts: a store with a larger number is refused at opening,
// a smaller or equal one passes. The schema text repeats the number by hand, so the two have to
// change together.
constexpr std::int64_t storeFormatVersion = 1;
// Bounds the wait for the mutex, SQLite's own wait for another process, and the retry loop of
// switchToWriteAheadLog(). These waits are separate, so one call can spend the time first on the
// mutex and then again on the file.
constexpr std::chrono::milliseconds defaultBusyTimeout{5000};
constexpr qsizetype sqliteHeaderSize = 100;

// The roots are rows 1 to 4, in the order of RegistryRoot, made with the schema.
constexpr const char* schemaSql = R"sql(
CREATE TABLE registry_keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER REFERENCES registry_keys(id),
    name TEXT NOT NULL,
    folded_name TEXT NOT NULL,
    UNIQUE(parent, folded_name));
CREATE TABLE registry_values(
    id INTEGER PRIMARY KEY,
    key INTEGER NOT NULL REFERENCES registry_keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    folded_name TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, folded_name));
INSERT INTO registry_keys(id, parent, name, folded_name) VALUES
    (1, NULL, 'HKEY_CLASSES_ROOT', 'hkey_classes_root'),
    (2, NULL, 'HKEY_CURRENT_USER', 'hkey_current_user'),
    (3, NULL, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),
    (4, NULL, 'HKEY_USERS', 'hkey_users');
PRAGMA application_id = 1364608338;
PRAGMA user_version = 1;
)sql";
static_assert(storeApplicationId == 1364608338);

// UNIQUE(parent, folded_name) means at most one row can match, so one step answers the lookup.
constexpr const char* findChildSql =
    "SELECT id FROM registry_keys WHERE parent = ?1 AND folded_name = ?2";
constexpr const char* insertKeySql =
    "INSERT INTO registry_keys(parent, name, folded_name) VALUES (?1, ?2, ?3)";
constexpr const char* keyExistsSql = "SELECT 1 FROM registry_keys WHERE id = ?1";
constexpr const char* keyParentSql = "SELECT parent, name FROM registry_keys WHERE id = ?1";
constexpr const char* subKeyNamesSql =
    "SELECT name FROM registry_keys WHERE parent = ?1 ORDER BY folded_name";
constexpr const char* hasSubKeysSql = "SELECT 1 FROM registry_keys WHERE parent = ?1 LIMIT 1";
// The parent reference has no cascade, so the whole subtree is collected and deleted in one
// statement. SQLite checks such foreign keys when the statement ends, so the order in which
// parents and children go does not matter. The values of the deleted keys follow through ON DELETE
// CASCADE, which works only while foreign_keys is on.
constexpr const char* deleteSubtreeSql = R"sql(
WITH RECURSIVE subtree(id) AS (
    SELECT ?1
    UNION ALL
    SELECT registry_keys.id FROM registry_keys JOIN subtree ON registry_keys.parent = subtree.id)
DELETE FROM registry_keys WHERE id IN subtree)sql";
// Ordering by id lists values as they were created; overwriting one updates its row in place, so
// it keeps its position. Subkeys, in contrast, are listed by folded name.
constexpr const char* valueNamesSql = "SELECT name FROM registry_values WHERE key = ?1 ORDER BY id";
constexpr const char* readValueSql =
    "SELECT type, data FROM registry_values WHERE key = ?1 AND folded_name = ?2";
// A value keeps the name it was created with, like a key.
constexpr const char* writeValueSql = R"sql(
INSERT INTO registry_values(key, name, folded_name, type, data) VALUES (?1, ?2, ?3, ?4, ?5)
ON CONFLICT(key, folded_name) DO UPDATE SET type = excluded.type, data = excluded.data)sql";
constexpr const char* deleteValueSql =
    "DELETE FROM registry_values WHERE key = ?1 AND folded_name = ?2";

// Guards only the pointer below, not the store it points to, which has a mutex of its own.
std::mutex sharedStoreMutex;
std::shared_ptr<RegistryStore> sharedStore;

// The enum counts from 0 and the rows from 1: ClassesRoot (0) is row 1 and Users (3) is row 4.
// Reordering the enum without the schema's INSERT would swap whole trees.
RegistryStore::KeyId rootKeyId(RegistryRoot root) {
    return static_cast<RegistryStore::KeyId>(root) + 1;
}

// Extended result codes are switched on for the connection, and their low byte holds the primary
// code. SQLITE_CORRUPT_INDEX, for instance, is 779, and 779 & 0xff gives 11, which is
// SQLITE_CORRUPT.
bool isDamageResult(int resultCode) {
    const int primary = resultCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString quoted(const QString& text) {
    return QStringLiteral("«") + text + QStringLiteral("»");
}

// getpwuid() returns null for an id without an account, for example a file owner from another
// system; the message then shows the number. The name is copied at once because the entry lies in
// storage that the next call may overwrite.
QString userName(uid_t id) {
    if (const passwd* entry = getpwuid(id)) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return QStringLiteral("с номером %1").arg(id);
}

} // namespace

// One change: its own transaction, or a savepoint inside the open RegistryTransaction, so that
// a change that fails half-way leaves nothing behind either way.
class RegistryStore::WriteScope {
public:
    // Keeps a reference to the action text, so the text must outlive the scope; in changing() it
    // is the caller's string. If the constructor throws, the destructor does not run, and nothing
    // has been begun that would need undoing.
    WriteScope(RegistryStore& store, const QString& action) : store_(store), action_(action) {
        // SQLite has already dropped the outer transaction here. A SAVEPOINT would then start a
        // transaction of its own, and its change would be stored although the work it belongs to
        // was undone.
        if (store_.transactionBroken_) {
            store_.raiseFileProblem(action_ + QStringLiteral(": открытую транзакцию отменила "
                                                             "более ранняя ошибка"));
        }
        // BEGIN IMMEDIATE takes the write lock up front, so waiting for another process happens
        // here and not half-way through the change. With a level open, the enclosing transaction
        // decides the outcome and this change needs only a savepoint.
        if (store_.transactionLevels_.empty()) {
            store_.execute("BEGIN IMMEDIATE", action_);
        } else {
            store_.execute("SAVEPOINT registry_write", action_);
        }
    }

    // Undoes the change unless commit() finished, so it covers both an exception from the change
    // and a COMMIT or RELEASE that failed. Results of the rollback are ignored: SQLite may have
    // rolled back by itself already, and a destructor must not throw.
    ~WriteScope() {
        if (committed_) {
            return;
        }
        if (store_.transactionLevels_.empty()) {
            sqlite3_exec(store_.connection_, "ROLLBACK", nullptr, nullptr, nullptr);
            return;
        }
        // Autocommit is off while a transaction is open. If it is on here, an error such as a full
        // disk made SQLite cancel the whole outer transaction, savepoints included. The flag makes
        // later writes in it, and its commit, fail and not pass as done.
        if (sqlite3_get_autocommit(store_.connection_) != 0) {
            store_.transactionBroken_ = true;
            return;
        }
        // ROLLBACK TO undoes the changes but leaves the savepoint on SQLite's stack; RELEASE then
        // removes it.
        sqlite3_exec(store_.connection_, "ROLLBACK TO registry_write; RELEASE registry_write",
                     nullptr, nullptr, nullptr);
    }

    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

    void commit() {
        if (store_.transactionLevels_.empty()) {
            store_.execute("COMMIT", action_);
        } else {
            store_.execute("RELEASE registry_write", action_);
        }
        // Set only after the statement succeeded: execute() throws on failure, and the destructor
        // then still rolls back.
        committed_ = true;
    }

private:
    RegistryStore& store_;
    const QString& action_;
    bool committed_ = false;
};

// The store is built while the mutex is held, so two threads asking first at the same time get the
// same one. If opening throws, the pointer stays empty and the next call tries again.
std::shared_ptr<RegistryStore> RegistryStore::shared() {
    const std::lock_guard guard(sharedStoreMutex);
    if (!sharedStore) {
        sharedStore = std::make_shared<RegistryStore>(defaultFilePath());
    }
    return sharedStore;
}

// The pointer is moved out under the mutex and released after it, so closing the database does not
// hold up shared(). Whoever still holds the old pointer keeps that store open, while the next
// shared() opens another connection.
void RegistryStore::closeShared() {
    std::shared_ptr<RegistryStore> closing;
    {
        const std::lock_guard guard(sharedStoreMutex);
        closing.swap(sharedStore);
    }
}

// An empty variable counts as unset. With XDG_CONFIG_HOME set to /data/cfg the result is
// /data/cfg/quavero/registry.sqlite3, otherwise it lies under .config in the home folder.
QString RegistryStore::defaultFilePath() {
    QString configFolder = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configFolder.isEmpty()) {
        configFolder = QDir::homePath() + QStringLiteral("/.config");
    }
    return configFolder + QStringLiteral("/quavero/registry.sqlite3");
}

RegistryStore::RegistryStore(const QString& filePath, OpenMode mode)
    : filePath_(filePath), busyTimeoutMilliseconds_(defaultBusyTimeout.count()) {
    // A constructor that throws runs no destructor, which is why the error handlers in open() and
    // openForReading() close the connection themselves.
    open(mode);
}

// Levels still open are rolled back, not committed. Each call removes exactly one level, so the
// loop ends, and it has to run before the connection it uses is closed.
RegistryStore::~RegistryStore() {
    while (!transactionLevels_.empty()) {
        rollbackTransaction();
    }
    closeConnection();
}

// Sets only the caller's wish; a file that could be opened for reading only stays read-only when
// this is turned off again. changesBlocked() asks at every change, so turning it on also stops
// further changes inside a running transaction.
void RegistryStore::setReadOnly(bool readOnly) {
    readOnlyRequested_ = readOnly;
}

bool RegistryStore::isReadOnly() const {
    return readOnlyRequested_ || fileReadOnly_;
}

// Replaced under the store's lock, because writeValue() calls the observer while holding it: no
// other thread can be inside the old observer during the swap.
void RegistryStore::setWriteObserver(std::function<void(const QString& valueName)> observer) {
    auto lock = acquire([] { return QStringLiteral("не может принять наблюдателя записи"); });
    writeObserver_ = std::move(observer);
}

std::chrono::milliseconds RegistryStore::busyTimeout() const {
    return std::chrono::milliseconds(busyTimeoutMilliseconds_.load());
}

// The wait for the lock still uses the old time. The new one has to be set twice, as the mutex and
// the write-ahead-log loop read the member while SQLite keeps its own copy.
void RegistryStore::setBusyTimeout(std::chrono::milliseconds timeout) {
    auto lock = acquire([] { return QStringLiteral("не может сменить время ожидания"); });
    busyTimeoutMilliseconds_ = timeout.count();
    sqlite3_busy_timeout(connection_, static_cast<int>(timeout.count()));
}

// --- opening ---------------------------------------------------------------------------------

void RegistryStore::open(OpenMode mode) {
    const QFileInfo info(filePath_);
    if (info.exists() && !info.isFile()) {
        raiseFileProblem(QStringLiteral("— не файл (на его месте папка или что-то ещё)"));
    }
    // A caller that only reads gets an empty tree in memory, so its lookups find nothing and raise
    // no error, and neither the file nor its folder is created.
    if (!info.exists() && mode == OpenMode::ExistingOnly) {
        openEmpty(QStringLiteral("Хранилища реестра «%1» ещё нет, а чтение его не создаёт")
                      .arg(QDir::toNativeSeparators(filePath_)));
        return;
    }
    const QString folder = info.absolutePath();
    // mkpath() also succeeds when the folder exists. If it fails for a cause that can be named,
    // such as missing permission, the program goes on with the empty read-only tree; a failure
    // without such a cause is raised.
    if (!QDir().mkpath(folder)) {
        const QString cause = unwritableCause();
        if (cause.isEmpty()) {
            raiseFileProblem(
                QStringLiteral("не может быть создано: не удаётся создать его папку «%1»")
                    .arg(QDir::toNativeSeparators(folder)));
        }
        openEmpty(QStringLiteral("Хранилище реестра «%1» не может быть создано: %2")
                      .arg(QDir::toNativeSeparators(filePath_), cause));
        return;
    }
    checkFileHeader();

    // Recorded before SQLite touches the file, since afterwards nobody could tell side files left
    // by an earlier process from those this attempt makes.
    const bool walExisted = QFileInfo::exists(filePath_ + QStringLiteral("-wal"));
    const bool sharedMemoryExisted = QFileInfo::exists(filePath_ + QStringLiteral("-shm"));
    try {
        openConnection(QFile::encodeName(filePath_), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        configureAndValidate();
        return;
    } catch (const ERegistryException&) {
        closeConnection();
        // Once validation has passed, the file is a store of ours and its side files belong to it,
        // so they are cleaned up only when the failure came before that.
        if (!validated_) {
            removeSideFilesAfterFailedOpen(walExisted, sharedMemoryExisted);
        }
        // Reading a store in write-ahead-log mode opens its side files for writing, which fails
        // where the file may be read but not written; a reason of that kind is worth a second try.
        const QString cause = unwritableCause();
        // No permission or mount explains the failure, so the original error, for example damage
        // or a busy file, goes on to the caller unchanged.
        if (cause.isEmpty()) {
            throw;
        }
        // The file is absent and cannot be created, so there is nothing to read. Otherwise the
        // code falls out of the handler to the read-only attempt below.
        if (!QFileInfo::exists(filePath_)) {
            openEmpty(QStringLiteral("Хранилище реестра «%1» не может быть создано: %2")
                          .arg(QDir::toNativeSeparators(filePath_), cause));
            return;
        }
    }
    openForReading();
}

void RegistryStore::openForReading() {
    validated_ = false;
    try {
        // The ordinary read-only open comes first because it still takes part in locking and sees
        // a write-ahead log if its side files are usable. Its error is dropped, and the one from
        // the second attempt is what a caller sees.
        openConnection(QFile::encodeName(filePath_), SQLITE_OPEN_READONLY);
        configureAndValidate();
        return;
    } catch (const ERegistryException&) {
        closeConnection();
    }
    // Without side files that it may make, SQLite reads the file only as one that nobody changes:
    // that is the case here, as no process can write where this one cannot; a write-ahead log
    // left by a process that ended is then not seen.
    validated_ = false;
    // Everything but "/" is percent-encoded so that characters of the path are not read as URI
    // syntax: /a?b.sqlite3 becomes file:/a%3Fb.sqlite3?immutable=1. Unencoded, the "?" would cut
    // the file name short.
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(filePath_, "/") + "?immutable=1";
    try {
        openConnection(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        configureAndValidate();
    } catch (const ERegistryException&) {
        closeConnection();
        throw;
    }
}

// A store with the roots and nothing else, in memory, that takes no changes.
void RegistryStore::openEmpty(const QString& reason) {
    // The connection has to be writable for the schema to be created, so fileReadOnly_ alone keeps
    // changes out. Without it they would seem to succeed and vanish when the store closes.
    openConnection(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
    execute(schemaSql, QStringLiteral("не удаётся подготовить к работе"));
    validated_ = true;
    fileReadOnly_ = true;
    fileReadOnlyReason_ = reason;
}

// Catches the plainly wrong file before SQLite sees it, with a message that says what is wrong.
void RegistryStore::checkFileHeader() const {
    QFile file(filePath_);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        raiseFileProblem(QStringLiteral("не читается: %1").arg(file.errorString()));
    }
    const qint64 size = file.size();
    if (size == 0) {
        // Holds nothing yet, as SQLite leaves a new file until its first write.
        return;
    }
    const QByteArray header = file.read(sqliteHeaderSize);
    // The signature is 16 bytes including its final zero, hence the explicit length. It is
    // compared before the length check, so a short file of another kind is called foreign, not
    // truncated.
    if (!header.startsWith(QByteArrayView("SQLite format 3\0", 16))) {
        raiseFileProblem(QStringLiteral("— не хранилище реестра: это не база данных SQLite"));
    }
    if (header.size() < sqliteHeaderSize) {
        raiseFileProblem(
            QStringLiteral("повреждено: оно обрывается (%1 байт, меньше его заголовка)").arg(size));
    }
    // Bytes 16 and 17 hold the page size, most significant byte first. 65536 does not fit into 16
    // bits, so the format stores it as 1. With 4096-byte pages, a file of 10000 bytes leaves a
    // remainder of 1808 and is reported as cut off.
    const std::uint16_t pageSizeField = qFromBigEndian<std::uint16_t>(header.constData() + 16);
    const qint64 pageSize = pageSizeField == 1 ? 65536 : pageSizeField;
    if (pageSize < 512 || size % pageSize != 0) {
        raiseFileProblem(QStringLiteral("повреждено: его размер в %1 байт — не целое число "
                                        "страниц по %2 байт (файл обрезан)")
                             .arg(size)
                             .arg(pageSize));
    }
}

void RegistryStore::openConnection(const QByteArray& name, int flags) {
    // The store serialises every use of the connection itself.
    const int result =
        sqlite3_open_v2(name.constData(), &connection_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands back a connection even when opening fails. raise() can take the error
    // text from it, and the callers' handlers have to close it.
    if (result != SQLITE_OK) {
        raise(QStringLiteral("не открывается"), result);
    }
    // From here on result codes carry details in their upper bits, so comparisons with a primary
    // code must first mask with 0xff.
    sqlite3_extended_result_codes(connection_, 1);
    sqlite3_busy_timeout(connection_, static_cast<int>(busyTimeoutMilliseconds_.load()));
}

void RegistryStore::configureAndValidate() {
    const QString readAction = QStringLiteral("не читается");
    // SQLite keeps this setting per connection and ignores it inside a transaction, so it is set
    // on each opening before anything else. Without it, deleting a key would leave its values
    // behind.
    execute("PRAGMA foreign_keys = ON", readAction);
    // The first query that really reads the file, so a lock or damage shows up here. The count
    // later tells an empty new database from one in use by another program.
    const std::int64_t tableCount = queryNumber("SELECT count(*) FROM sqlite_master", readAction);
    // SQLite opens a file that refuses writing for reading only, and says so only now.
    if (sqlite3_db_readonly(connection_, "main") == 1) {
        makeReadOnlyBecause(unwritableCause());
    }

    const std::int64_t applicationId = queryNumber("PRAGMA application_id", readAction);
    // Four cases: id 0 without tables is a new file, set up below; id 0 with tables and any other
    // foreign id are refused; our own id goes on to the version and damage checks.
    if ((applicationId == 0 && tableCount > 0) ||
        (applicationId != 0 && applicationId != storeApplicationId)) {
        raiseFileProblem(
            QStringLiteral("— не хранилище реестра: это база данных другой программы"));
    }
    if (applicationId == storeApplicationId) {
        const std::int64_t version = queryNumber("PRAGMA user_version", readAction);
        if (version > storeFormatVersion) {
            raiseFileProblem(QStringLiteral("записано более новой версией программы "
                                            "(формат %1, эта читает форматы до %2)")
                                 .arg(version)
                                 .arg(storeFormatVersion));
        }
        // The argument 1 stops the check at the first problem, which is enough to refuse the file.
        // A sound database answers with the single row "ok".
        SqliteStatement& check = prepared("PRAGMA quick_check(1)");
        const SqliteStatementUse use(check);
        const int result = check.step();
        if (result != SQLITE_ROW) {
            raise(readAction, result);
        }
        const QString verdict = check.textColumn(0);
        if (verdict != QLatin1String("ok")) {
            raiseFileProblem(QStringLiteral("повреждено: %1").arg(verdict));
        }
    }
    // Set before the journal switch and the schema, so a failure in either no longer lets open()
    // remove side files.
    validated_ = true;

    // Switching the journal mode writes to the file, so a read-only store keeps the mode it has.
    // It also cannot happen inside a transaction, which is why it comes before createSchema().
    if (!fileReadOnly_) {
        switchToWriteAheadLog();
    }
    // In write-ahead-log mode FULL syncs the log at each commit, so a committed change survives a
    // power failure; NORMAL could lose the latest ones.
    execute("PRAGMA synchronous = FULL", readAction);

    if (applicationId == 0) {
        if (fileReadOnly_) {
            raiseFileProblem(QStringLiteral("пусто, а записать его нельзя"));
        }
        createSchema();
    }
}

// Changing the journal mode needs the file to itself, and SQLite answers "busy" at once instead of
// waiting, as happens when several processes make a new store together; so this waits itself.
void RegistryStore::switchToWriteAheadLog() {
    const QString action = QStringLiteral("не может перейти на журнал упреждающей записи");
    // Fixed once before the loop, so the retries together stay within the busy timeout however
    // many there are.
    const auto deadline = std::chrono::steady_clock::now() + busyTimeout();
    for (;;) {
        SqliteStatement& journal = prepared("PRAGMA journal_mode = WAL");
        const SqliteStatementUse use(journal);
        const int result = journal.step();
        if (result == SQLITE_ROW) {
            const QString mode = journal.textColumn(0);
            // A returned row is not yet success: SQLite answers with the mode now in force, which
            // is the old one if it could not switch.
            if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
                raiseFileProblem(QStringLiteral("%1 (остаётся режим «%2»)").arg(action, mode));
            }
            return;
        }
        // The mask also catches extended busy codes such as SQLITE_BUSY_RECOVERY (261 & 0xff is
        // 5). Other errors are raised at once, as waiting would not cure them.
        if ((result & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) {
            raise(action, result);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

QString RegistryStore::unwritableCause() const {
    const QFileInfo file(filePath_);
    // The nearest folder that exists: where the file, or the folder to hold it, would be made.
    QFileInfo folder(file.absolutePath());
    // Climbs until a folder exists: for /a/b/c with only /a present it goes to /a/b and then /a,
    // whose permissions decide whether the rest can be created.
    while (!folder.exists() && !folder.isRoot()) {
        folder = QFileInfo(folder.absolutePath());
    }
    const QByteArray folderName = QFile::encodeName(folder.absoluteFilePath());
    struct statvfs fileSystem {};
    if (statvfs(folderName.constData(), &fileSystem) == 0 && (fileSystem.f_flag & ST_RDONLY) != 0) {
        return QStringLiteral("оно лежит в файловой системе, смонтированной только для чтения");
    }
    const QString user = userName(geteuid());
    // Checked from the widest cause to the narrowest: mount, file, folder. A writable file in a
    // folder without write permission still counts as unwritable, since the log's side files have
    // to be created beside it. An empty result means none of these applies, and open() relies on
    // that to rethrow.
    if (file.exists() && access(QFile::encodeName(filePath_).constData(), W_OK) != 0) {
        return QStringLiteral("файл принадлежит пользователю %1, а этому пользователю (%2) писать "
                              "в него нельзя")
            .arg(userName(file.ownerId()), user);
    }
    if (access(folderName.constData(), W_OK) != 0) {
        return QStringLiteral(
                   "его папка «%1» принадлежит пользователю %2, а этому пользователю (%3) "
                   "писать в ней нельзя (там хранилище ведёт журнал изменений)")
            .arg(QDir::toNativeSeparators(folder.absoluteFilePath()), userName(folder.ownerId()),
                 user);
    }
    return {};
}

void RegistryStore::makeReadOnlyBecause(const QString& cause) {
    fileReadOnly_ = true;
    fileReadOnlyReason_ =
        QStringLiteral("Хранилище реестра «%1» доступно только для чтения: %2")
            .arg(QDir::toNativeSeparators(filePath_),
                 cause.isEmpty() ? QStringLiteral("файл не открывается для записи") : cause);
}

void RegistryStore::createSchema() {
    const QString action = QStringLiteral("не удаётся подготовить к работе");
    execute("BEGIN IMMEDIATE", action);
    try {
        // Another process may have set it up while this one waited for the lock.
        if (queryNumber("PRAGMA application_id", action) == 0) {
            // The schema ends by setting application_id and user_version, which are rolled back
            // with the tables. Other processes therefore see either an empty file or a complete
            // store, never tables without the mark.
            execute(schemaSql, action);
        }
        execute("COMMIT", action);
    } catch (...) {
        sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void RegistryStore::closeConnection() noexcept {
    // The prepared statements belong to the connection, so they go first. Clearing the pointer
    // afterwards lets this run a second time without effect.
    statements_.clear();
    if (connection_ != nullptr) {
        sqlite3_close_v2(connection_);
        connection_ = nullptr;
    }
}

// SQLite makes the side files of the write-ahead log even for a file it then finds damaged;
// ones this attempt made and left empty would only confuse whoever repairs the store.
void RegistryStore::removeSideFilesAfterFailedOpen(bool walExisted,
                                                   bool sharedMemoryExisted) const {
    const QString walPath = filePath_ + QStringLiteral("-wal");
    // QFileInfo gives size 0 for a missing file too, so a missing or empty log passes. A log with
    // content may hold committed changes, and side files that were there before may be another
    // process's; either stops the removal.
    if (walExisted || sharedMemoryExisted || QFileInfo(walPath).size() != 0) {
        return;
    }
    QFile::remove(walPath);
    QFile::remove(filePath_ + QStringLiteral("-shm"));
}

// --- errors and statements -----------------------------------------------------------------

void RegistryStore::raise(const QString& action, int resultCode) const {
    const int primary = resultCode & 0xff;
    QString cause;
    // Has to stay the first case: acquire() raises SQLITE_BUSY without holding the mutex, and this
    // branch does not touch the connection another thread is using.
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        cause = QStringLiteral("его занял другой пользователь (%2; ожидание до %1 мс)")
                    .arg(busyTimeoutMilliseconds_.load())
                    .arg(QString::fromUtf8(sqlite3_errstr(resultCode)));
    } else if (isDamageResult(resultCode)) {
        cause = QStringLiteral("файл повреждён (%1)")
                    .arg(QString::fromUtf8(sqlite3_errstr(resultCode)));
    } else if (connection_ != nullptr && sqlite3_errcode(connection_) == resultCode) {
        cause = QString::fromUtf8(sqlite3_errmsg(connection_));
    } else {
        cause = QString::fromUtf8(sqlite3_errstr(resultCode));
    }
    throw ERegistryException(QStringLiteral("Хранилище реестра «%1» %2: %3")
                                 .arg(QDir::toNativeSeparators(filePath_), action, cause));
}

void RegistryStore::raiseFileProblem(const QString& problem) const {
    // The problem continues the sentence begun by the store's path, so callers pass a phrase
    // starting in lower case or with a dash.
    throw ERegistryException(QStringLiteral("Хранилище реестра «%1» %2")
                                 .arg(QDir::toNativeSeparators(filePath_), problem));
}

void RegistryStore::execute(const char* sql, const QString& action) {
    const int result = sqlite3_exec(connection_, sql, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        raise(action, result);
    }
}

std::int64_t RegistryStore::queryNumber(const char* sql, const QString& action) {
    SqliteStatement& statement = prepared(sql);
    const SqliteStatementUse use(statement);
    const int result = statement.step();
    // A query without a row is an error here as well: SQLITE_DONE is passed on to raise().
    if (result != SQLITE_ROW) {
        raise(action, result);
    }
    return statement.int64Column(0);
}

// Statements are compiled once and kept until closeConnection(). Callers share one object per
// query, so a use has to end before the same query starts again. One that fails to compile is not
// kept, because raise() leaves before it is stored.
SqliteStatement& RegistryStore::prepared(const char* sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) {
        return *found->second;
    }
    auto statement = std::make_unique<SqliteStatement>(connection_, sql);
    if (statement->prepareResult() != SQLITE_OK) {
        raise(QStringLiteral("не читается"), statement->prepareResult());
    }
    return *statements_.emplace(sql, std::move(statement)).first->second;
}

template <typename ActionText>
std::unique_lock<std::recursive_timed_mutex> RegistryStore::acquire(const ActionText& action) {
    // The mutex is recursive, so a thread holding it for a transaction can still call the other
    // methods. The action comes as a callable so that its text is built only if the wait runs out.
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!lock.try_lock_for(busyTimeout())) {
        raise(action(), SQLITE_BUSY);
    }
    return lock;
}

// Asking the innermost level is enough, because beginTransaction() hands the blocked state of an
// outer level down to each one nested in it.
bool RegistryStore::changesBlocked() const {
    // A transaction begun while the store was read-only takes no changes, even if the store
    // became writable since: they could not be part of it. A reading one takes none either.
    return isReadOnly() || (!transactionLevels_.empty() && (!transactionLevels_.back().begun ||
                                                            transactionLevels_.back().reading));
}

template <typename Result, typename Change>
Result RegistryStore::changing(const QString& action, Result whenBlocked, Change&& change) {
    // The lock is declared before the scope and so released after it, which keeps a rollback under
    // the lock. The blocked case returns the caller's value without opening a transaction, and a
    // result reaches the caller only once the commit succeeded.
    auto lock = acquire([&] { return action; });
    if (changesBlocked()) {
        return whenBlocked;
    }
    WriteScope scope(*this, action);
    Result result = change();
    scope.commit();
    return result;
}

// --- keys ----------------------------------------------------------------------------------

std::optional<RegistryStore::KeyId> RegistryStore::findChild(KeyId parent, const QString& name,
                                                             const QStringList& searched) {
    // The name is folded here just as createKey() folds it when storing, so "Software" and
    // "SOFTWARE" find the same row. A parent that no longer exists looks the same as a missing
    // child.
    SqliteStatement& statement = prepared(findChildSql);
    const SqliteStatementUse use(statement);
    statement.bind(1, parent);
    statement.bind(2, name.toCaseFolded());
    const int result = statement.step();
    if (result == SQLITE_DONE) {
        return std::nullopt;
    }
    if (result != SQLITE_ROW) {
        raise(QStringLiteral("не может найти раздел %1")
                  .arg(quoted(searched.join(QLatin1Char('\\')))),
              result);
    }
    return statement.int64Column(0);
}

std::optional<RegistryStore::KeyId> RegistryStore::findKeyLocked(RegistryRoot root,
                                                                 const QStringList& names) {
    // Expects the lock to be held. An empty list yields the root itself, and the first missing
    // name ends the walk.
    KeyId key = rootKeyId(root);
    for (const QString& name : names) {
        const std::optional<KeyId> child = findChild(key, name, names);
        if (!child) {
            return std::nullopt;
        }
        key = *child;
    }
    return key;
}

std::optional<RegistryStore::KeyId> RegistryStore::findKey(RegistryRoot root,
                                                           const QStringList& names) {
    auto lock = acquire([&] {
        return QStringLiteral("не может найти раздел %1")
            .arg(quoted(names.join(QLatin1Char('\\'))));
    });
    return findKeyLocked(root, names);
}

std::optional<RegistryStore::KeyId> RegistryStore::findSubKey(KeyId parent, const QString& name) {
    auto lock =
        acquire([&] { return QStringLiteral("не может найти раздел %1").arg(quoted(name)); });
    return findChild(parent, name, QStringList{name});
}

std::optional<RegistryStore::KeyId> RegistryStore::createKey(RegistryRoot root,
                                                             const QStringList& names) {
    const QString path = names.join(QLatin1Char('\\'));
    const QString action = QStringLiteral("не может создать раздел %1").arg(quoted(path));
    // Tested before the lock and the read-only check, so a path beyond the limits raises an error
    // even on a store that takes no changes.
    if (const QString problem = keyPathProblem(names); !problem.isEmpty()) {
        raiseFileProblem(QStringLiteral("%1: %2").arg(action, problem));
    }
    return changing(action, std::optional<KeyId>(), [&]() -> std::optional<KeyId> {
        KeyId key = rootKeyId(root);
        // Keys already there are walked through and keep their spelling; missing ones are inserted
        // on the way down. All share one WriteScope, so if the third level fails, the two made
        // before it disappear too.
        for (const QString& name : names) {
            if (const std::optional<KeyId> child = findChild(key, name, names)) {
                key = *child;
                continue;
            }
            SqliteStatement& insert = prepared(insertKeySql);
            const SqliteStatementUse use(insert);
            insert.bind(1, key);
            insert.bind(2, name);
            insert.bind(3, name.toCaseFolded());
            const int result = insert.step();
            if (result != SQLITE_DONE) {
                raise(action, result);
            }
            // The row id is that of the connection's latest insert, so it is read before anything
            // else can insert. It becomes the parent for the next name.
            key = sqlite3_last_insert_rowid(connection_);
        }
        return key;
    });
}

RegistryStore::ChangeResult RegistryStore::deleteKey(RegistryRoot root, const QStringList& names) {
    const QString path = names.join(QLatin1Char('\\'));
    const QString action = QStringLiteral("не может удалить раздел %1").arg(quoted(path));
    // A root is refused before the read-only check, so the answer is RootKey whatever state the
    // store is in.
    if (names.isEmpty()) {
        return ChangeResult::RootKey;
    }
    return changing(action, ChangeResult::ReadOnly, [&] {
        const std::optional<KeyId> key = findKeyLocked(root, names);
        if (!key) {
            return ChangeResult::KeyMissing;
        }
        SqliteStatement& remove = prepared(deleteSubtreeSql);
        const SqliteStatementUse use(remove);
        remove.bind(1, *key);
        const int result = remove.step();
        if (result != SQLITE_DONE) {
            raise(action, result);
        }
        return ChangeResult::Done;
    });
}

// AUTOINCREMENT keeps SQLite from giving the id of a deleted key to a new one, so a stale id held
// by a caller is found missing and does not reach a different key.
bool RegistryStore::keyExistsLocked(KeyId key, const QString& action) {
    SqliteStatement& statement = prepared(keyExistsSql);
    const SqliteStatementUse use(statement);
    statement.bind(1, key);
    const int result = statement.step();
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        raise(action, result);
    }
    return result == SQLITE_ROW;
}

bool RegistryStore::keyExists(KeyId key) {
    const auto action = [] { return QStringLiteral("не может найти раздел"); };
    auto lock = acquire(action);
    return keyExistsLocked(key, action());
}

std::optional<QString> RegistryStore::keyPath(KeyId key) {
    const auto action = [] { return QStringLiteral("не может найти путь раздела"); };
    auto lock = acquire(action);
    QStringList names;
    SqliteStatement& statement = prepared(keyParentSql);
    // Climbs from the key to its root, putting each name in front. For "Quavero" under "Software"
    // under row 2 the list grows to Software, Quavero, and row 2 ends it with its null parent,
    // giving "Software\Quavero". A root gives an empty path, a missing key no path at all.
    for (;;) {
        const SqliteStatementUse use(statement);
        statement.bind(1, key);
        const int result = statement.step();
        if (result == SQLITE_DONE) {
            return std::nullopt;
        }
        if (result != SQLITE_ROW) {
            raise(action(), result);
        }
        if (statement.isNullColumn(0)) {
            break; // the root, whose name is not part of the path
        }
        names.prepend(statement.textColumn(1));
        key = statement.int64Column(0);
    }
    return names.join(QLatin1Char('\\'));
}

// A key that does not exist gives an empty list, just like one without entries. The action is a
// plain function pointer, so the lambdas passed here cannot capture anything.
QStringList RegistryStore::namesUnder(KeyId key, const char* sql, QString (*action)()) {
    auto lock = acquire(action);
    SqliteStatement& statement = prepared(sql);
    const SqliteStatementUse use(statement);
    statement.bind(1, key);
    QStringList names;
    int result;
    while ((result = statement.step()) == SQLITE_ROW) {
        names.append(statement.textColumn(0));
    }
    // The loop also ends on an error, so without this test a list cut short would pass for a
    // complete one.
    if (result != SQLITE_DONE) {
        raise(action(), result);
    }
    return names;
}

QStringList RegistryStore::subKeyNames(KeyId key) {
    return namesUnder(key, subKeyNamesSql,
                      [] { return QStringLiteral("не может перечислить подразделы раздела"); });
}

bool RegistryStore::hasSubKeys(KeyId key) {
    const auto action = [] { return QStringLiteral("не может перечислить подразделы раздела"); };
    auto lock = acquire(action);
    SqliteStatement& statement = prepared(hasSubKeysSql);
    const SqliteStatementUse use(statement);
    statement.bind(1, key);
    const int result = statement.step();
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        raise(action(), result);
    }
    return result == SQLITE_ROW;
}

// --- values --------------------------------------------------------------------------------

QStringList RegistryStore::valueNames(KeyId key) {
    return namesUnder(key, valueNamesSql,
                      [] { return QStringLiteral("не может перечислить значения раздела"); });
}

std::optional<RegistryValue> RegistryStore::readValue(KeyId key, const QString& name) {
    const auto action = [&] {
        return QStringLiteral("не может прочитать данные %1").arg(quoted(name));
    };
    auto lock = acquire(action);
    SqliteStatement& statement = prepared(readValueSql);
    const SqliteStatementUse use(statement);
    statement.bind(1, key);
    statement.bind(2, name.toCaseFolded());
    const int result = statement.step();
    // Covers a missing key as well as a missing value; a caller that has to tell them apart asks
    // keyExists().
    if (result == SQLITE_DONE) {
        return std::nullopt;
    }
    if (result != SQLITE_ROW) {
        raise(action(), result);
    }
    return RegistryValue{static_cast<RegistryValueType>(statement.int64Column(0)),
                         statement.blobColumn(1)};
}

RegistryStore::ChangeResult RegistryStore::writeValue(KeyId key, const QString& name,
                                                      const RegistryValue& value) {
    const QString action = QStringLiteral("не может записать данные %1").arg(quoted(name));
    // As in createKey(), the limits come before the lock and the read-only check, so an oversized
    // value raises an error even where nothing could be written.
    for (const QString& problem : {valueNameProblem(name), valueSizeProblem(value.data.size())}) {
        if (!problem.isEmpty()) {
            raiseFileProblem(QStringLiteral("%1: %2").arg(action, problem));
        }
    }
    return changing(action, ChangeResult::ReadOnly, [&] {
        // Another accessor, or another process, may have deleted the key since it was opened.
        if (!keyExistsLocked(key, action)) {
            return ChangeResult::KeyMissing;
        }
        SqliteStatement& statement = prepared(writeValueSql);
        const SqliteStatementUse use(statement);
        statement.bind(1, key);
        statement.bind(2, name);
        statement.bind(3, name.toCaseFolded());
        statement.bind(4, static_cast<std::int64_t>(value.type));
        statement.bindBlob(5, value.data);
        const int result = statement.step();
        if (result != SQLITE_DONE) {
            raise(action, result);
        }
        // Runs before the commit and under the store's lock. An exception from the observer
        // therefore undoes the write, and a value it is told about can still be rolled back with
        // an enclosing transaction.
        if (writeObserver_) {
            writeObserver_(name);
        }
        return ChangeResult::Done;
    });
}

RegistryStore::ChangeResult RegistryStore::deleteValue(KeyId key, const QString& name) {
    const QString action = QStringLiteral("не может удалить значение %1").arg(quoted(name));
    return changing(action, ChangeResult::ReadOnly, [&] {
        if (!keyExistsLocked(key, action)) {
            return ChangeResult::KeyMissing;
        }
        SqliteStatement& statement = prepared(deleteValueSql);
        const SqliteStatementUse use(statement);
        statement.bind(1, key);
        statement.bind(2, name.toCaseFolded());
        const int result = statement.step();
        if (result != SQLITE_DONE) {
            raise(action, result);
        }
        // sqlite3_changes() counts the rows of the DELETE just run. The unique folded name limits
        // that to 0 or 1, and 0 means the key exists but has no such value.
        return sqlite3_changes(connection_) > 0 ? ChangeResult::Done : ChangeResult::ValueMissing;
    });
}

QString RegistryStore::integrityCheck() {
    const auto action = [] { return QStringLiteral("не удаётся проверить"); };
    auto lock = acquire(action);
    // More thorough than the quick check made at opening, as it also compares the indexes with
    // their tables. The result is "ok" or one problem per line.
    SqliteStatement& statement = prepared("PRAGMA integrity_check");
    const SqliteStatementUse use(statement);
    QStringList lines;
    int result;
    while ((result = statement.step()) == SQLITE_ROW) {
        lines.append(statement.textColumn(0));
    }
    if (result != SQLITE_DONE) {
        raise(action(), result);
    }
    return lines.join(QLatin1Char('\n'));
}

// --- transactions --------------------------------------------------------------------------

std::unique_lock<std::recursive_timed_mutex> RegistryStore::lockForTransaction() {
    // Beginning, committing and rolling back take no lock themselves. The caller has to hold this
    // one from before the begin until after the end, or another thread's changes would fall into
    // the transaction.
    return acquire([] { return QStringLiteral("не может начать транзакцию"); });
}

// Each successful call adds exactly one level, to be ended by one commit or rollback. "begun"
// records whether an SQL transaction or savepoint stands behind the level, so that ending it runs
// SQL only when there is something to end.
void RegistryStore::beginTransaction(bool reading) {
    const QString action = QStringLiteral("не может начать транзакцию");
    if (transactionLevels_.empty()) {
        transactionBroken_ = false;
        if (reading) {
            // Deferred: the snapshot is taken by the first read and holds no other writer off.
            execute("BEGIN DEFERRED", action);
            transactionLevels_.push_back({true, true});
            return;
        }
        // No SQL is started, yet the level is still recorded so that begin and end stay paired.
        // Its begun flag of false also blocks changes until it ends.
        if (isReadOnly()) {
            transactionLevels_.push_back({false});
            return;
        }
        execute("BEGIN IMMEDIATE", action);
        transactionLevels_.push_back({true});
        return;
    }
    // Inside another scope everything already shows one moment.
    if (reading || !transactionLevels_.back().begun || transactionLevels_.back().reading ||
        transactionBroken_) {
        transactionLevels_.push_back({false, reading || transactionLevels_.back().reading});
        return;
    }
    // Named after the levels open before it: with one level the savepoint is
    // registry_transaction_1, and adding the new level makes the size 2. Commit and rollback
    // therefore subtract 1 to find the same name.
    const QByteArray savepoint =
        "SAVEPOINT registry_transaction_" + QByteArray::number(transactionLevels_.size());
    execute(savepoint.constData(), action);
    transactionLevels_.push_back({true});
}

void RegistryStore::commitTransaction() {
    // SQLite has already undone the work, so the level is removed and the commit reported as
    // failed. The flag stays set while outer levels remain, so their commits fail too; it clears
    // with the last one.
    if (transactionBroken_) {
        transactionLevels_.pop_back();
        transactionBroken_ = !transactionLevels_.empty();
        raiseFileProblem(QStringLiteral("не может завершить транзакцию: её отменила более "
                                        "ранняя ошибка"));
    }
    const QString action = QStringLiteral("не может завершить транзакцию");
    const TransactionLevel level = transactionLevels_.back();
    if (level.begun) {
        try {
            if (transactionLevels_.size() == 1) {
                execute("COMMIT", action);
            } else {
                const QByteArray release = "RELEASE registry_transaction_" +
                                           QByteArray::number(transactionLevels_.size() - 1);
                execute(release.constData(), action);
            }
        } catch (...) {
            // A failed COMMIT can leave the transaction open, so it is rolled back here, which
            // also removes the level. Whether commitTransaction() returns or throws, its level is
            // gone and must not be rolled back again.
            rollbackTransaction();
            throw;
        }
    }
    transactionLevels_.pop_back();
}

void RegistryStore::rollbackTransaction() noexcept {
    const TransactionLevel level = transactionLevels_.back();
    // SQL runs only if this level started some and SQLite has not ended the transaction itself;
    // with autocommit on, there is nothing left to undo. The level is removed in either case,
    // which the loop in the destructor depends on.
    if (level.begun && !transactionBroken_ && sqlite3_get_autocommit(connection_) == 0) {
        if (transactionLevels_.size() == 1) {
            sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
        } else {
            const QByteArray name =
                "registry_transaction_" + QByteArray::number(transactionLevels_.size() - 1);
            const QByteArray rollback = "ROLLBACK TO " + name + "; RELEASE " + name;
            sqlite3_exec(connection_, rollback.constData(), nullptr, nullptr, nullptr);
        }
    }
    transactionLevels_.pop_back();
    if (transactionLevels_.empty()) {
        transactionBroken_ = false;
    }
}

} // namespace quavero::settings
