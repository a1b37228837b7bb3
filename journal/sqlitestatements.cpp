/*
 * Keeps prepared SQLite statements, keyed by their SQL text, on the raw handle of a QtSql
 * connection, and lends them out through Statement one use at a time. attach() must come before
 * any Statement, and release() must come before the connection closes. A Statement borrows a free
 * cached entry, marks it in use and gives it back reset and unbound; a nested use of the same text
 * gets a private statement that is finalized instead.
 */
#include "journal/sqlitestatements.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace kelvara::journal {

SqliteStatements::SqliteStatements() = default;

SqliteStatements::~SqliteStatements()
{
    release();
}

QString SqliteStatements::attach(const QSqlDatabase &db)
{
    // Attaching again drops statements prepared on any earlier handle, since they cannot run on a
    // new one.
    release();
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The QSQLITE driver's handle is a QVariant holding a sqlite3 pointer; no driver, or any other
    // type name, is refused.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return QStringLiteral("the SQLite driver does not give its connection");
    m_db = *static_cast<sqlite3 *const *>(handle.constData());
    if (!m_db)
        return QStringLiteral("the SQLite connection is not open");
    return {};
}

void SqliteStatements::release()
{
    for (auto &[sql, prepared] : m_prepared)
        sqlite3_finalize(prepared.statement);
    m_prepared.clear();
    m_db = nullptr;
}

Statement::Statement(SqliteStatements &statements, QByteArrayView sql) : m_statements(statements)
{
    if (!statements.m_db) {
        m_error = QStringLiteral("the journal is not open");
        return;
    }
    const std::string key(sql.data(), size_t(sql.size()));
    if (auto found = statements.m_prepared.find(key); found != statements.m_prepared.end()) {
        // An entry still in use, such as by an outer walk that is still stepping it, is passed
        // over so that this inner use prepares its own copy.
        if (!found->second.inUse) {
            m_cached = &found->second;
            m_cached->inUse = true;
            m_statement = m_cached->statement;
            return;
        }
    }
    sqlite3_stmt *statement = nullptr;
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused for a long
    // time.
    const int code = sqlite3_prepare_v3(statements.m_db, sql.data(), int(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (code != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(statements.m_db));
        sqlite3_finalize(statement);
        return;
    }
    m_statement = statement;
    // try_emplace adds nothing when this text already has an entry (the busy one passed over
    // above); m_cached then stays null, and the destructor finalizes this private copy.
    const auto [entry, added] =
        statements.m_prepared.try_emplace(key, SqliteStatements::Prepared{statement, true});
    if (added)
        m_cached = &entry->second;
}

Statement::~Statement()
{
    if (!m_statement)
        return;
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    if (m_cached)
        m_cached->inUse = false;
    else
        sqlite3_finalize(m_statement); // the inner use of a statement already in use
}

void Statement::bind(int index, const QString &text)
{
    // A null QString binds NULL, while an empty non-null one binds empty text; SQLITE_STATIC means
    // the UTF-16 buffer is not copied.
    if (text.isNull())
        sqlite3_bind_null(m_statement, index);
    else
        sqlite3_bind_text16(m_statement, index, text.utf16(), int(text.size() * sizeof(char16_t)),
                            SQLITE_STATIC);
}

void Statement::bind(int index, QByteArrayView utf8)
{
    sqlite3_bind_text(m_statement, index, utf8.data(), int(utf8.size()), SQLITE_STATIC);
}

void Statement::bind(int index, int value)
{
    sqlite3_bind_int(m_statement, index, value);
}

bool Statement::fail(int code)
{
    // With statements prepared by _v2/_v3 the step returns the specific code and the message is current.
    m_error = QString::fromUtf8(sqlite3_errmsg(m_statements.m_db));
    if (m_error.isEmpty())
        m_error = QString::fromUtf8(sqlite3_errstr(code));
    sqlite3_reset(m_statement);
    return false;
}

bool Statement::run()
{
    int code = SQLITE_ROW;
    while (code == SQLITE_ROW)
        code = sqlite3_step(m_statement);
    if (code != SQLITE_DONE)
        return fail(code);
    sqlite3_reset(m_statement);
    return true;
}

bool Statement::next()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code != SQLITE_DONE)
        return fail(code);
    sqlite3_reset(m_statement);
    return false;
}

void Statement::reset()
{
    sqlite3_reset(m_statement);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

int Statement::integer(int column) const
{
    return sqlite3_column_int(m_statement, column);
}

QByteArrayView Statement::text(int column) const
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return {bytes, sqlite3_column_bytes(m_statement, column)};
}

QString Statement::string(int column) const
{
    if (isNull(column))
        return {};
    return QString::fromUtf8(text(column));
}

} // namespace kelvara::journal
