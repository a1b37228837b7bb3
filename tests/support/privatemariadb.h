#pragma once

// A private MariaDB server for one test executable: own data directory in a temporary folder, own port on
// 127.0.0.1, a user with a password, the attendance schema loaded. Never touches a system server.
// Tests can kill it (as a crash would) and start it again on the same data and port.

#include "tests/support/mariadbendpoint.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace kelvara::testsupport {

// A file of the source tree (KELVARA_SOURCE_DIR, else the tree this was built from), e.g. "scripts/x.sh".
QString sourceFile(const QString &relativePath);
// A new temporary folder for servers' files, in /dev/shm when it has room; `prefix` names it.
QTemporaryDir serverDirectory(const QString &prefix);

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

    QString host() const { return m_endpoint.host(); }
    int port() const { return m_endpoint.port(); }
    QString user() const { return m_endpoint.user(); }
    QString password() const { return m_endpoint.password(); }
    QString database() const { return m_endpoint.database(); }
    // An account (same password) with only SELECT, INSERT and UPDATE on the two attendance tables.
    QString limitedUser() const { return m_endpoint.limitedUser(); }
    const MariaDbEndpoint &endpoint() const { return m_endpoint; }

    // A new QMYSQL connection with the given name, opened (check isOpen()).
    QSqlDatabase connect(const QString &connectionName) const;
    // Runs SQL statements separated by ";" on a connection of its own; false and error() on failure.
    bool execute(const QString &sql);
    // Empties both attendance tables and drops the program's own (its record of posted punches).
    bool clearTables();

    // The KEY=value lines of the connection.env a started server leaves in its folder (also the ctest
    // fixture's); empty when the file cannot be read.
    static QHash<QString, QString> readConnectionFile(const QString &path)
    {
        return MariaDbEndpoint::readConnectionFile(path);
    }

private:
    qint64 pid() const;

    QTemporaryDir m_dir;
    QString m_script;
    MariaDbEndpoint m_endpoint;
    QString m_error;
};

} // namespace kelvara::testsupport
