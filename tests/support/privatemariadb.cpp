/*
 * Drives one private MariaDB server through a shell script with "start" and "stop", giving it a
 * folder of its own. The server's pid is read from db.pid in that folder, and isRunning(), kill()
 * and the destructor all rely on it. After a successful start(), the connection.env the script
 * wrote becomes the endpoint that connect() and execute() go through.
 */
#include "tests/support/privatemariadb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QThread>
#include <csignal>

namespace kelvara::testsupport {

QString sourceFile(const QString &relativePath)
{
    // A non-empty KELVARA_SOURCE_DIR wins over the compiled-in default. "scripts/x.sh" becomes
    // "<source dir>/scripts/x.sh".
    const QByteArray env = qgetenv("KELVARA_SOURCE_DIR");
    return (env.isEmpty() ? QStringLiteral(KELVARA_SOURCE_DIR_DEFAULT) : QString::fromLocal8Bit(env)) + u'/' +
           relativePath;
}

QTemporaryDir serverDirectory(const QString &prefix)
{
    // /dev/shm keeps the server's files in memory, which makes start-up and commits faster; a small one
    // (containers often give 64 MB) is left alone.
    const QStorageInfo shm(QStringLiteral("/dev/shm"));
    // The threshold is 512 MiB, that is 536870912 bytes, as reported free at the time of the call.
    if (shm.isValid() && shm.bytesAvailable() > qint64(512) * 1024 * 1024)
        return QTemporaryDir(QStringLiteral("/dev/shm/%1-XXXXXX").arg(prefix));
    return QTemporaryDir(QDir::tempPath() + QStringLiteral("/%1-XXXXXX").arg(prefix));
}

PrivateMariaDb::PrivateMariaDb()
    : m_dir(serverDirectory(QStringLiteral("kelvara-mariadb"))),
      m_script(sourceFile(QStringLiteral("scripts/private-mariadb.sh")))
{
}

PrivateMariaDb::~PrivateMariaDb()
{
    // Stops the server only when db.pid names a live process.
    if (isRunning())
        stop();
}

bool PrivateMariaDb::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary directory");
        return false;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {m_script, QStringLiteral("start"), m_dir.path()});
    // Waits up to two minutes; the script's merged stdout and stderr become the error text.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        m_error = QStringLiteral("private MariaDB did not start: ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    // Read only after a successful script run, and read again on each start.
    m_endpoint = MariaDbEndpoint::fromConnectionFile(m_dir.filePath(QStringLiteral("connection.env")));
    if (!m_endpoint.isValid()) {
        m_error = QStringLiteral("private MariaDB wrote no connection.env");
        return false;
    }
    return true;
}

void PrivateMariaDb::stop()
{
    QProcess::execute(QStringLiteral("bash"), {m_script, QStringLiteral("stop"), m_dir.path()});
}

qint64 PrivateMariaDb::pid() const
{
    QFile f(m_dir.filePath(QStringLiteral("db.pid")));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Gives 0 when the file is missing or does not hold a number.
    return f.readAll().trimmed().toLongLong();
}

bool PrivateMariaDb::isRunning() const
{
    const qint64 p = pid();
    // Signal 0 sends nothing and only checks that the process exists.
    return p > 0 && ::kill(pid_t(p), 0) == 0;
}

void PrivateMariaDb::kill()
{
    const qint64 p = pid();
    if (p <= 0)
        return;
    ::kill(pid_t(p), SIGKILL);
    // Polls up to 200 times 10 ms, that is about 2 s, for the process to vanish.
    for (int i = 0; i < 200 && ::kill(pid_t(p), 0) == 0; ++i)
        QThread::msleep(10);
    // Removing the pid file makes isRunning() false even if the process had not yet vanished.
    QFile::remove(m_dir.filePath(QStringLiteral("db.pid")));
}

QSqlDatabase PrivateMariaDb::connect(const QString &connectionName) const
{
    return m_endpoint.connect(connectionName);
}

bool PrivateMariaDb::execute(const QString &sql)
{
    return m_endpoint.execute(sql, m_error);
}

bool PrivateMariaDb::clearTables()
{
    // Each statement runs in turn, and a failure stops the rest. The AUTO_INCREMENT reset makes
    // new attendance rows number from 1 again.
    return execute(QStringLiteral(
        "DELETE FROM tbRwKehadiran; DELETE FROM tbPegawai; ALTER TABLE tbRwKehadiran AUTO_INCREMENT = 1; "
        "DROP TABLE IF EXISTS kelvara_posted_punch, kelvara_lock, kelvara_meta"));
}

} // namespace kelvara::testsupport
