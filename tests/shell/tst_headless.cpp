/*
 * Runs the built kelvara executable as a separate process with no display and checks what a script
 * could see: its exit code, its standard output and error, and the rows it leaves in the
 * attendance table. PullFixture supplies a test database and an emulated terminal; most tests
 * reset the database, load punches into the terminal, build a command line with terminalArguments,
 * and launch it through run, or through QProcess and finish when two copies must overlap.
 * environment gives every run the fixture's database variables with the display variables removed,
 * and callers can override a port or add variables on top. initTestCase must succeed first, since
 * it checks the executable exists and starts the database the other tests use.
 */
#include "posting/pulllog.h"
#include "terminal/errorcodes.h"
#include "tests/support/unusedport.h"
#include "tests/shell/pullfixture.h"
#include "tests/support/rawterminal.h"
#include "terminal/termctl.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace kelvara;
using namespace kelvara::shell::test;
using kelvara::terminal::protocol::Fault;
using kelvara::terminal::protocol::Op;
using kelvara::testsupport::unusedPort;

// The program run without a window, as cron or a service manager runs it: its exit code is all an
// administrator's script can look at.
class TestHeadless : public QObject
{
    Q_OBJECT

    PullFixture m_fixture{QStringLiteral("tst_headless")};
    // Holds the journals, password files and export targets of every test in the run; names built
    // in it carry the test function or data tag so rows do not reuse each other's files.
    QTemporaryDir m_dir;

    // With KELVARA_BUILD_DIR unset this yields "/shell/kelvara", which initTestCase's existence
    // check then has to accept or fail on.
    static QString program()
    {
        return QString::fromLocal8Bit(qgetenv("KELVARA_BUILD_DIR")) + QStringLiteral("/shell/kelvara");
    }

    // Masks st_mode with 07777 so only permission, setuid, setgid and sticky bits remain and the
    // result compares directly with literals such as 0600; returns -1 when stat fails, as for a
    // missing path.
    static int fileMode(const QString &path)
    {
        struct stat info;
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    }

    // Result of one run: exitCode stays -1 when the process timed out or did not exit normally,
    // and out and err stay empty on a timeout.
    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Without any display: no X11, no Wayland, and no platform chosen for Qt, as under cron.
    QProcessEnvironment environment(int databasePort = 0, const QProcessEnvironment &extra = {})
    {
        // The fixture's connection details are copied into the child's environment, so each run
        // talks to the same database the test inspects.
        auto &db = m_fixture.database();
        // Starting from the system environment keeps variables such as PATH and HOME; only the
        // three display variables are removed, so Qt cannot find a window system.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("KELVARA_DB_HOST"), db.host());
        // A nonzero databasePort replaces the fixture's port, which is how a test points the
        // program at a closed port to force a database failure.
        env.insert(QStringLiteral("KELVARA_DB_PORT"),
                   QString::number(databasePort ? databasePort : db.port()));
        env.insert(QStringLiteral("KELVARA_DB_USER"), db.user());
        env.insert(QStringLiteral("KELVARA_DB_PASSWORD"), db.password());
        env.insert(QStringLiteral("KELVARA_DB_NAME"), db.database());
        // extra goes in last, so its variables override those set above, for example a wrong
        // KELVARA_DB_PASSWORD or a fixed test clock.
        env.insert(extra);
        return env;
    }

    // Waits up to timeoutMs, one minute by default; a hung program is killed and reported with
    // exitCode -1, so the test comparing it fails instead of stalling.
    static Run finish(QProcess &p, int timeoutMs = 60000)
    {
        Run r;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            // Waiting again after kill lets the process be reaped before the returned Run leaves p
            // to be destroyed.
            p.waitForFinished();
            return r;
        }
        // A crash maps to -1, so a program killed by a signal can never match an expected exit
        // code such as 0 or 1.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    // Starts the program, hands it input on standard input and closes the channel, then collects
    // the result with finish; tests that must run two processes at once use finish directly
    // instead.
    Run run(const QStringList &arguments, int databasePort = 0, const QByteArray &input = {},
            const QProcessEnvironment &extra = {}, int timeoutMs = 60000)
    {
        QProcess p;
        p.setProcessEnvironment(environment(databasePort, extra));
        p.start(program(), arguments);
        // QProcess buffers this write until the process is running, so writing right after start
        // does not need waitForStarted.
        p.write(input);
        // Closing the write channel gives the program end of input after the given bytes, which
        // matters when it reads a password from "-".
        p.closeWriteChannel();
        return finish(p, timeoutMs);
    }

    // A day's rows, "id_contact masuk keluar", and the (id_contact, tgl) pairs that have more than one.
    QStringList dayRows(const QDate &day)
    {
        // Callers split each returned entry on spaces; ordering by id_contact as a number and then
        // by id keeps 1001 to 1300 in numeric order and would put two rows of one employee side by
        // side.
        return m_fixture.select(
            QStringLiteral("SELECT id_contact, masuk, keluar FROM tbRwKehadiran WHERE tgl = '%1' "
                           "ORDER BY CAST(id_contact AS UNSIGNED), id")
                .arg(day.toString(Qt::ISODate)));
    }
    QStringList doubledDays()
    {
        // An empty list means no employee has more than one row for any day.
        return m_fixture.select(QStringLiteral("SELECT id_contact, tgl, COUNT(*) FROM tbRwKehadiran GROUP BY "
                                               "id_contact, tgl HAVING COUNT(*) > 1"));
    }

