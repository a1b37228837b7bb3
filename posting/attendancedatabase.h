#pragma once

// The program's one connection to the central attendance database. Every part of the program that
// talks to the database uses this connection; none opens a second one.

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace kelvara::posting {

struct DatabaseParameters
{
    QString host;
    QString port;
    QString user;
    QString password;
    QString database;

    // The program's defaults (a local server), each overridden by KELVARA_DB_HOST, KELVARA_DB_PORT,
    // KELVARA_DB_USER, KELVARA_DB_PASSWORD or KELVARA_DB_NAME when set; the password falls back to
    // `defaultPassword`.
    static DatabaseParameters fromEnvironment(const QString &defaultPassword = {});
};

class AttendanceDatabase
{
public:
    static constexpr const char *kConnectionName = "gConn";

    AttendanceDatabase();
    ~AttendanceDatabase();
    AttendanceDatabase(const AttendanceDatabase &) = delete;
    AttendanceDatabase &operator=(const AttendanceDatabase &) = delete;

    // Closes the connection when open, then opens it with the parameters. A port that is not a number
    // from 1 to 65535 is a failed open. The reason of a failure is kept in lastError().
    bool OpenDatabase(const DatabaseParameters &parameters);
    // Closes and opens the connection again with the parameters it was last opened with (the pull,
    // after it found the connection lost). False when it was never opened or does not open.
    bool reopen();
    bool isOpen() const;
    // Open and answering: a server that died keeps the connection "open" until a statement fails, so
    // this asks it. On false, lastError() says why.
    bool isAlive();
    void close();
    QSqlDatabase connection() const;
    QString lastError() const { return m_lastError; }

private:
    QString m_lastError;
    std::optional<DatabaseParameters> m_parameters;
};

} // namespace kelvara::posting
