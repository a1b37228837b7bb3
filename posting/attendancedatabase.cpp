/*
 * Keeps the program's single named Qt SQL connection in Qt's connection registry and wraps
 * opening, probing and closing it. OpenDatabase stores its parameters before checking them, so
 * reopen can repeat the last attempt, even a failed one. It then reuses the registered connection
 * or registers a QMYSQL one. isOpen, isAlive, close and connection only look the connection up by
 * name and never register it. Only the destructor removes it from the registry.
 */
#include "posting/attendancedatabase.h"

#include <QSqlError>
#include <QSqlQuery>

namespace kelvara::posting {

namespace {
const QString kName = QString::fromLatin1(AttendanceDatabase::kConnectionName);

// Without these a frozen server or a dead link would block the one UI thread forever.
const QString kConnectOptions =
    QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=60");
} // namespace

DatabaseParameters DatabaseParameters::fromEnvironment(const QString &defaultPassword)
{
    // Only an unset variable falls back; a variable that is set but empty gives an empty string.
    const auto env = [](const char *name, const QString &fallback) {
        const QByteArray v = qgetenv(name);
        return v.isNull() ? fallback : QString::fromLocal8Bit(v);
    };
    return {env("KELVARA_DB_HOST", QStringLiteral("127.0.0.1")),
            env("KELVARA_DB_PORT", QStringLiteral("3306")), env("KELVARA_DB_USER", QStringLiteral("kelvara")),
            env("KELVARA_DB_PASSWORD", defaultPassword),
            env("KELVARA_DB_NAME", QStringLiteral("attendance"))};
}

AttendanceDatabase::AttendanceDatabase() = default;

AttendanceDatabase::~AttendanceDatabase()
{
    close();
    if (QSqlDatabase::contains(kName))
        QSqlDatabase::removeDatabase(kName);
}

bool AttendanceDatabase::reopen()
{
    if (!m_parameters) {
        m_lastError = QStringLiteral("Koneksi database belum pernah dibuka");
        return false;
    }
    // The copy keeps the argument from referring into m_parameters, which OpenDatabase assigns
    // again.
    const DatabaseParameters parameters = *m_parameters;
    return OpenDatabase(parameters);
}

bool AttendanceDatabase::OpenDatabase(const DatabaseParameters &p)
{
    m_lastError.clear();
    close();
    // Stored before validation, so reopen after a bad port fails again with the same message.
    m_parameters = p;

    bool portOk = false;
    // " 3306 " trims to 3306 and passes; "abc", "0" or "70000" fail here before any driver work.
    const int port = p.port.trimmed().toInt(&portOk);
    if (!portOk || port < 1 || port > 65535) {
        m_lastError = QStringLiteral("Port database tidak valid: \"%1\"").arg(p.port);
        return false;
    }

    // The connection is registered once and reused on later opens; passing false looks it up
    // without opening it.
    QSqlDatabase db = QSqlDatabase::contains(kName)
                          ? QSqlDatabase::database(kName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), kName);
    // Invalid when the QMYSQL driver cannot be loaded.
    if (!db.isValid()) {
        m_lastError = QStringLiteral("Driver QMYSQL tidak tersedia");
        return false;
    }
    db.setHostName(p.host.trimmed());
    db.setPort(port);
    db.setUserName(p.user);
    db.setPassword(p.password);
    db.setDatabaseName(p.database.trimmed());
    db.setConnectOptions(kConnectOptions);
    if (!db.open()) {
        m_lastError = db.lastError().text();
        return false;
    }
    return true;
}

bool AttendanceDatabase::isOpen() const
{
    return QSqlDatabase::contains(kName) && QSqlDatabase::database(kName, false).isOpen();
}

bool AttendanceDatabase::isAlive()
{
    if (!isOpen())
        return false;
    // A real round trip, so a server that has gone away fails here even though isOpen still says
    // true.
    QSqlQuery ping(QSqlDatabase::database(kName, false));
    if (ping.exec(QStringLiteral("SELECT 1")))
        return true;
    m_lastError = ping.lastError().text();
    return false;
}

void AttendanceDatabase::close()
{
    if (QSqlDatabase::contains(kName))
        QSqlDatabase::database(kName, false).close();
}

QSqlDatabase AttendanceDatabase::connection() const
{
    // An invalid default QSqlDatabase when the name was never registered.
    return QSqlDatabase::contains(kName) ? QSqlDatabase::database(kName, false) : QSqlDatabase();
}

} // namespace kelvara::posting