    // A test that builds "today" itself tells the program the same moment: a run across midnight would
    // otherwise pull the next day's punches.
    static QProcessEnvironment clockAt(const QDateTime &now)
    {
        // Only KELVARA_TEST_NOW is set; the result is meant as the extra argument of environment
        // or run, which merges it over the database variables.
        QProcessEnvironment env;
        env.insert(QStringLiteral("KELVARA_TEST_NOW"), now.toString(Qt::ISODate));
        return env;
    }

    // Callers edit this list by position: index 3 is the port value, index 7 the --skpd value and
    // the last element the journal path. The journal name joins the current test function and data
    // tag, so each data row starts with a journal of its own in m_dir.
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
        // Test mode redirects QStandardPaths for this test process, so the test's own standard
        // locations stay apart from the user's.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(QFile::exists(program()));
        // Every later test resets this database and inspects it, so nothing else can run if it
        // fails to start.
        QVERIFY2(m_fixture.startDatabase(), qPrintable(m_fixture.error()));
    }

    // Three punches for two employees on one day: the summary line counts all three records, yet
    // postedRows holds two, so 1001's arrival and departure share one posted row.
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

    // Each row pairs one failure with the exit code a script must see: 2 when no terminal answers,
    // 3 when the database port is closed, 1 for a range word the command line does not accept.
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
        // The terminal port is always a free port, and so is the database port when badDatabase;
        // in the unknown-range row the terminal is unreachable too, so exit 1 rather than 2 shows
        // the range is rejected before any connection is tried.
        const Run r = run(arguments + terminalArguments(unusedPort()), badDatabase ? unusedPort() : 0);
        QCOMPARE(r.exitCode, exitCode);
    }

    // A work-unit list the posting refuses is refused before the terminal is read.
    void refusedWorkUnitsExitOne()
    {
        QVERIFY(m_fixture.resetDatabase({1001}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45")}));
        QStringList arguments = terminalArguments(m_fixture.terminal().tcpPort());
        // Index 7 is the --skpd value; appending a statement to the work-unit list must make the
        // program refuse the whole list.
        arguments[7] = QStringLiteral("1021; drop table tbPegawai");
        const Run r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all")} + arguments);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Daftar ID Satuan Kerja ditolak")), qPrintable(r.err));
        // The absence of the terminal connection line on standard output is how the test shows the
        // terminal was never contacted.
        QVERIFY2(!r.out.contains(QStringLiteral("Koneksi FingerPrint")), qPrintable(r.out));
        // The table that the work-unit text names must also be untouched in effect: no posted row
        // appears.
        QVERIFY(m_fixture.postedRows().isEmpty());
    }

    // A location longer than the site's column would fail every punch and every absence row, pull after
    // pull: the pull refuses it, naming the column's width as the server has it, before it connects the
    // terminal or sends a statement of its own.
    // A pull repairs the employee keys of the rows since its last repair; --repair-keys repairs the whole
    // table when an administrator asks for it.
    void repairKeysReachesTheWholeTable()
    {
        QVERIFY(m_fixture.resetDatabase({1001}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45")}));
        QCOMPARE(run(QStringList{QStringLiteral("--pull"), QStringLiteral("all")} +
                     terminalArguments(m_fixture.terminal().tcpPort()))
                     .exitCode,
                 0);
        // Employee 1001 has exactly one row for 2024-05-06 after the first pull; the key written
        // there is kept as the value a correct repair produces.
        const QString keyOfTheRow =
            QStringLiteral("SELECT idtbPegawai FROM tbRwKehadiran WHERE tgl = '2024-05-06' AND id_contact = 1001");
        const QStringList repairedKey = m_fixture.select(keyOfTheRow);
        QCOMPARE(repairedKey.size(), 1);
        // Overwriting the key by hand leaves a row that only a repair can set back.
        QVERIFY(m_fixture.database().execute(QStringLiteral(
            "UPDATE tbRwKehadiran SET idtbPegawai = 'OLD' WHERE tgl = '2024-05-06' AND id_contact = 1001")));

        // Another pull today leaves a row of an old day alone ...
        QCOMPARE(run(QStringList{QStringLiteral("--pull"), QStringLiteral("today")} +
                     terminalArguments(m_fixture.terminal().tcpPort()))
                     .exitCode,
                 0);
        QCOMPARE(m_fixture.select(keyOfTheRow), QStringList{QStringLiteral("OLD")});

        // ... the whole-table repair does not.
        const Run repaired = run({QStringLiteral("--repair-keys"), QStringLiteral("--skpd"), QStringLiteral("1021")});
        QVERIFY2(repaired.exitCode == 0, qPrintable(repaired.out + repaired.err));
        // Getting back exactly the key the first pull wrote shows the whole-table repair computes
        // the same value a pull does.
        QCOMPARE(m_fixture.select(keyOfTheRow), repairedKey);
    }

    void tooLongLocationExitsOne()
    {
        QVERIFY(m_fixture.resetDatabase({1001}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45"), punch(1001, "2024-05-06 16:05")}));
        // Narrowing lokasi to 30 characters makes the 31-character location used below one too
        // long; it is widened back to 100 right after the run.
        QVERIFY(m_fixture.database().execute(
            QStringLiteral("ALTER TABLE tbRwKehadiran MODIFY lokasi VARCHAR(30) NULL")));
        // The terminal's status value is read before anything runs and must match the two loaded
        // punches again at the end, showing the refused pull left the terminal's records as they
        // were.
        const qint32 records = m_fixture.terminalStatus(6);
        QCOMPARE(records, 2);
        // Subtracts counter by counter, a counter missing from before counting as zero; for
        // example an after value of 120 against 100 gives 20.
        const auto difference = [](const QMap<QString, qint64> &after, const QMap<QString, qint64> &before) {
            QMap<QString, qint64> sent;
            for (auto it = after.cbegin(); it != after.cend(); ++it)
                sent.insert(it.key(), it.value() - before.value(it.key()));
            return sent;
        };

        // What a pull costs that reaches no terminal: the program's connection, nothing of the pull's own.
        QVERIFY(m_fixture.database().execute(posting::PullLog::script()));
        QMap<QString, qint64> before = m_fixture.statementCounters();
        // An empty counter map would make the final comparison pass without measuring anything.
        QVERIFY(!before.isEmpty());
        // A run against a free terminal port measures what every run sends before it reaches a
        // terminal; this baseline is what the refused pull is allowed to send.
        Run r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all")} +
                    terminalArguments(unusedPort()));
        QCOMPARE(r.exitCode, 2);
        QMap<QString, qint64> ownCost = difference(m_fixture.statementCounters(), before);
        // Less its row in the pull log (one insert, one prune; the table made beforehand), which a pull
        // refused for its settings does not write.
        ownCost[QStringLiteral("Com_insert")] -= 1;
        ownCost[QStringLiteral("Com_delete")] -= 1;

        const QString location = QStringLiteral("Kantor Cabang Pembantu Utara 12");
        // Guards the example itself: 31 characters is one over the narrowed column's 30.
        QCOMPARE(location.size(), 31);
        QStringList arguments = terminalArguments(m_fixture.terminal().tcpPort());
        // The --lokasi value is found by searching for the flag rather than by a fixed index.
        arguments[arguments.indexOf(QStringLiteral("--lokasi")) + 1] = location;
        before = m_fixture.statementCounters();
        r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all")} + arguments);
        const QMap<QString, qint64> sent = difference(m_fixture.statementCounters(), before);
        // The column is widened before any assertion, since a failing QCOMPARE returns at once and
        // would otherwise leave the narrow column behind.
        QVERIFY(m_fixture.database().execute(
            QStringLiteral("ALTER TABLE tbRwKehadiran MODIFY lokasi VARCHAR(100) NULL")));

        QCOMPARE(r.exitCode, 1);
        QVERIFY2(
            r.err.split(u'\n').contains(QStringLiteral("Lokasi terlalu panjang: 31 karakter, kolom lokasi "
                                                       "menampung 30. Tidak ada data yang ditarik.")),
            qPrintable(r.err));
        QVERIFY2(!r.out.contains(QStringLiteral("Koneksi FingerPrint")), qPrintable(r.out));
        // Equal maps mean the refused pull sent exactly the baseline's statements less the pull
        // log's insert and prune, and no statement of the pull's own.
        QCOMPARE(sent, ownCost);
        QCOMPARE(m_fixture.select(QStringLiteral("SELECT COUNT(*) FROM tbRwKehadiran")), QStringList{"0"});
        // Still 2 records: the terminal was not read empty or cleared.
        QCOMPARE(m_fixture.terminalStatus(6), records);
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
        // Exit 8 is expected when the pull itself runs but a posting fails; the summary counts S:0
        // D:0 G:1 for the single record.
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
        QTest::addColumn<bool>("samePunches"); // both terminals hold every punch
        QTest::newRow("both pull, different punches") << false << false;
        QTest::newRow("both pull, the same punches") << false << true;
        QTest::newRow("one cannot lock its terminal") << true << false;
    }

    void twoProgramsOneDatabase()
    {
        QFETCH(bool, firstLocked);
        QFETCH(bool, samePunches);
        // Three hundred employees, 1001 to 1300, give the two concurrent pulls enough rows to
        // interleave.
        QList<int> staff;
        for (int e = 1001; e <= 1300; ++e)
            staff << e;
        const QDateTime now = QDateTime::currentDateTime();
        const QString today = now.date().toString(Qt::ISODate);
        QList<Punch> arrivals, departures;
        for (int e : staff) {
            // Minutes come from the employee number modulo 60, zero-padded, so each row's expected
            // times can be rebuilt from its id_contact; for example 1025 punches at 07:05 and
            // 16:05.
            arrivals << punch(e, QStringLiteral("%1 07:%2").arg(today).arg(e % 60, 2, 10, QChar(u'0')));
            departures << punch(e, QStringLiteral("%1 16:%2").arg(today).arg(e % 60, 2, 10, QChar(u'0')));
        }
        testsupport::EmulatorProcess first, second;
        QString error;
        // Both sides of the assignment use the lists as they were, so with samePunches each
        // terminal holds all 600 punches.
        if (samePunches)
            arrivals = departures = arrivals + departures;
        // Without samePunches the first terminal holds only arrivals and the second only
        // departures, so a correct row needs data from both pulls.
        QVERIFY2(startEmulator(first, arrivals, {}, error), qPrintable(error));
        QVERIFY2(startEmulator(second, departures, {}, error), qPrintable(error));
        // The first terminal is made to refuse the EnableDevice operation with MultiUser, the same
        // refusal its pull would meet when another PC holds the terminal.
        if (firstLocked)
            QVERIFY(testsupport::setFault(first.tcpPort(), 1, 0, terminal::protocol::Fault::RefuseOp,
                                          qint32(terminal::protocol::Op::EnableDevice), terminal::MultiUser));
        // Appending the terminal's port and the round to the journal path keeps the two programs,
        // and each round, on separate journals.
        const auto arguments = [&](const testsupport::EmulatorProcess &t, int round) {
            QStringList a = QStringList{QStringLiteral("--pull"), QStringLiteral("today")} +
                            terminalArguments(t.tcpPort());
            a.last() += QStringLiteral("-%1-%2").arg(t.tcpPort()).arg(round); // a journal of its own
            return a;
        };

        QVERIFY(m_fixture.resetDatabase(staff));
        // The locked pull runs once alone first: it must exit 4 and leave the table completely
        // empty, before the concurrent rounds begin.
        if (firstLocked) {
            const Run alone = run(arguments(first, 0), 0, {}, clockAt(now));
            QCOMPARE(alone.exitCode, 4);
            QCOMPARE(m_fixture.select(QStringLiteral("SELECT COUNT(*) FROM tbRwKehadiran")),
                     QStringList{"0"});
        }
        // Three rounds, each on an emptied attendance table, give different interleavings a chance
        // to show a doubled row.
        for (int round = 1; round <= 3; ++round) {
            QVERIFY2(m_fixture.emptyAttendance(), qPrintable(m_fixture.error()));
            QProcess a, b;
            a.setProcessEnvironment(environment(0, clockAt(now)));
            b.setProcessEnvironment(environment(0, clockAt(now)));
            // Both processes are started before either is waited on, so the two pulls run at the
            // same time.
            a.start(program(), arguments(first, round));
            b.start(program(), arguments(second, round));
            // While a is awaited, b keeps running and QProcess buffers its output, so waiting one
            // after the other loses nothing.
            const Run ra = finish(a), rb = finish(b);
            QVERIFY2(ra.exitCode == (firstLocked ? 4 : 0), qPrintable(ra.out + ra.err));
            QVERIFY2(rb.exitCode == 0, qPrintable(rb.out + rb.err));
            QCOMPARE(doubledDays(), QStringList());
            const QStringList rows = dayRows(now.date());
            // One row per employee, no more and no fewer, in every round.
            QCOMPARE(rows.size(), staff.size());
            for (const QString &row : rows) {
                const QStringList columns = row.split(u' ');
                const QString minute =
                    QStringLiteral("%1").arg(columns.at(0).toInt() % 60, 2, 10, QChar(u'0'));
                // With the first terminal locked only departures arrive, so masuk holds 16:mm and
                // keluar is NULL; otherwise 07:mm and 16:mm, e.g. 07:05 and 16:05 for 1025,
                // whether or not the punches were duplicated.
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
        // The lock name the program is expected to take: the fixed prefix followed by the
        // database's name.
        const QString lock = QStringLiteral("kelvara.tbRwKehadiran.") + m_fixture.database().database();
        Run r;
        {
            // A separate connection of the test's own takes the named lock with a zero wait;
            // GET_LOCK returns 1 when it was granted.
            QSqlDatabase holder = m_fixture.database().connect(QStringLiteral("lock-holder"));
            QSqlQuery q(holder);
            q.prepare(QStringLiteral("SELECT GET_LOCK(?, 0)"));
            q.addBindValue(lock);
            QVERIFY(q.exec() && q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            // The pull runs while holder still holds the lock, and --lock-timeout 1 lets it give
            // up after one second instead of waiting.
            r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all"),
                                QStringLiteral("--lock-timeout"), QStringLiteral("1")} +
                    terminalArguments(m_fixture.terminal().tcpPort()));
            // Closing the connection releases the lock; removeDatabase comes after the scope so no
            // QSqlDatabase handle for "lock-holder" is still alive, which Qt warns about.
            holder.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("lock-holder"));
        // Exit 10 is the code expected when the database lock cannot be had, and the message names
        // the lock and the one-second wait.
        QCOMPARE(r.exitCode, 10);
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
        // The emulator is started with --generate 35000 and no hand-made punches, so it fills its
        // own records.
        QVERIFY(m_fixture.startTerminal({}, {QStringLiteral("--generate"), QStringLiteral("35000")}));

        // What the terminal holds past the 30000th record, read here on a connection of the test's own.
        // Its newest records are on the day it made them; the program is told that day is today, so a run
        // across midnight still pulls them.
        terminal::TermCtl control;
        QVERIFY(control.ConnectByIP(1, QStringLiteral("127.0.0.1"), m_fixture.terminal().tcpPort(), 0));
        QVERIFY(control.ReadAllGLogData(1));
        QList<QPair<QDate, QString>> late;
        qint32 photo, enrolment, machine, verify, year, month, day, hour, minute, second;
        // Records are walked in the order the terminal returns them; each one from index 30000
        // onward is kept with its date and enrolment number.
        for (int i = 0; control.GetAllGLogData(1, photo, enrolment, machine, verify, year, month, day, hour,
                                               minute, second);
             ++i) {
            if (i >= 30000)
                late.append({QDate(year, month, day), QString::number(enrolment)});
        }
        control.Disconnect();
        QVERIFY(!late.isEmpty());
        // The date of the last record read is taken as today for the program's clock.
        const QDate today = late.constLast().first;
        QSet<QString> lateToday;
        for (const auto &[date, enroll] : std::as_const(late)) {
            if (date == today)
                lateToday.insert(enroll);
        }
        QVERIFY(!lateToday.isEmpty());

        // Five minutes instead of the default one for reading 35000 records; the clock is set to
        // that day at the current time.
        const Run r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("today")} +
                              terminalArguments(m_fixture.terminal().tcpPort()),
                          0, {}, clockAt(QDateTime(today, QTime::currentTime())), 300000);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        // The total in the summary must be 35000 of 35000, so both the count and the progress ran
        // to the end.
        QVERIFY2(
            r.out.contains(QStringLiteral("Proses Transfer SELESAI (35000 data diproses) | 35000/35000 (S:")),
            qPrintable(r.out));

        QSet<QString> postedToday;
        for (const QString &row : dayRows(today)) {
            // Only employees whose masuk column holds a time count as posted; an empty or NULL
            // column means no arrival was written for them.
            if (!row.section(u' ', 1, 1).isEmpty() && row.section(u' ', 1, 1) != QLatin1String("NULL"))
                postedToday.insert(row.section(u' ', 0, 0));
        }
        for (const QString &e : std::as_const(lateToday))
            QVERIFY2(postedToday.contains(e), qPrintable(e));
    }

    // Faults of the terminal that a script must be able to tell apart by the exit code alone.
    void terminalFaultsExitCodes_data()
    {
        QTest::addColumn<int>("fault");
        // a and b are passed unchanged to the fixture's setFault as the fault's two arguments.
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("posted");   // day rows written
        QTest::addColumn<QString>("says"); // in the output
        // Both lock refusals must exit 4, post nothing, and print the same text TermCtl::ErrorText
        // gives for their error code.
        QTest::newRow("terminal cannot be locked: held by another PC")
            << int(Fault::RefuseOp) << int(Op::EnableDevice) << int(terminal::MultiUser) << 4 << 0
            << terminal::TermCtl::ErrorText(terminal::MultiUser);
        QTest::newRow("terminal cannot be locked: refused")
            << int(Fault::RefuseOp) << int(Op::EnableDevice) << int(terminal::NonCarryOut) << 4 << 0
            << terminal::TermCtl::ErrorText(terminal::NonCarryOut);
        // With 2 here the expected warning counts 2 of 3 records read; the run must exit 6 and
        // still post what it read.
        QTest::newRow("fewer read than held")
            << int(Fault::EndReadEarly) << 2 << 0 << 6 << 1
            << "PERINGATAN: hanya 2 dari 3 data di mesin terbaca; 1 data belum ditarik.";
    }

    void terminalFaultsExitCodes()
    {
        QFETCH(int, fault);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, exitCode);
        QFETCH(int, posted);
        QFETCH(QString, says);
        QVERIFY(m_fixture.resetDatabase({1001, 1002}));
        // The punch order matters for the early-end row: the first two records are both 1001's, so
        // reading two of three yields exactly one day row, and 1002's arrival is the record left
        // behind.
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45"), punch(1001, "2024-05-06 16:10"),
                                         punch(1002, "2024-05-06 07:50")}));
        QVERIFY(m_fixture.setFault(Fault(fault), a, b));
        const Run r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all")} +
                          terminalArguments(m_fixture.terminal().tcpPort()));
        // The failure message carries the actual exit code and output for diagnosis.
        QVERIFY2(r.exitCode == exitCode,
                 qPrintable(QStringLiteral("exit %1: %2").arg(r.exitCode).arg(r.out)));
        QVERIFY2(r.out.contains(says), qPrintable(r.out));
        QCOMPARE(m_fixture.postedRows().size(), posted);
    }

    void journalExportFailureExitsSeven()
    {
        QVERIFY(m_fixture.resetDatabase({1001}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45")}));
        const QStringList pull = QStringList{QStringLiteral("--pull"), QStringLiteral("all")} +
                                 terminalArguments(m_fixture.terminal().tcpPort());
        // A successful pull first, so the journal exists and holds a punch to export.
        QCOMPARE(run(pull).exitCode, 0);

        // A folder that cannot exist: its parent is a file (a permission would not stop root).
        const QString notAFolder = m_dir.filePath(QStringLiteral("export-parent.txt"));
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The last element is the journal path terminalArguments built for this test.
        const QString journal = pull.last();
        const Run r = run({QStringLiteral("--journal-export"), notAFolder + QStringLiteral("/journal.csv"),
                           QStringLiteral("--journal"), journal});
        // Exit 7 is the code the help text lists for a journal that could not be exported, and
        // standard error must name the path that failed.
        QCOMPARE(r.exitCode, 7);
        QVERIFY2(r.err.contains(notAFolder), qPrintable(r.err));
        QVERIFY2(!r.out.contains(QStringLiteral("Jurnal ditulis")), qPrintable(r.out));

        // The same journal exports where it can.
        const QString csv = m_dir.filePath(QStringLiteral("journal.csv"));
        const Run written =
            run({QStringLiteral("--journal-export"), csv, QStringLiteral("--journal"), journal});
        QCOMPARE(written.exitCode, 0);
        QVERIFY2(written.out.contains(QStringLiteral("Jurnal ditulis ke ") + csv), qPrintable(written.out));
        // A non-empty file shows the export wrote content, not just the success message.
        QVERIFY(QFileInfo(csv).size() > 0);
    }

    // A file named with --journal that is not a punch journal is the user's: the program refuses it and
    // changes nothing, neither the file nor the database.
    void namedFileThatIsNotAJournal_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("pull") << QStringList{QStringLiteral("--pull"), QStringLiteral("all")};
        QTest::newRow("export") << QStringList{QStringLiteral("--journal-export"),
                                               QStringLiteral("export.csv")};
    }

    void namedFileThatIsNotAJournal()
    {
        QFETCH(QStringList, command);
        QVERIFY(m_fixture.resetDatabase({1001}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45")}));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString notes = folder.filePath(QStringLiteral("notes.txt"));
        // Known content lets the test compare the file byte for byte after the run.
        const QByteArray text("Rapat Senin 08:00\nbawa laporan absensi\n");
        QFile file(notes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), text.size());
        file.close();
        // The export target is put in the same temporary folder, so the later listing would show
        // it if the program had written it.
        if (command.first() == QLatin1String("--journal-export"))
            command[1] = folder.filePath(command[1]);

        QStringList arguments = command + terminalArguments(m_fixture.terminal().tcpPort());
        // The last element is the --journal value, so the notes file is named as the journal in
        // both data rows.
        arguments.last() = notes; // the value of --journal
        const Run r = run(arguments);
        QVERIFY2(r.exitCode == 1,
                 qPrintable(QStringLiteral("exit %1: %2 %3").arg(r.exitCode).arg(r.out, r.err)));
        QVERIFY2(r.err.contains(notes), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("never moved or changed")), qPrintable(r.err));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), text);
        // Listing every entry, hidden ones included, shows the program left no other file beside
        // the notes.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("notes.txt")});
        // Refusing the journal also means no attendance is posted.
        QVERIFY(m_fixture.postedRows().isEmpty());
    }

    void terminalPortMustBeANumber()
    {
        QStringList arguments = terminalArguments(5005);
        // Index 3 is the --port value; a letter inside it must make the run fail with exit 1
        // before any connection.
        arguments[3] = QStringLiteral("50o5");
        const Run r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all")} + arguments);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(QStringLiteral("must be numbers")));
    }

    // Every command line that opens no window runs without a display; a bad one says why on one line.
    void commandLinesWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("output"); // on standard output for 0, else on standard error
        // The help must show the listed options and exit-code lines, including the codes 7 and 9
        // this file checks elsewhere.
        QTest::newRow("--help") << QStringList{"--help"} << 0
                                << QStringList{"--pull",
                                               "--journal-export",
                                               "--profile",
                                               "--db-password-file",
                                               "--help-all",
                                               "process list",
                                               "7  the journal could not be exported",
                                               "9  the terminal refused the password"};
        QTest::newRow("--help-all") << QStringList{"--help-all"} << 0
                                    << QStringList{"--pull", "Exit codes", "-platform <value>",
                                                   "-style <value>"};
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QStringList{"Kelvara 0.1"};
        // -platform xcb is a Qt window-system option; beside --version the program must still
        // print its name and exit 0 without a display.
        QTest::newRow("window-system option beside --version")
            << QStringList{"-platform", "xcb", "--version"} << 0 << QStringList{"Kelvara"};
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 1 << QStringList{"'frobnicate'"};
        QTest::newRow("bad database port")
            << QStringList{"--pull", "today", "--db-port", "abc"} << 1 << QStringList{"--db-port", "\"abc\""};
        QTest::newRow("bad range") << QStringList{"--pull", "week"} << 1 << QStringList{"today, month, all"};
        QTest::newRow("stray argument") << QStringList{"--pull", "all", "now"} << 1 << QStringList{"'now'"};
        QTest::newRow("terminal option without --pull")
            << QStringList{"--ip", "10.0.0.1"} << 1 << QStringList{"--ip applies only with --pull"};
        QTest::newRow("profile that is a path")
            << QStringList{"--profile", "../x", "--pull", "all"} << 1 << QStringList{"--profile"};
        // Giving the database password twice, directly and through a file, must be rejected with a
        // message containing "once".
        QTest::newRow("two passwords")
            << QStringList{"--pull", "all", "--db-password", "a", "--db-password-file", "-"} << 1
            << QStringList{"once"};
        // No arguments asks for the window, which without a display must fail with exit 1 and say
        // so.
        QTest::newRow("the window, without a display") << QStringList{} << 1 << QStringList{"no display"};
    }

    void commandLinesWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, output);
        const Run r = run(arguments);
        QCOMPARE(r.exitCode, exitCode);
        // A reference into r, which lives until the end of the function.
        const QString &shown = exitCode == 0 ? r.out : r.err;
        for (const QString &text : output)
            QVERIFY2(shown.contains(text), qPrintable(text + QStringLiteral(" not in:\n") + shown));
        if (exitCode != 0)
            QVERIFY2(!r.err.trimmed().contains(u'\n'), qPrintable(r.err)); // one line
    }

    // Which it is decides what the administrator does next: correct the settings, or go and look at the
    // terminal.
    void refusedTerminalIsNotUnreachable_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << QStringList{"--password", "1234"} << 9 << "menolak password";
        QTest::newRow("wrong terminal number") << QStringList{"--device", "2"} << 9 << "menolak password";
        // The value "unused" is turned into a free port by the test body, so nothing listens
        // there.
        QTest::newRow("no terminal there") << QStringList{"--port", "unused"} << 2 << "tidak terjangkau";
    }

    void refusedTerminalIsNotUnreachable()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        QVERIFY(m_fixture.resetDatabase({1001}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45")}));
        QStringList all = QStringList{QStringLiteral("--pull"), QStringLiteral("all")} +
                          terminalArguments(m_fixture.terminal().tcpPort());
        // Arguments come as flag and value pairs: a flag already in the list gets its value
        // replaced, a new one such as --device is appended; for example {"--password", "1234"}
        // replaces the "0" after --password.
        for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
            const QString value =
                arguments.at(i + 1) == u"unused" ? QString::number(unusedPort()) : arguments.at(i + 1);
            const qsizetype at = all.indexOf(arguments.at(i));
            if (at < 0)
                all << arguments.at(i) << value;
            else
                all[at + 1] = value;
        }
        const Run r = run(all);
        QCOMPARE(r.exitCode, exitCode);
        // All three cases print the failed-connection line; only the reason after it and the exit
        // code, 9 or 2, tell them apart.
        QVERIFY2(r.out.contains(QStringLiteral("Koneksi FingerPrint : Gagal")), qPrintable(r.out));
        QVERIFY2(r.out.contains(reason), qPrintable(r.out));
        QVERIFY(m_fixture.postedRows().isEmpty());
    }

    // The posting's inner steps are for whoever asks for them.
    void innerStepsOnlyWhenVerbose_data()
    {
        QTest::addColumn<bool>("verbose");
        QTest::newRow("normal") << false;
        QTest::newRow("--verbose") << true;
    }

    void innerStepsOnlyWhenVerbose()
    {
        QFETCH(bool, verbose);
        QVERIFY(m_fixture.resetDatabase({1001, 1002}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45"), punch(1002, "2024-05-06 07:50")}));
        QStringList arguments = QStringList{QStringLiteral("--pull"), QStringLiteral("all")} +
                                terminalArguments(m_fixture.terminal().tcpPort());
        if (verbose)
            arguments << QStringLiteral("--verbose");
        const Run r = run(arguments);
        QCOMPARE(r.exitCode, 0);
        // The position marker and the per-record line appear only with --verbose, while the final
        // summary appears either way.
        QCOMPARE(r.out.contains(QStringLiteral(" posisi :")), verbose);
        QCOMPARE(r.out.contains(QStringLiteral("ID:  1002 ->  [ 2024-05-06 ]  ->  07:50  ->  Sukses")),
                 verbose);
        QVERIFY2(r.out.contains(QStringLiteral("Proses Transfer SELESAI (2 data diproses)")),
                 qPrintable(r.out));
    }

    // Not on the command line, where every user sees it in the process list.
    void databasePasswordFromAFileOrStandardInput_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("file") << "file" << 0;
        QTest::newRow("file without a final newline") << "file, no newline" << 0;
        QTest::newRow("standard input") << "-" << 0;
        QTest::newRow("missing file") << "missing" << 1;
    }

    void databasePasswordFromAFileOrStandardInput()
    {
        QFETCH(QString, source);
        QFETCH(int, exitCode);
        QVERIFY(m_fixture.resetDatabase({1001}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45")}));
        // The real password is known to the test so it can feed it through a file or standard
        // input.
        const QByteArray password = m_fixture.database().password().toUtf8();
        QString argument = QStringLiteral("-");
        QByteArray input;
        // Standard input gets the password and a newline; the file rows write it with a CRLF
        // ending or with none, and the missing row writes no file at all.
        if (source == u"-") {
            input = password + '\n';
        } else {
            // Named after the data tag, so each row uses a file of its own in m_dir.
            argument = m_dir.filePath(
                QStringLiteral("db-password-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
            if (source != u"missing") {
                QFile file(argument);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(source == u"file" ? password + "\r\n" : password);
            }
        }
        // The environment's password is wrong, so a pull that posts a row proves the password from
        // --db-password-file was used instead.
        QProcessEnvironment wrongPassword;
        wrongPassword.insert(QStringLiteral("KELVARA_DB_PASSWORD"), QStringLiteral("not-the-password"));
        const Run r = run(QStringList{QStringLiteral("--pull"), QStringLiteral("all"),
                                      QStringLiteral("--db-password-file"), argument} +
                              terminalArguments(m_fixture.terminal().tcpPort()),
                          0, input, wrongPassword);
        QCOMPARE(r.exitCode, exitCode);
        if (exitCode == 0)
            QCOMPARE(m_fixture.postedRows().size(), 1);
        else
            QVERIFY2(r.err.contains(argument), qPrintable(r.err));
    }

    // The shipped service runs what its ExecStart says, with its files where its comments put them.
    void systemdServiceRunsAsWritten()
    {
        const QString unitPath = QString::fromLocal8Bit(qgetenv("KELVARA_BUILD_DIR")) +
                                 QStringLiteral("/packaging/systemd/kelvara-pull@.service");
        QFile unit(unitPath);
        QVERIFY2(unit.open(QIODevice::ReadOnly), qPrintable(unitPath));
        QString execStart, environmentFile;
        // Only ExecStart and EnvironmentFile lines are read; 10 and 16 are the lengths of those
        // prefixes, and a repeated key keeps its last value.
        for (const QString &line : QString::fromUtf8(unit.readAll()).split(u'\n')) {
            if (line.startsWith(QLatin1String("ExecStart=")))
                execStart = line.mid(10);
            if (line.startsWith(QLatin1String("EnvironmentFile=")))
                environmentFile = line.mid(16);
        }
        // The split is on plain spaces with no handling of quotes.
        QStringList command = execStart.split(u' ', Qt::SkipEmptyParts);
        QVERIFY(command.size() > 1);
        // The unit's binary path must end in /kelvara and is then dropped, so the built program
        // runs with the unit's remaining arguments.
        QVERIFY2(command.takeFirst().endsWith(QLatin1String("/kelvara")), qPrintable(execStart));

        QVERIFY(m_fixture.resetDatabase({1001}));
        const QDateTime now = QDateTime::currentDateTime();
        const QString today = now.date().toString(QStringLiteral("yyyy-MM-dd"));
        // The punch is on today's date, and the program's clock is fixed to the same moment below,
        // because the unit's command pulls by range.
        QVERIFY(m_fixture.startTerminal({punch(1001, today + QStringLiteral(" 07:45"))}));
        QTemporaryDir home;
        const QString config = home.filePath(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(config + QStringLiteral("/kelvara")));
        {
            // As an administrator following the unit's comments would set it up.
            auto &db = m_fixture.database();
            // The environment file carries host, port, user and database name but no password,
            // which goes into a file of its own.
            QFile env(config + QStringLiteral("/kelvara/kantor-a.env"));
            QVERIFY(env.open(QIODevice::WriteOnly));
            env.write(QStringLiteral(
                          "KELVARA_DB_HOST=%1\nKELVARA_DB_PORT=%2\nKELVARA_DB_USER=%3\nKELVARA_DB_NAME=%4\n")
                          .arg(db.host())
                          .arg(db.port())
                          .arg(db.user(), db.database())
                          .toUtf8());
            QFile password(config + QStringLiteral("/kelvara/kantor-a.db-password"));
            QVERIFY(password.open(QIODevice::WriteOnly));
            password.write(db.password().toUtf8() + '\n');
            // Terminal settings are written under a group named after the instance, in the
            // configuration folder that XDG_CONFIG_HOME points at.
            QSettings settings(config + QStringLiteral("/Kelvara/TAVU.ini"), QSettings::IniFormat);
            settings.beginGroup(QStringLiteral("kantor-a"));
            settings.setValue(QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
            settings.setValue(QStringLiteral("PORT"), QString::number(m_fixture.terminal().tcpPort()));
            settings.setValue(QStringLiteral("PWD"), QStringLiteral("0"));
            settings.setValue(QStringLiteral("SKPD"), QStringLiteral("1021"));
        }
        // systemd's specifiers: %i the instance, %E the configuration folder of a user unit.
        const auto expand = [&config](QString text) {
            return text.replace(QStringLiteral("%i"), QStringLiteral("kantor-a"))
                .replace(QStringLiteral("%E"), config);
        };
        for (QString &argument : command)
            argument = expand(argument);
        // Nothing of the database but what the unit's files say: a wrong port and password otherwise.
        QProcessEnvironment env = clockAt(now);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("KELVARA_DB_PORT"), QString::number(unusedPort()));
        env.insert(QStringLiteral("KELVARA_DB_PASSWORD"), QStringLiteral("not-the-password"));
        // The EnvironmentFile path uses the same specifiers, so it is expanded before being
        // opened.
        QFile environment(expand(environmentFile));
        QVERIFY2(environment.open(QIODevice::ReadOnly), qPrintable(environment.fileName()));
        // Each line is split at its first '='; lines without one, or starting with one, are
        // skipped, and values are taken as written.
        for (const QByteArray &line : environment.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                env.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
        }
        // The file's variables override the free port set above; the password stays wrong in the
        // environment, so only the unit's arguments can supply the right one.
        const Run r = run(command, 0, {}, env);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(m_fixture.postedRows().size(), 1);
    }

    // Two terminals on one PC without copies of the program: each profile has its own settings and its
    // own journal, created for the user alone.
    void profilesKeepSettingsAndJournalApart()
    {
        QVERIFY(m_fixture.resetDatabase({1001, 1002}));
        QVERIFY(m_fixture.startTerminal({punch(1001, "2024-05-06 07:45")}));
        QTemporaryDir home;
        QProcessEnvironment env;
        // Both XDG folders point into a temporary home, so the profile's settings and journal are
        // found and created there.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        {
            // The settings group is named after the profile the runs select with --profile.
            QSettings settings(home.filePath(QStringLiteral("config/Kelvara/TAVU.ini")),
                               QSettings::IniFormat);
            settings.beginGroup(QStringLiteral("kantor-b"));
            settings.setValue(QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
            settings.setValue(QStringLiteral("PORT"), QString::number(m_fixture.terminal().tcpPort()));
            settings.setValue(QStringLiteral("PWD"), QStringLiteral("0"));
            settings.setValue(QStringLiteral("DEVICE"), QStringLiteral("1"));
            settings.setValue(QStringLiteral("SKPD"), QStringLiteral("1021"));
            settings.setValue(QStringLiteral("LOKASI"), QStringLiteral("Kantor B"));
        }
        const Run b = run({QStringLiteral("--profile"), QStringLiteral("kantor-b"), QStringLiteral("--pull"),
                           QStringLiteral("all")},
                          0, {}, env);
        QCOMPARE(b.exitCode, 0);
        QCOMPARE(m_fixture.postedRows().size(), 1);
        // The journal's location and name follow from the profile name, under the data home.
        const QString journal = home.filePath(QStringLiteral("data/Kelvara/punch-journal-kantor-b.sqlite"));
        QVERIFY(QFile::exists(journal));
        // The journal must be readable by its owner alone, and its folder open to the owner alone.
        QCOMPARE(fileMode(journal), 0600);
        QCOMPARE(fileMode(home.filePath(QStringLiteral("data/Kelvara"))), 0700);

        // A profile's journal is the program's own, not a file the user named: when it is unreadable it is
        // set aside and a new one started, as for the default journal, instead of refusing the pull.
        {
            // Overwriting the journal with plain text makes it unreadable to the program.
            QFile damaged(journal);
            QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write("not a journal");
        }
        const Run again = run({QStringLiteral("--profile"), QStringLiteral("kantor-b"),
                               QStringLiteral("--pull"), QStringLiteral("all")},
                              0, {}, env);
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        // Exactly one file is set aside with the unreadable suffix, and the pull still exits 0.
        QCOMPARE(QDir(home.filePath(QStringLiteral("data/Kelvara")))
                     .entryList({QStringLiteral("punch-journal-kantor-b.sqlite.unreadable-*")}, QDir::Files)
                     .size(),
                 1);

        // Another profile has none of these settings: nothing to connect to.
        const Run c = run({QStringLiteral("--profile"), QStringLiteral("kantor-c"), QStringLiteral("--pull"),
                           QStringLiteral("all")},
                          0, {}, env);
        // kantor-c has no group in the settings, so it has no port, which fails with the same
        // message as a port that is not a number.
        QCOMPARE(c.exitCode, 1);
        QVERIFY2(c.err.contains(QStringLiteral("must be numbers")), qPrintable(c.err));
    }
};

// The class is declared in this source file, so the moc output included after this macro provides
// its meta-object.
QTEST_MAIN(TestHeadless)
#include "tst_headless.moc"
