/*
 * Takes and gives back the server's named lock (GET_LOCK/RELEASE_LOCK) through a PostingConnection
 * on the named connection. acquire runs one waitFor. Only a Failed outcome marked as a lost
 * connection, with a host given, leads to closing the connection, asking the host to reconnect
 * and, if it is open again, one more full wait. waitFor records the reason in m_failure and sets
 * m_held. release clears m_held, and the destructor calls release, so the lock is given back when
 * the object goes out of scope.
 */
#include "posting/attendancelock.h"

#include <QCryptographicHash>
#include <QSqlDatabase>

namespace kelvara::posting {

namespace {
constexpr qsizetype kServerNameLimit = 64;
const QString kPrefix = QStringLiteral("kelvara.tbRwKehadiran.");
} // namespace

AttendanceTableLock::AttendanceTableLock(QString connectionName)
    : m_db(connectionName), m_connectionName(std::move(connectionName))
{
}

AttendanceTableLock::~AttendanceTableLock()
{
    release();
}

QString AttendanceTableLock::lockName(const QString &databaseName)
{
    // The prefix is 22 characters, so database names up to 42 characters are used as they are.
    // Longer ones become their 32-character MD5 hex, giving 54.
    const QString name = kPrefix + databaseName;
    if (name.size() <= kServerNameLimit)
        return name;
    return kPrefix + QString::fromLatin1(
                         QCryptographicHash::hash(databaseName.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString AttendanceTableLock::name() const
{
    // Worked out on each call from the database the connection is open on at that moment.
    return lockName(QSqlDatabase::database(m_connectionName, false).databaseName());
}

LockOutcome AttendanceTableLock::acquire(int timeoutSeconds, const std::function<void()> &between,
                                         PostingHost *reconnectVia)
{
    const LockOutcome outcome = waitFor(timeoutSeconds, between);
    // Timeouts, successes and failures with the connection still up are returned as they are.
    if (outcome != LockOutcome::Failed || !m_failure.lostConnection || !reconnectVia)
        return outcome;
    m_db.close();
    reconnectVia->reconnectDatabase();
    // Reconnect did not reopen it: the first Failed outcome and its failure stand.
    if (!m_db.isOpen())
        return outcome;
    return waitFor(timeoutSeconds, between);
}

LockOutcome AttendanceTableLock::waitFor(int timeoutSeconds, const std::function<void()> &between)
{
    m_failure = {};
    const QString lock = name();
    // Asked at once, then once a second: the server cannot be asked to stop waiting early, and the
    // caller gets to run its events in between.
    for (int second = 0;; ++second) {
        // The first ask does not wait; each later one waits up to a second. With a timeout of 60
        // that is up to 61 asks, and TimedOut after the one at second 60. A timeout of 0 makes a
        // single try.
        const int wait = second == 0 ? 0 : 1;
        SqlStatement get(QStringLiteral("SELECT GET_LOCK("));
        get.quoted(lock).trusted(QStringLiteral(", ")).inlineNumber(wait).trusted(QStringLiteral(")"));
        const SqlOutcome got = m_db.run(get);
        if (!got.ok()) {
            m_failure = *got.failure;
            return LockOutcome::Failed;
        }
        const QVariant value = got.hasRows() ? got.rows.first().value(0) : QVariant();
        // GET_LOCK answers NULL when the server hits an error, as opposed to 0 when the wait ran
        // out.
        if (value.isNull()) {
            m_failure = {QStringLiteral("GET_LOCK gave no answer"), QStringLiteral("0"), false};
            return LockOutcome::Failed;
        }
        if (value.toInt() == 1) {
            m_held = true;
            return LockOutcome::Held;
        }
        if (second >= timeoutSeconds)
            return LockOutcome::TimedOut;
        if (between)
            between();
    }
}

void AttendanceTableLock::release()
{
    if (!m_held)
        return;
    // Cleared before the statement runs, so a failing RELEASE_LOCK is not sent a second time by
    // the destructor.
    m_held = false;
    SqlStatement release(QStringLiteral("SELECT RELEASE_LOCK("));
    release.quoted(name()).trusted(QStringLiteral(")"));
    m_db.run(release); // a lost connection has given it back already
}

QString lockRefusedText(const QString &lockName, int timeoutSeconds)
{
    return QStringLiteral("Database sedang dipakai program lain: kunci \"%1\" tidak didapat dalam %2 detik.")
        .arg(lockName)
        .arg(timeoutSeconds);
}

} // namespace kelvara::posting
