#include "bench/benchhost.h"

#include <QCoreApplication>
#include <QSqlDatabase>

namespace kelvara::bench {

void BenchHost::setMessage(const QString &text)
{
    ++m_messages;
    m_lastMessage = text;
}

void BenchHost::reconnectDatabase()
{
    // As the main window does: open the connection again; a pull that needs this shows it in the report.
    ++m_reconnects;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        db.open();
}

void BenchHost::processEvents()
{
    // Without windows there is little to process, but the call is part of what a pull costs.
    QCoreApplication::processEvents();
}

void BenchHost::reset()
{
    m_messages = 0;
    m_lastMessage.clear();
    m_lastError.clear();
    m_fingerStatus.clear();
    m_reconnects = 0;
}

} // namespace kelvara::bench
