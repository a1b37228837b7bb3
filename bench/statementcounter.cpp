/*
 * Reads the server's statement and scan counters on the connection named at construction.
 * calibrate takes two back-to-back readings and keeps their difference as the cost of one reading.
 * between subtracts the earlier reading and that cost from the later one. Without calibrate, the
 * cost is zero and nothing is taken off.
 */
#include "bench/statementcounter.h"

#include <QSqlError>
#include <QSqlQuery>

namespace kelvara::bench {

StatementCounts StatementCounts::operator-(const StatementCounts &o) const
{
    return {select - o.select, insert - o.insert, update - o.update,
            remove - o.remove, prepare - o.prepare, execute - o.execute, scannedRows - o.scannedRows};
}

bool StatementCounter::read(StatementCounts &counts)
{
    // Counters absent from the result stay 0.
    counts = {};
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    if (!q.exec(QStringLiteral("SHOW GLOBAL STATUS LIKE 'Com_%'"))) {
        m_error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        // Lowercased, so the case of the server's variable names does not matter.
        const QString name = q.value(0).toString().toLower();
        const qint64 value = q.value(1).toLongLong();
        if (name == QLatin1String("com_select"))
            counts.select = value;
        else if (name == QLatin1String("com_insert"))
            counts.insert = value;
        else if (name == QLatin1String("com_update"))
            counts.update = value;
        else if (name == QLatin1String("com_delete"))
            counts.remove = value;
        else if (name == QLatin1String("com_stmt_prepare"))
            counts.prepare = value;
        else if (name == QLatin1String("com_stmt_execute"))
            counts.execute = value;
    }
    // A search that cannot use an index shows here, as rows read one after another.
    if (!q.exec(QStringLiteral("SHOW GLOBAL STATUS LIKE 'Handler_read_rnd_next'")) || !q.next()) {
        m_error = q.lastError().text();
        return false;
    }
    // Column 0 holds the name and column 1 the value.
    counts.scannedRows = q.value(1).toLongLong();
    return true;
}

bool StatementCounter::calibrate()
{
    // Two readings with nothing between them differ by exactly what one reading adds.
    StatementCounts first, second;
    // On failure the previous reading cost is kept.
    if (!read(first) || !read(second))
        return false;
    m_readingCost = second - first;
    return true;
}

StatementCounts StatementCounter::between(const StatementCounts &before, const StatementCounts &after) const
{
    // Example: select 100 before, 130 after and a cost of 2 gives 28.
    return after - before - m_readingCost;
}

} // namespace kelvara::bench
