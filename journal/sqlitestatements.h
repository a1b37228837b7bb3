#pragma once

#include <QByteArrayView>
#include <QString>

#include <string>
#include <unordered_map>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;

namespace kelvara::journal {

// The journal's per-record statements through SQLite's own interface, on the very connection QtSql
// opened (so its transactions, busy timeout and pragmas hold for them too). QtSql looks up every bound
// value by walking the statement's parameter list, wraps it in a QVariant and prepares a statement again
// on each prepare(): for a pull of tens of thousands of punches that cost several times the writes
// themselves. Here each statement text is prepared once for the life of the connection and then reset,
// rebound and stepped per record.
class SqliteStatements
{
public:
    SqliteStatements();
    ~SqliteStatements();
    SqliteStatements(const SqliteStatements &) = delete;
    SqliteStatements &operator=(const SqliteStatements &) = delete;

    // Takes the handle of an open QSQLITE connection. Empty on success, else why it cannot be used.
    QString attach(const QSqlDatabase &db);
    // Finalizes every prepared statement and forgets the handle. Must come before the connection closes:
    // SQLite refuses to close a connection with statements left, and QtSql would leave the file open.
    void release();
    bool isAttached() const { return m_db != nullptr; }

private:
    friend class Statement;
    struct Prepared
    {
        sqlite3_stmt *statement = nullptr;
        bool inUse = false;
    };

    sqlite3 *m_db = nullptr;
    // Node-based: a Statement keeps a pointer to its entry while others are added.
    std::unordered_map<std::string, Prepared> m_prepared;
};

// One use of a prepared statement. Going out of scope resets it and clears its values, so it holds no
// read snapshot (which would keep the write-ahead log from being checkpointed) and no pointer into text
// that is gone. A statement still in use by an outer caller (a walk whose callback asks the journal
// again) is prepared afresh for the inner one.
class Statement
{
public:
    Statement(SqliteStatements &statements, QByteArrayView sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // False when the statement could not be prepared; error() says why.
    bool isPrepared() const { return m_statement != nullptr; }
    // SQLite's own message of the last failure; empty while nothing failed.
    const QString &error() const { return m_error; }

    // The values are not copied: each must stay alive until the statement is stepped (run(), next()) for
    // the last time with it. A null QString binds NULL, as QtSql did.
    void bind(int index, const QString &text);
    void bind(int index, QByteArrayView utf8);
    void bind(int index, int value);

    // Runs a statement that returns no rows and makes it ready for the next values. False on failure.
    bool run();
    // The next row of a query: false at the end, or on failure (then error() is not empty).
    bool next();
    // Ends a query before its last row, ready for the next values.
    void reset();

    bool isNull(int column) const;
    int integer(int column) const;
    // The column's UTF-8 bytes, valid until the next step or reset.
    QByteArrayView text(int column) const;
    QString string(int column) const; // a null QString for NULL

private:
    bool fail(int code);

    SqliteStatements &m_statements;
    SqliteStatements::Prepared *m_cached = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    QString m_error;
};

} // namespace kelvara::journal
