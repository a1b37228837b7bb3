#include "errorcodes.h"
#include "pullfixture.h"
#include "rawterminal.h"
#include "termctl.h"

#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;
using namespace kelvara::shell::test;

// The program run without a window, as cron or a service manager runs it: its exit code is all an
// administrator's script can look at.
class TestHeadless : public QObject
{
    Q_OBJECT

    PullFixture m_fixture{QStringLiteral("tst_headless")};
    QTemporaryDir m_dir;

    static QString program()
    {
        return QString::fromLocal8Bit(qgetenv("KELVARA_BUILD_DIR")) + QStringLiteral("/shell/kelvara");
    }

    static int unusedPort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    QProcessEnvironment environment(int databasePort = 0)
    {
        auto &db = m_fixture.database();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal-but-unused"));
        env.insert(QStringLiteral("KELVARA_DB_HOST"), db.host());
        env.insert(QStringLiteral("KELVARA_DB_PORT"),
                   QString::number(databasePort ? databasePort : db.port()));
        env.insert(QStringLiteral("KELVARA_DB_USER"), db.user());
        env.insert(QStringLiteral("KELVARA_DB_PASSWORD"), db.password());
        env.insert(QStringLiteral("KELVARA_DB_NAME"), db.database());
        return env;
    }

    static Run finish(QProcess &p, int timeoutMs = 60000)
    {
        Run r;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    Run run(const QStringList &arguments, int databasePort = 0, int timeoutMs = 60000)
    {
        QProcess p;
        p.setProcessEnvironment(environment(databasePort));
        p.start(program(), arguments);
        return finish(p, timeoutMs);
    }

    // Today's day rows, "id_contact masuk keluar", and the (id_contact, tgl) pairs that have more than one.
    QStringList todaysRows()
    {
        return m_fixture.select(
            QStringLiteral("SELECT id_contact, masuk, keluar FROM tbRwKehadiran WHERE tgl = "
                           "CURDATE() ORDER BY CAST(id_contact AS UNSIGNED), id"));
    }
    QStringList doubledDays()
    {
        return m_fixture.select(QStringLiteral("SELECT id_contact, tgl, COUNT(*) FROM tbRwKehadiran GROUP BY "
                                               "id_contact, tgl HAVING COUNT(*) > 1"));
    }

    QStringList terminalArguments(int port) const
    {
        return {QStringLiteral("--ip"),
                QStringLiteral("127.0.0.1"),
                QStringLiteral("--port"),
                QString::number(port),
                QStringLiteral("--password"),
                QStringLiteral("0"),
                QStringLiteral("--skpd"),
                QStringLiteral("1021"),
                QStringLiteral("--lokasi"),
                QStringLiteral("Kantor A"),
                QStringLiteral("--journal"),
                m_dir.filePath(QStringLiteral("journal-%1-%2.sqlite")
                                   .arg(QString::fromLatin1(QTest::currentTestFunction()),
                                        QString::fromLatin1(QTest::currentDataTag())))};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(QFile::exists(program()));
        QVERIFY2(m_fixture.startDatabase(), qPrintable(m_fixture.error()));
    }

    void completedPullPostsAndExitsZero()
    {
        QVERIFY(m_fixture.resetDatabase({1001, 1002}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45"), punch(1002, "2024-05-06 07:50"),
                                         punch(1001, "2024-05-06 16:10")}));
        const Run r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all")} +
                          terminalArguments(m_fixture.terminal().tcpPort()));
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(
                     QStringLiteral("Proses Transfer SELESAI (3 data diproses) | 3/3 (S:3 D:0 G:0) - 100%")),
                 qPrintable(r.out));
        QCOMPARE(m_fixture.postedRows().size(), 2);
    }

    void failuresExitNonZero_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("badDatabase");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("terminal unreachable")
            << QStringList{QStringLiteral("--pull"), QStringLiteral("today")} << false << 2;
        QTest::newRow("database unreachable")
            << QStringList{QStringLiteral("--pull"), QStringLiteral("today")} << true << 3;
        QTest::newRow("unknown range")
            << QStringList{QStringLiteral("--pull"), QStringLiteral("week")} << false << 1;
    }

    void failuresExitNonZero()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, badDatabase);
        QFETCH(int, exitCode);
        const Run r = run(arguments + terminalArguments(unusedPort()), badDatabase ? unusedPort() : 0);
        QCOMPARE(r.exitCode, exitCode);
    }

    // A work-unit list the posting refuses is refused before the terminal is read.
    void refusedWorkUnitsExitOne()
    {
        QVERIFY(m_fixture.resetDatabase({1001}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45")}));
        QStringList arguments = terminalArguments(m_fixture.terminal().tcpPort());
        arguments[7] = QStringLiteral("1021; drop table tbPegawai");
        const Run r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all")} + arguments);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Daftar ID Satuan Kerja ditolak")), qPrintable(r.err));
        QVERIFY2(!r.out.contains(QStringLiteral("Koneksi FingerPrint")), qPrintable(r.out));
        QVERIFY(m_fixture.postedRows().isEmpty());
    }

    void failedPostingsExitNonZero()
    {
        QVERIFY(m_fixture.resetDatabase({1001}));
        // A schedule the posting cannot read fails the punch.
        QVERIFY(m_fixture.database().execute(
            QStringLiteral("UPDATE tbPegawai SET m1='7:30', m2='7:30', m3='7:30', m4='7:30', m5='7:30', "
                           "m6='7:30', m7='7:30'")));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45")}));
        const Run r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all")} +
                          terminalArguments(m_fixture.terminal().tcpPort()));
        QCOMPARE(r.exitCode, 8);
        QVERIFY2(r.out.contains(QStringLiteral("(S:0 D:0 G:1)")), qPrintable(r.out));
        QVERIFY2(r.err.contains(QStringLiteral("1 data gagal diposting")), qPrintable(r.err));
    }

    // Two copies of the program beside two terminals of the same work units pull at the same moment, on
    // a day the table has no row for yet. Whatever the interleaving, no employee ends up with two rows for
    // the day: the site's schema has no unique key that would refuse the second. A pull whose terminal
    // refuses its lock writes nothing at all, not even the day's absences.
    void twoProgramsOneDatabase_data()
    {
        QTest::addColumn<bool>("firstLocked"); // the first program's terminal is held by another PC
        QTest::newRow("both pull") << false;
        QTest::newRow("one cannot lock its terminal") << true;
    }

    void twoProgramsOneDatabase()
    {
        QFETCH(bool, firstLocked);
        QList<int> staff;
        for (int e = 1001; e <= 1300; ++e)
            staff << e;
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QList<Punch> arrivals, departures;
        for (int e : staff) {
            arrivals << punch(e, QStringLiteral("%1 07:%2").arg(today).arg(e % 60, 2, 10, QChar(u'0')));
            departures << punch(e, QStringLiteral("%1 16:%2").arg(today).arg(e % 60, 2, 10, QChar(u'0')));
        }
        testsupport::EmulatorProcess first, second;
        QString error;
        QVERIFY2(startEmulator(first, arrivals, {}, error), qPrintable(error));
        QVERIFY2(startEmulator(second, departures, {}, error), qPrintable(error));
        if (firstLocked)
            QVERIFY(testsupport::setFault(first.tcpPort(), 1, 0, terminal::protocol::Fault::RefuseOp,
                                          qint32(terminal::protocol::Op::EnableDevice), terminal::MultiUser));
        const auto arguments = [&](const testsupport::EmulatorProcess &t, int round) {
            QStringList a = QStringList{QStringLiteral("--pull"), QStringLiteral("today")} +
                            terminalArguments(t.tcpPort());
            a.last() += QStringLiteral("-%1-%2").arg(t.tcpPort()).arg(round); // a journal of its own
            return a;
        };

        QVERIFY(m_fixture.resetDatabase(staff));
        if (firstLocked) {
            const Run alone = run(arguments(first, 0));
            QCOMPARE(alone.exitCode, 4);
            QCOMPARE(m_fixture.select(QStringLiteral("SELECT COUNT(*) FROM tbRwKehadiran")),
                     QStringList{"0"});
        }
        for (int round = 1; round <= 3; ++round) {
            QVERIFY(m_fixture.database().execute(QStringLiteral("DELETE FROM tbRwKehadiran")));
            QProcess a, b;
            a.setProcessEnvironment(environment());
            b.setProcessEnvironment(environment());
            a.start(program(), arguments(first, round));
            b.start(program(), arguments(second, round));
            const Run ra = finish(a), rb = finish(b);
            QVERIFY2(ra.exitCode == (firstLocked ? 4 : 0), qPrintable(ra.out + ra.err));
            QVERIFY2(rb.exitCode == 0, qPrintable(rb.out + rb.err));
            QCOMPARE(doubledDays(), QStringList());
            const QStringList rows = todaysRows();
            QCOMPARE(rows.size(), staff.size());
            for (const QString &row : rows) {
                const QStringList columns = row.split(u' ');
                const QString minute =
                    QStringLiteral("%1").arg(columns.at(0).toInt() % 60, 2, 10, QChar(u'0'));
                const QStringList expected = firstLocked ? QStringList{"16:" + minute, "NULL"}
                                                         : QStringList{"07:" + minute, "16:" + minute};
                QCOMPARE(columns.mid(1), expected);
            }
        }
    }

    // Another program keeps the attendance table: the pull waits as long as it is told, then stops with a
    // message that names the lock, having written nothing.
    void databaseLockHeldElsewhere()
    {
        QVERIFY(m_fixture.resetDatabase({1001}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45")}));
        const QString lock = QStringLiteral("kelvara.tbRwKehadiran.") + m_fixture.database().database();
        Run r;
        {
            QSqlDatabase holder = m_fixture.database().connect(QStringLiteral("lock-holder"));
            QSqlQuery q(holder);
            q.prepare(QStringLiteral("SELECT GET_LOCK(?, 0)"));
            q.addBindValue(lock);
            QVERIFY(q.exec() && q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all"),
                                QStringLiteral("--lock-timeout"), QStringLiteral("1")} +
                    terminalArguments(m_fixture.terminal().tcpPort()));
            holder.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("lock-holder"));
        QCOMPARE(r.exitCode, 9);
        QVERIFY2(
            r.out.contains(QStringLiteral("Database sedang dipakai program lain: kunci \"%1\" tidak didapat "
                                          "dalam 1 detik.")
                               .arg(lock)),
            qPrintable(r.out));
        QCOMPARE(m_fixture.select(QStringLiteral("SELECT COUNT(*) FROM tbRwKehadiran")), QStringList{"0"});
    }

    // A terminal holding more than the 30000 records a pull once stopped at: every record is read, the
    // progress runs against the real total, and today's punches among the newest are posted.
    void readsEveryRecord()
    {
        QVERIFY(m_fixture.resetDatabase({}));
        QVERIFY(m_fixture.startTerminal({}, {QStringLiteral("--generate"), QStringLiteral("35000")}));
        const Run r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("today")} +
                              terminalArguments(m_fixture.terminal().tcpPort()),
                          0, 300000);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(
            r.out.contains(QStringLiteral("Proses Transfer SELESAI (35000 data diproses) | 35000/35000 (S:")),
            qPrintable(r.out));

        // What the terminal holds past the 30000th record, read here on a connection of the test's own.
        terminal::TermCtl control;
        QVERIFY(control.ConnectByIP(1, QStringLiteral("127.0.0.1"), m_fixture.terminal().tcpPort(), 0));
        QVERIFY(control.ReadAllGLogData(1));
        const QDate today = QDate::currentDate();
        QSet<QString> lateToday;
        qint32 photo, enrolment, machine, verify, year, month, day, hour, minute, second;
        for (int i = 0; control.GetAllGLogData(1, photo, enrolment, machine, verify, year, month, day, hour,
                                               minute, second);
             ++i) {
            if (i >= 30000 && QDate(year, month, day) == today)
                lateToday.insert(QString::number(enrolment));
        }
        control.Disconnect();
        QVERIFY(!lateToday.isEmpty());
        QSet<QString> postedToday;
        for (const QString &row : todaysRows()) {
            if (!row.section(u' ', 1, 1).isEmpty() && row.section(u' ', 1, 1) != QLatin1String("NULL"))
                postedToday.insert(row.section(u' ', 0, 0));
        }
        for (const QString &e : std::as_const(lateToday))
            QVERIFY2(postedToday.contains(e), qPrintable(e));
    }

    void terminalPortMustBeANumber()
    {
        QStringList arguments = terminalArguments(5005);
        arguments[3] = QStringLiteral("50o5");
        const Run r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all")} + arguments);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(QStringLiteral("must be numbers")));
    }

    void helpNeedsNoDisplay()
    {
        const Run r = run({QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains(QStringLiteral("--pull")));
        QVERIFY(r.out.contains(QStringLiteral("--journal-export")));
    }
};

QTEST_MAIN(TestHeadless)
#include "tst_headless.moc"
