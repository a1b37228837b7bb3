/*
 * Wraps one write transaction on a QtSql connection. begin() marks it active only when BEGIN
 * IMMEDIATE succeeds, commit() clears that mark only when COMMIT succeeds, and the destructor
 * rolls back whatever is still active.
 */
#include "journal/sqltransaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace kelvara::journal {

SqlTransaction::SqlTransaction(const QSqlDatabase &db) : m_db(db) {}

SqlTransaction::~SqlTransaction()
{
    if (m_active)
        run(QStringLiteral("ROLLBACK"));
}

QString SqlTransaction::begin()
{
    const QString error = run(QStringLiteral("BEGIN IMMEDIATE"));
    m_active = error.isEmpty();
    return error;
}

QString SqlTransaction::commit()
{
    const QString error = run(QStringLiteral("COMMIT"));
    if (error.isEmpty())
        m_active = false;
    return error;
}

QString SqlTransaction::run(const QString &statement)
{
    QSqlQuery query(m_db);
    if (query.exec(statement))
        return {};
    return query.lastError().text();
}

} // namespace kelvara::journal
