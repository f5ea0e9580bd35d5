#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace quavero::settings {

// One prepared statement of a connection, reused for every call. The store checks the result
// codes itself, so this class never raises: a failed bind is remembered and step() reports it.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* connection, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // SQLITE_OK when the statement could be prepared.
    int prepareResult() const { return prepareResult_; }

    void bind(int index, std::int64_t number);
    void bind(int index, const QString& text);
    void bindBlob(int index, const QByteArray& bytes);

    // SQLITE_ROW, SQLITE_DONE or the error.
    int step();
    // Makes the statement ready for the next call and drops its bindings.
    void reset();

    bool isNullColumn(int index) const;
    std::int64_t int64Column(int index) const;
    QString textColumn(int index) const;
    QByteArray blobColumn(int index) const;

private:
    void rememberBindResult(int result);

    sqlite3_stmt* statement_ = nullptr;
    int prepareResult_ = 0;
    int bindResult_ = 0;
};

// Resets a statement when the scope that used it ends, however it ends.
class SqliteStatementUse {
public:
    explicit SqliteStatementUse(SqliteStatement& statement) : statement_(statement) {}
    ~SqliteStatementUse() { statement_.reset(); }
    SqliteStatementUse(const SqliteStatementUse&) = delete;
    SqliteStatementUse& operator=(const SqliteStatementUse&) = delete;

private:
    SqliteStatement& statement_;
};

} // namespace quavero::settings
