// A server that dies under the posting: the record fails cleanly with its stage, the connection is closed
// and the host asked to open it again, nothing is retried, and once the server is back the next record
// posts.

#include "posting/attendanceposting.h"
#include "posting/dailyattendance.h"
#include "tests/posting/postingfixture.h"

#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

using namespace kelvara::posting;

namespace {
const QString kUnits = QStringLiteral("1021");
const QString kEnrolment = QStringLiteral("101");
const QDate kMonday(2024, 5, 6);

QString text(const QSqlRecord &row, const char *column)
{
    const QVariant v = row.value(QLatin1String(column));
    return v.isNull() ? QStringLiteral("<NULL>") : v.toString();
}
} // namespace

class PostingReconnectTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void serverKilledDuringUpdate();
    void closedConnection();
    void serverKilledBeforeAbsenceMarking();

private:
    QString post(const QString &time);
    // Kills the server as soon as a statement of the posting is held by the trigger.
    std::thread killWhenHeld();

    test::TestDatabase m_db;
    std::unique_ptr<test::RecordingHost> m_host;
    std::unique_ptr<AttendancePosting> m_posting;
    std::unique_ptr<DailyAttendance> m_daily;
};

void PostingReconnectTest::initTestCase()
{
    QVERIFY2(m_db.start(), qPrintable(m_db.error()));
    const QString name = QLatin1String(test::TestDatabase::kConnection);
    m_host = std::make_unique<test::RecordingHost>(name);
    m_posting = std::make_unique<AttendancePosting>(name, *m_host);
    m_daily = std::make_unique<DailyAttendance>(name, *m_host);
}

void PostingReconnectTest::init()
{
    if (!m_db.server().isRunning())
        QVERIFY(m_db.server().start());
    QVERIFY2(m_db.open(), qPrintable(m_db.error()));
    QVERIFY(m_db.server().execute(QStringLiteral("DROP TRIGGER IF EXISTS hold_update")));
    QVERIFY2(m_db.clear(), qPrintable(m_db.error()));
    test::Employee e{QStringLiteral("P-101"), kEnrolment.toInt(),      QStringLiteral("1021"),
                     QStringLiteral("07"),    QStringLiteral("07:30"), QStringLiteral("16:00")};
    QVERIFY(m_db.addEmployee(e));
    m_host->reset();
}

QString PostingReconnectTest::post(const QString &time)
{
    return m_posting->InsertLogToDatabase(kEnrolment, QStringLiteral("1"), kMonday.year(), kMonday.month(),
                                          kMonday.day(), time.left(2).toInt(), time.right(2).toInt(), kUnits,
                                          QStringLiteral("Kantor A"));
}

std::thread PostingReconnectTest::killWhenHeld()
{
    kelvara::testsupport::PrivateMariaDb *server = &m_db.server();
    return std::thread([server] {
        const QString name = QStringLiteral("posting-watcher");
        {
            QSqlDatabase watcher = server->connect(name);
            for (int i = 0; i < 2000 && watcher.isOpen(); ++i) {
                QSqlQuery q(watcher);
                if (q.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                          "WHERE STATE = 'User sleep'")) &&
                    q.next() && q.value(0).toInt() > 0)
                    break;
                QThread::msleep(5);
            }
        }
        QSqlDatabase::removeDatabase(name);
        server->kill();
    });
}

void PostingReconnectTest::serverKilledDuringUpdate()
{
    QVERIFY(m_db.addRow({{QStringLiteral("id_contact"), kEnrolment},
                         {QStringLiteral("tgl"), kMonday},
                         {QStringLiteral("skpd"), QStringLiteral("1021")},
                         {QStringLiteral("status"), QStringLiteral("TK")}}) > 0);
    // The arrival's update waits inside the server until the server is killed under it.
    QVERIFY(m_db.server().execute(QStringLiteral(
        "CREATE TRIGGER hold_update BEFORE UPDATE ON tbRwKehadiran FOR EACH ROW SET @held = SLEEP(15)")));
    std::thread killer = killWhenHeld();
    const QString failed = post(QStringLiteral("07:45"));
    killer.join();

    QVERIFY2(failed.startsWith(QLatin1String("Gagal: ")), qPrintable(failed));
    QVERIFY2(failed.endsWith(QLatin1String(" (Pos: 9)")), qPrintable(failed));
    QCOMPARE(m_host->reconnects, 1);
    QVERIFY(!m_host->connectionOpenBeforeReconnect); // closed before the host was asked
    QVERIFY(!m_db.connection().isOpen());            // the server is still down
    QVERIFY2(m_host->messages.last().contains(
                 QRegularExpression(QStringLiteral(" 20(13|06) posisi :9\\(id:\\d+\\)$"))),
             qPrintable(m_host->messages.last()));

    // While the server is down every record fails the same way, without a statement to wait for.
    const QString whileDown = post(QStringLiteral("12:30"));
    QVERIFY2(whileDown.startsWith(QLatin1String("Gagal: ")) && whileDown.endsWith(QLatin1String(" (Pos: )")),
             qPrintable(whileDown));
    QCOMPARE(m_host->reconnects, 2);

    // The server comes back; the next pull opens the connection first, as it always does.
    QVERIFY(m_db.server().start());
    QVERIFY(m_db.server().execute(QStringLiteral("DROP TRIGGER hold_update")));
    m_host->reconnectDatabase();
    QVERIFY(m_db.connection().isOpen());
    QCOMPARE(post(QStringLiteral("16:10")), QStringLiteral("Sukses"));

    // The failed records were not posted again: 16:10 is the day's arrival.
    const QList<QSqlRecord> rows = m_db.rows(kEnrolment);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(text(rows.first(), "masuk"), QStringLiteral("16:10"));
    QCOMPARE(text(rows.first(), "status"), QString());
}

void PostingReconnectTest::closedConnection()
{
    m_db.connection().close();
    const QString failed = post(QStringLiteral("07:45"));
    QVERIFY2(failed.startsWith(QLatin1String("Gagal: ")) && failed.endsWith(QLatin1String(" (Pos: )")),
             qPrintable(failed));
    QCOMPARE(m_host->reconnects, 1);
    QVERIFY(m_db.connection().isOpen()); // the host opened it again
    QCOMPARE(m_db.rowCount(), 0);
    QCOMPARE(post(QStringLiteral("07:50")), QStringLiteral("Sukses"));
    QCOMPARE(text(m_db.row(kEnrolment, kMonday), "masuk"), QStringLiteral("07:50"));
}

void PostingReconnectTest::serverKilledBeforeAbsenceMarking()
{
    m_db.server().kill();
    const PreparationResult down =
        m_daily->PrepareDailyAttendance(QStringLiteral("0"), kUnits, QStringLiteral("A"));
    QVERIFY(!down.error.isEmpty());
    QCOMPARE(down.absenceRows, 0);
    QVERIFY(m_host->reconnects >= 1);
    QVERIFY(!m_host->connectionOpenBeforeReconnect);
    QCOMPARE(m_host->lastErrors.last(), down.error);
    QVERIFY(m_host->messages.isEmpty()); // a lost connection is not shown as a preparation failure

    QVERIFY(m_db.server().start());
    m_host->reconnectDatabase();
    const PreparationResult back =
        m_daily->PrepareDailyAttendance(QStringLiteral("0"), kUnits, QStringLiteral("A"));
    QCOMPARE(back.error, QString());
    QCOMPARE(back.absenceRows, 1);
}

QTEST_GUILESS_MAIN(PostingReconnectTest)
#include "tst_posting_reconnect.moc"
