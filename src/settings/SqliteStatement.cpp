/*
 * Wraps one SQLite statement from preparing to finalizing. A use binds its values, calls step(),
 * reads columns while a row is current, and ends with reset().
 */
#include "settings/SqliteStatement.h"

#include <sqlite3.h>

namespace quavero::settings {

SqliteStatement::SqliteStatement(sqlite3* connection, const char* sql) {
    // The -1 makes SQLite read the SQL up to its zero byte. If preparing fails, statement_ is
    // null.
    prepareResult_ =
        sqlite3_prepare_v3(connection, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
}

SqliteStatement::~SqliteStatement() {
    // Finalizing a null statement does nothing, so a failed prepare needs no special case.
    sqlite3_finalize(statement_);
}

void SqliteStatement::rememberBindResult(int result) {
    // Keeps the first failure; a later bind that succeeds must not hide it.
    if (bindResult_ == SQLITE_OK) {
        bindResult_ = result;
    }
}

void SqliteStatement::bind(int index, std::int64_t number) {
    rememberBindResult(sqlite3_bind_int64(statement_, index, number));
}

void SqliteStatement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone when this
    // method returns.
    rememberBindResult(sqlite3_bind_text64(statement_, index, utf8.constData(),
                                           static_cast<sqlite3_uint64>(utf8.size()),
                                           SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SqliteStatement::bindBlob(int index, const QByteArray& bytes) {
    // A null pointer would store NULL instead of an empty blob.
    if (bytes.isEmpty()) {
        rememberBindResult(sqlite3_bind_zeroblob(statement_, index, 0));
        return;
    }
    rememberBindResult(sqlite3_bind_blob64(statement_, index, bytes.constData(),
                                           static_cast<sqlite3_uint64>(bytes.size()),
                                           SQLITE_TRANSIENT));
}

int SqliteStatement::step() {
    if (bindResult_ != SQLITE_OK) {
        return bindResult_;
    }
    return sqlite3_step(statement_);
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    // sqlite3_reset keeps the bindings, so without this call a parameter left unbound next time
    // would reuse the old value.
    sqlite3_clear_bindings(statement_);
    bindResult_ = SQLITE_OK;
}

bool SqliteStatement::isNullColumn(int index) const {
    return sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

std::int64_t SqliteStatement::int64Column(int index) const {
    return sqlite3_column_int64(statement_, index);
}

QString SqliteStatement::textColumn(int index) const {
    // The text is fetched before its length, since fetching may convert the column and change the
    // byte count.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement_, index));
}

QByteArray SqliteStatement::blobColumn(int index) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, index));
    const int size = sqlite3_column_bytes(statement_, index);
    return size > 0 ? QByteArray(bytes, size) : QByteArray();
}

} // namespace quavero::settings
