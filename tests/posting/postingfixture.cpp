/*
 * Test fixture that drives a MySQL server through one named Qt SQL connection. TestDatabase starts
 * the server, opens the connection with timeouts, and offers helpers to seed employees with weekly
 * schedules, insert attendance rows, read them back per enrolment and count statements sent.
 * RecordingHost counts reconnect requests and keeps messages and errors that a test can inspect
 * and reset. Call start() before any other helper; failures show up as a false, 0, -1 or empty
 * return.
 */
#include "tests/posting/postingfixture.h"

#include <QSqlError>
#include <QSqlQuery>

namespace kelvara::posting::test {

void RecordingHost::reconnectDatabase()
{
    ++reconnects;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // Recorded before reopening so a test can tell whether the reconnect found the connection
    // already closed.
    connectionOpenBeforeReconnect = db.isOpen();
    if (!db.isOpen())
        db.open();
}

void RecordingHost::reset()
{
    messages.clear();
    lastErrors.clear();
    reconnects = 0;
    connectionOpenBeforeReconnect = false;
}

TestDatabase::TestDatabase() = default;

TestDatabase::~TestDatabase()
{
    {
        QSqlDatabase db = QSqlDatabase::database(QLatin1String(kConnection), false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(kConnection));
}

bool TestDatabase::start()
{
    if (!m_server.start()) {
        m_error = m_server.error();
        return false;
    }
    {
        // The server registers the connection under kConnection; it is closed at once so open()
        // can set the timeout options, which only take effect on the next open.
        QSqlDatabase db = m_server.connect(QLatin1String(kConnection));
        db.close();
    }
    return open();
}

QSqlDatabase TestDatabase::connection() const
{
    return QSqlDatabase::database(QLatin1String(kConnection), false);
}

bool TestDatabase::open()
{
    QSqlDatabase db = connection();
    db.setConnectOptions(
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=20;MYSQL_OPT_WRITE_TIMEOUT=20"));
    // A connection that is already open is left as it is, so calling open() again neither
    // reconnects nor applies the options.
    if (!db.isOpen() && !db.open()) {
        m_error = db.lastError().text();
        return false;
    }
    return true;
}

bool TestDatabase::exec(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(connection());
    q.prepare(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        // Appending the SQL text lets a failure name the statement that caused it.
        m_error = q.lastError().text() + QStringLiteral(" in: ") + sql;
        return false;
    }
    return true;
}

bool TestDatabase::clear()
{
    // Attendance rows go first, and && stops at the first failure, so tbPegawai is left untouched
    // if that delete fails.
    return exec(QStringLiteral("DELETE FROM tbRwKehadiran")) && exec(QStringLiteral("DELETE FROM tbPegawai"));
}

bool TestDatabase::addEmployee(const Employee &e)
{
    QString sql =
        QStringLiteral("INSERT INTO tbPegawai (idtbPegawai, idelektronik, skpd, shift, kedudukanHukum");
    QVariantList binds{e.key, e.enrolment, e.unit, e.shift, e.status};
    // Each of the seven days gets an m and a k column with the same times, and empty strings
    // become NULL. The five fixed columns plus 14 give 19 binds, so 18 ",?" follow the first "?".
    for (int day = 1; day <= 7; ++day) {
        sql += QStringLiteral(", m%1, k%1").arg(day);
        binds << (e.arrival.isEmpty() ? QVariant() : QVariant(e.arrival))
              << (e.departure.isEmpty() ? QVariant() : QVariant(e.departure));
    }
    sql += QStringLiteral(") VALUES (?") + QStringLiteral(",?").repeated(binds.size() - 1) + u')';
    return exec(sql, binds);
}

bool TestDatabase::setSchedule(const QString &key, int weekday, const QString &arrival,
                               const QString &departure)
{
    return exec(QStringLiteral("UPDATE tbPegawai SET m%1 = ?, k%1 = ? WHERE idtbPegawai = ?").arg(weekday),
                {arrival.isEmpty() ? QVariant() : QVariant(arrival),
                 departure.isEmpty() ? QVariant() : QVariant(departure), key});
}

qint64 TestDatabase::addRow(const QVariantMap &columns)
{
    // keys() and values() of a QVariantMap both follow sorted key order, so the column names and
    // the bound values line up.
    const QStringList names = columns.keys();
    if (!exec(QStringLiteral("INSERT INTO tbRwKehadiran (%1) VALUES (?%2)")
                  .arg(names.join(u','), QStringLiteral(",?").repeated(names.size() - 1)),
              columns.values()))
        return 0;
    QSqlQuery q(connection());
    // LAST_INSERT_ID is kept per connection, so it returns the id generated by the insert just
    // made here.
    if (!q.exec(QStringLiteral("SELECT LAST_INSERT_ID()")) || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

QList<QSqlRecord> TestDatabase::rows(const QString &enrolment)
{
    QList<QSqlRecord> found;
    QSqlQuery q(connection());
    q.prepare(QStringLiteral("SELECT * FROM tbRwKehadiran WHERE id_contact = ? ORDER BY id"));
    q.addBindValue(enrolment);
    // The error is kept, but an empty list is still returned.
    if (!q.exec())
        m_error = q.lastError().text();
    while (q.next())
        found << q.record();
    return found;
}

QSqlRecord TestDatabase::row(const QString &enrolment, QDate day)
{
    for (const QSqlRecord &r : rows(enrolment)) {
        // The first row in id order whose tgl matches wins; an empty record means there is no
        // match.
        if (r.value(QStringLiteral("tgl")).toDate() == day)
            return r;
    }
    return {};
}

int TestDatabase::rowCount()
{
    QSqlQuery q(connection());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM tbRwKehadiran")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

QDate TestDatabase::serverToday()
{
    QSqlQuery q(connection());
    // This is the server's date, which can differ from the client's date.
    if (!q.exec(QStringLiteral("SELECT CURDATE()")) || !q.next())
        return {};
    return q.value(0).toDate();
}

qint64 TestDatabase::statementsSent()
{
    // Questions counts executed statements; a prepare that is never executed shows only in its own counter.
    QSqlQuery q(connection());
    if (!q.exec(
            QStringLiteral("SHOW SESSION STATUS WHERE Variable_name IN ('Questions', 'Com_stmt_prepare')")))
        return -1;
    // The Value column of both counters is summed; for example, 10 Questions and 3
    // Com_stmt_prepare give 13.
    qint64 sent = 0;
    while (q.next())
        sent += q.value(1).toLongLong();
    return sent;
}

} // namespace kelvara::posting::test
