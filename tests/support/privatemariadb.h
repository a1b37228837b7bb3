#pragma once

// A private MariaDB server for one test executable: own data directory in a temporary folder, own port on
// 127.0.0.1, a user with a password, the attendance schema loaded. Never touches a system server.
// Tests can kill it (as a crash would) and start it again on the same data and port.

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace kelvara::testsupport {

class PrivateMariaDb
{
public:
    PrivateMariaDb();
    ~PrivateMariaDb();

    bool start(); // first start creates the data directory and loads the schema
    void stop();  // orderly shutdown
    void kill();  // SIGKILL, like a crashed server; start() brings it back
    bool isRunning() const;
    QString error() const { return m_error; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    QString database() const { return m_database; }
    // An account (same password) with only SELECT, INSERT and UPDATE on the two attendance tables.
    QString limitedUser() const { return m_limitedUser; }

    // A new QMYSQL connection with the given name, opened (check isOpen()).
    QSqlDatabase connect(const QString &connectionName) const;
    // Runs SQL statements separated by ";" on a connection of its own; false and error() on failure.
    bool execute(const QString &sql);
    // Empties both attendance tables and drops the program's own (its record of posted punches).
    bool clearTables();

    // The KEY=value lines of the connection.env a started server leaves in its folder (also the ctest
    // fixture's); empty when the file cannot be read.
    static QHash<QString, QString> readConnectionFile(const QString &path);

private:
    qint64 pid() const;

    QTemporaryDir m_dir;
    QString m_script;
    int m_port = 0;
    QString m_user, m_password, m_database, m_limitedUser;
    QString m_error;
};

} // namespace kelvara::testsupport
