#include "bench/benchhost.h"

#include <QSqlDatabase>

namespace kelvara::bench {

void BenchHost::message(const QString &text)
{
    ++m_messages;
    m_lastMessage = text;
}

void BenchHost::reconnectDatabase()
{
    // As the program does: open the connection again; a run that needs this shows it in the report.
    ++m_reconnects;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        db.open();
}

void BenchHost::reset()
{
    m_messages = 0;
    m_lastMessage.clear();
    m_lastError.clear();
    m_reconnects = 0;
}

} // namespace kelvara::bench
