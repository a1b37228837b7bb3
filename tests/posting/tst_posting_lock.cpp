// The attendance table's named lock between two connections of a private server: one holder at a time,
// a timeout that gives up, the name derived from the database, and a lost connection made good once.

#include "posting/attendancelock.h"
#include "tests/posting/postingfixture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTest>

using namespace kelvara::posting;

namespace {
// Name of the second connection, opened in initTestCase; it plays the other program contending for
// the lock.
const QString kOther = QStringLiteral("another-program");
} // namespace

class PostingLockTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lockName_data();
    void lockName();
    void oneHolderAtATime();
    void timeoutGivesUp_data();
    void timeoutGivesUp();
    void lostConnectionIsReopenedOnce_data();
    void lostConnectionIsReopenedOnce();

private:
    // GET_LOCK's answer on the other connection: 1 taken, 0 held elsewhere.
    int otherTakes(const QString &name, int seconds = 0);
    void otherReleases(const QString &name);

    test::TestDatabase m_db;
    // The host the lock may ask to reopen a lost connection. Its count of reconnects is reset
    // before each case.
    std::unique_ptr<test::RecordingHost> m_host;
    // A connection separate from the lock's own. GET_LOCK holds belong to a session, so the two
    // connections contend for the same name.
    QSqlDatabase m_other;
};

void PostingLockTest::initTestCase()
{
    QVERIFY2(m_db.start(), qPrintable(m_db.error()));
    m_host = std::make_unique<test::RecordingHost>(QLatin1String(test::TestDatabase::kConnection));
    m_other = m_db.server().connect(kOther);
    QVERIFY(m_other.isOpen());
}

void PostingLockTest::init()
{
    QVERIFY2(m_db.open(), qPrintable(m_db.error()));
    m_host->reset();
}

void PostingLockTest::cleanup()
{
    // Frees anything the other connection still holds, so a case that stops midway does not leave
    // the name taken for the next one.
    QSqlQuery(m_other).exec(QStringLiteral("SELECT RELEASE_ALL_LOCKS()"));
}

int PostingLockTest::otherTakes(const QString &name, int seconds)
{
    QSqlQuery q(m_other);
    q.prepare(QStringLiteral("SELECT GET_LOCK(?, ?)"));
    q.addBindValue(name);
    q.addBindValue(seconds);
    // Returns -1 when the query fails or yields no row, which keeps that outcome apart from the
    // answers 0 and 1.
    if (!q.exec() || !q.next())
        return -1;
    return q.value(0).toInt();
}

void PostingLockTest::otherReleases(const QString &name)
{
    QSqlQuery q(m_other);
    q.prepare(QStringLiteral("SELECT RELEASE_LOCK(?)"));
    q.addBindValue(name);
    QVERIFY(q.exec());
}

void PostingLockTest::lockName_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("name");
    const QString longest = QString(42, u'd'); // 22 + 42 = the server's 64 characters
    const QString tooLong = QString(43, u'd');
    QTest::newRow("short") << "absensi"
                           << "kelvara.tbRwKehadiran.absensi";
    QTest::newRow("as long as the server takes")
        << longest << QStringLiteral("kelvara.tbRwKehadiran.") + longest;
    // Past 42 characters, the name uses the 32-character MD5 hex of the database name, giving 22 +
    // 32 = 54 characters.
    QTest::newRow("longer")
        << tooLong
        << QStringLiteral("kelvara.tbRwKehadiran.") +
               QString::fromLatin1(
                   QCryptographicHash::hash(tooLong.toUtf8(), QCryptographicHash::Md5).toHex());
}

void PostingLockTest::lockName()
{
    QFETCH(QString, database);
    QFETCH(QString, name);
    QCOMPARE(AttendanceTableLock::lockName(database), name);
    // Every name must fit the server's 64-character limit, including the one built from the hash.
    QVERIFY(AttendanceTableLock::lockName(database).size() <= 64);
}

void PostingLockTest::oneHolderAtATime()
{
    AttendanceTableLock lock(QLatin1String(test::TestDatabase::kConnection));
    const QString name = lock.name();
    QCOMPARE(name, QStringLiteral("kelvara.tbRwKehadiran.") + m_db.server().database());
    // A zero timeout asks once without waiting.
    QCOMPARE(lock.acquire(0), LockOutcome::Held);
    QVERIFY(lock.held());
    QCOMPARE(otherTakes(name), 0); // another program waits
    lock.release();
    QVERIFY(!lock.held());
    // After release, the other connection can take the lock, and the lock then times out at once
    // until the other side lets go.
    QCOMPARE(otherTakes(name), 1);
    QCOMPARE(lock.acquire(0), LockOutcome::TimedOut);
    otherReleases(name);
    QCOMPARE(lock.acquire(0), LockOutcome::Held);
    lock.release();
}

void PostingLockTest::timeoutGivesUp_data()
{
    QTest::addColumn<int>("seconds");
    QTest::newRow("at once") << 0;
    QTest::newRow("two seconds") << 2;
}

void PostingLockTest::timeoutGivesUp()
{
    QFETCH(int, seconds);
    AttendanceTableLock lock(QLatin1String(test::TestDatabase::kConnection));
    QCOMPARE(otherTakes(lock.name()), 1);
    int between = 0;
    QElapsedTimer waited;
    waited.start();
    // The callback counts how many times it runs while acquire waits.
    QCOMPARE(lock.acquire(seconds, [&] { ++between; }), LockOutcome::TimedOut);
    QVERIFY(!lock.held());
    // The window's events run before each of the server's one-second waits.
    QCOMPARE(between, seconds);
    // Allows 100 ms of slack; for two seconds, at least 1900 ms must pass.
    QVERIFY(waited.elapsed() >= seconds * 1000 - 100);
    QVERIFY2(lockRefusedText(lock.name(), seconds).contains(lock.name()), "the message names the lock");
}

void PostingLockTest::lostConnectionIsReopenedOnce_data()
{
    QTest::addColumn<bool>("withHost");
    QTest::newRow("with a host that reconnects") << true;
    QTest::newRow("without one") << false;
}

void PostingLockTest::lostConnectionIsReopenedOnce()
{
    QFETCH(bool, withHost);
    m_db.connection().close(); // what a lost connection leaves
    AttendanceTableLock lock(QLatin1String(test::TestDatabase::kConnection));
    // With a host, the lock asks for one reconnect and then takes the lock. Without one, it fails
    // and reports the lost connection.
    const LockOutcome outcome = lock.acquire(0, {}, withHost ? m_host.get() : nullptr);
    QCOMPARE(m_host->reconnects, withHost ? 1 : 0);
    QCOMPARE(outcome, withHost ? LockOutcome::Held : LockOutcome::Failed);
    if (!withHost)
        QVERIFY(lock.failure().lostConnection);
    // Released in both outcomes, so no hold carries over to the next row.
    lock.release();
}

QTEST_GUILESS_MAIN(PostingLockTest)
#include "tst_posting_lock.moc"
