/*
 * Turns a connection.env file into an endpoint and gives one-shot helpers for it. Each execute()
 * or select() call opens a named QMYSQL connection through connect(), which first runs the session
 * setup when one is set. The call then closes and removes that connection again, so no connection
 * outlives the call.
 */
#include "tests/support/mariadbendpoint.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kelvara::testsupport {

QHash<QString, QString> MariaDbEndpoint::readConnectionFile(const QString &path)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    // Splits at the first '=', so a value may itself contain '='. Lines without '=', or starting
    // with it, are skipped, and nothing is trimmed: "KELVARA_DB_PORT=3307" maps the key to "3307".
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return values;
}

MariaDbEndpoint MariaDbEndpoint::fromConnectionFile(const QString &path)
{
    const auto values = readConnectionFile(path);
    MariaDbEndpoint e;
    // A missing key gives an empty string, whose toInt() is 0, so isValid() is false.
    e.m_port = values.value(QStringLiteral("KELVARA_DB_PORT")).toInt();
    e.m_user = values.value(QStringLiteral("KELVARA_DB_USER"));
    e.m_password = values.value(QStringLiteral("KELVARA_DB_PASSWORD"));
    e.m_database = values.value(QStringLiteral("KELVARA_DB_NAME"));
    e.m_limitedUser = values.value(QStringLiteral("KELVARA_DB_LIMITED_USER"));
    return e;
}

QSqlDatabase MariaDbEndpoint::connect(const QString &connectionName) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    db.setHostName(host());
    db.setPort(m_port);
    db.setUserName(m_user);
    db.setPassword(m_password);
    db.setDatabaseName(m_database);
    // The setup only runs on an opened connection. If it fails, the connection is closed so the
    // caller sees !isOpen().
    if (db.open() && !m_sessionSetup.isEmpty() && !QSqlQuery(db).exec(m_sessionSetup))
        db.close(); // a connection without its setup would answer other questions than asked
    return db;
}

bool MariaDbEndpoint::execute(const QString &sql, QString &error) const
{
    // One name per server: the nodes of a cluster are asked one after the other from the same thread.
    const QString name = QStringLiteral("kelvara-testsupport-exec-%1").arg(m_port);
    bool ok = true;
    {
        QSqlDatabase db = connect(name);
        if (!db.isOpen()) {
            error = db.lastError().text();
            ok = false;
        }
        // Empty pieces, such as the one after a trailing ';', are skipped. After the first failure
        // every later statement is skipped too, so `error` holds that first failure.
        for (const QString &statement : sql.split(u';')) {
            if (!ok || statement.trimmed().isEmpty())
                continue;
            QSqlQuery q(db);
            if (!q.exec(statement)) {
                error = q.lastError().text() + QStringLiteral(" in: ") + statement.trimmed();
                ok = false;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QStringList MariaDbEndpoint::select(const QString &sql, QString &error) const
{
    const QString name = QStringLiteral("kelvara-testsupport-select-%1").arg(m_port);
    QStringList found;
    {
        QSqlDatabase db = connect(name);
        QSqlQuery q(db);
        // `error` is only written on failure and is left untouched on success. A failed exec
        // leaves q with no rows, so the list comes back empty.
        if (!db.isOpen() || !q.exec(sql))
            error = db.isOpen() ? q.lastError().text() : db.lastError().text();
        while (q.next()) {
            QStringList values;
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i)
                values << (r.isNull(i) ? QStringLiteral("NULL") : r.value(i).toString());
            found << values.join(u' ');
        }
    }
    QSqlDatabase::removeDatabase(name);
    return found;
}

} // namespace kelvara::testsupport
