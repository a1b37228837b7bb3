#pragma once

// How a test reaches one private server (a PrivateMariaDb, or a node of a GaleraCluster): the account its
// connection.env names, and small helpers that open a connection of their own for each call.

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kelvara::testsupport {

class MariaDbEndpoint
{
public:
    // From the KEY=value lines of a connection.env; not valid when the file cannot be read.
    static MariaDbEndpoint fromConnectionFile(const QString &path);
    static QHash<QString, QString> readConnectionFile(const QString &path);

    bool isValid() const { return m_port > 0; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    QString database() const { return m_database; }
    QString limitedUser() const { return m_limitedUser; }

    // A statement every connection opened here runs first (a session variable, say).
    void setSessionSetup(const QString &sql) { m_sessionSetup = sql; }

    // A new QMYSQL connection with the given name, opened (check isOpen()).
    QSqlDatabase connect(const QString &connectionName) const;
    // Runs SQL statements separated by ";"; false and `error` on the first failure.
    bool execute(const QString &sql, QString &error) const;
    // A query's rows, each as its values joined by spaces (NULL for a null); empty and `error` on failure.
    QStringList select(const QString &sql, QString &error) const;

private:
    int m_port = 0;
    QString m_user, m_password, m_database, m_limitedUser;
    QString m_sessionSetup;
};

} // namespace kelvara::testsupport
