#include "privatemariadb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QThread>
#include <csignal>

namespace kelvara::testsupport {

namespace {
QString sourceDir()
{
    const QByteArray env = qgetenv("KELVARA_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(KELVARA_SOURCE_DIR_DEFAULT) : QString::fromLocal8Bit(env);
}

QTemporaryDir makeDir()
{
    // /dev/shm keeps the server's files in memory, which makes start-up and commits faster; a small one
    // (containers often give 64 MB) is left alone.
    const QStorageInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isValid() && shm.bytesAvailable() > qint64(512) * 1024 * 1024)
        return QTemporaryDir(QStringLiteral("/dev/shm/kelvara-mariadb-XXXXXX"));
    return QTemporaryDir();
}
} // namespace

PrivateMariaDb::PrivateMariaDb() : m_dir(makeDir()), m_script(sourceDir() + "/scripts/private-mariadb.sh") {}

PrivateMariaDb::~PrivateMariaDb()
{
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
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        m_error = QStringLiteral("private MariaDB did not start: ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    const auto values = readConnectionFile(m_dir.filePath(QStringLiteral("connection.env")));
    if (values.isEmpty()) {
        m_error = QStringLiteral("private MariaDB wrote no connection.env");
        return false;
    }
    m_port = values.value(QStringLiteral("KELVARA_DB_PORT")).toInt();
    m_user = values.value(QStringLiteral("KELVARA_DB_USER"));
    m_password = values.value(QStringLiteral("KELVARA_DB_PASSWORD"));
    m_database = values.value(QStringLiteral("KELVARA_DB_NAME"));
    m_limitedUser = values.value(QStringLiteral("KELVARA_DB_LIMITED_USER"));
    return m_port > 0;
}

QHash<QString, QString> PrivateMariaDb::readConnectionFile(const QString &path)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return values;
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
    return f.readAll().trimmed().toLongLong();
}

bool PrivateMariaDb::isRunning() const
{
    const qint64 p = pid();
    return p > 0 && ::kill(pid_t(p), 0) == 0;
}

void PrivateMariaDb::kill()
{
    const qint64 p = pid();
    if (p <= 0)
        return;
    ::kill(pid_t(p), SIGKILL);
    for (int i = 0; i < 200 && ::kill(pid_t(p), 0) == 0; ++i)
        QThread::msleep(10);
    QFile::remove(m_dir.filePath(QStringLiteral("db.pid")));
}

QSqlDatabase PrivateMariaDb::connect(const QString &connectionName) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    db.setHostName(host());
    db.setPort(m_port);
    db.setUserName(m_user);
    db.setPassword(m_password);
    db.setDatabaseName(m_database);
    db.open();
    return db;
}

bool PrivateMariaDb::execute(const QString &sql)
{
    const QString name = QStringLiteral("kelvara-testsupport-exec");
    bool ok = true;
    {
        QSqlDatabase db = connect(name);
        if (!db.isOpen()) {
            m_error = db.lastError().text();
            ok = false;
        }
        for (const QString &statement : sql.split(u';')) {
            if (!ok || statement.trimmed().isEmpty())
                continue;
            QSqlQuery q(db);
            if (!q.exec(statement)) {
                m_error = q.lastError().text() + QStringLiteral(" in: ") + statement.trimmed();
                ok = false;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool PrivateMariaDb::clearTables()
{
    return execute(QStringLiteral(
        "DELETE FROM tbRwKehadiran; DELETE FROM tbPegawai; ALTER TABLE tbRwKehadiran AUTO_INCREMENT = 1; "
        "DROP TABLE IF EXISTS kelvara_posted_punch, kelvara_lock, kelvara_meta"));
}

} // namespace kelvara::testsupport
