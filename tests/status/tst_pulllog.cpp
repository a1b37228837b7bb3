// The pull log against one private MariaDB, with several terminals (emulators over real sockets) and
// the program itself run as cron runs it: every pull leaves its row, a failed one says what happened,
// --status judges them, and an account that may not create the table still pulls.

#include "journal/punchjournal.h"
#include "posting/attendanceposting.h"
#include "posting/dailyattendance.h"
#include "posting/pulllog.h"
#include "pull/logtransfer.h"
#include "pull/progresslog.h"
#include "seams/clock.h"
#include "posting/attendancedatabase.h"
#include "status/pullrecording.h"
#include "terminal/protocol.h"
#include "tests/support/unusedport.h"
#include "tests/shell/pullfixture.h"
#include "tests/support/rawterminal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;
using namespace kelvara::shell::test;
using kelvara::terminal::protocol::Op;
using kelvara::terminal::protocol::PayloadWriter;
using kelvara::testsupport::unusedPort;

namespace {

// Today's real date in ISO form with the given time appended; on 2024-05-06, for example, "07:45"
// gives "2024-05-06 07:45".
QString today(const QString &time)
{
    return QDate::currentDate().toString(Qt::ISODate) + u' ' + time;
}

// The pull in a program's own process, as the window runs it: the pull component, and the row written
// with status::logPull at its end.
class KeptProgress : public pull::PullProgress
{
public:
    // The pull's last reported message. aDatabaseBackByTheEndGetsTheRow stores it as the logged
    // result.
    QString shown;
    // Each message replaces the one before, so after the transfer only the final summary is left.
    void message(const QString &text) override { shown = text; }
};

} // namespace

// One private MariaDB through m_fx, emulated terminals in m_terminals, and m_dir for the journals
// and the program runs. Each test drops the pull log so it starts without the table.
class TestPullLog : public QObject
{
    Q_OBJECT

    PullFixture m_fx{QStringLiteral("tst_pulllog")};
    // Holds each profile's journal file, and is the directory passed to runProgram.
    QTemporaryDir m_dir;
    // Owns the emulators. resetAll clears it, so a test holds none of the previous test's
    // terminals.
    std::vector<std::unique_ptr<testsupport::EmulatorProcess>> m_terminals;

    // Starts an emulator answering with the given serial and holding the given punches. It keeps
    // ownership in m_terminals and returns a plain pointer, or null with a warning if the emulator
    // failed to start.
    testsupport::EmulatorProcess *startTerminal(const QString &serial, const QList<Punch> &punches)
    {
        auto emulator = std::make_unique<testsupport::EmulatorProcess>();
        QString error;
        if (!startEmulator(*emulator, punches, {QStringLiteral("--serial"), serial}, error)) {
            qWarning("emulator %s: %s", qPrintable(serial), qPrintable(error));
            return nullptr;
        }
        m_terminals.push_back(std::move(emulator));
        return m_terminals.back().get();
    }

    // A headless pull of `port` as profile `profile`, with that profile's own journal.
    QStringList pullArguments(const QString &profile, int port, const QString &user = {})
    {
        testsupport::PrivateMariaDb &db = m_fx.database();
        // The journal is named after the profile (site-a writes site-a.journal in m_dir), so
        // profiles never share one. user replaces only the account name; the password stays the
        // fixture's.
        return {QStringLiteral("--pull"),        QStringLiteral("all"),
                QStringLiteral("--profile"),     profile,
                QStringLiteral("--journal"),     m_dir.filePath(profile + QStringLiteral(".journal")),
                QStringLiteral("--ip"),          QStringLiteral("127.0.0.1"),
                QStringLiteral("--port"),        QString::number(port),
                QStringLiteral("--password"),    QStringLiteral("0"),
                QStringLiteral("--skpd"),        QStringLiteral("1021"),
                QStringLiteral("--lokasi"),      QStringLiteral("Kantor A"),
                QStringLiteral("--db-host"),     db.host(),
                QStringLiteral("--db-port"),     QString::number(db.port()),
                QStringLiteral("--db-user"),     user.isEmpty() ? db.user() : user,
                QStringLiteral("--db-password"), db.password(),
                QStringLiteral("--db-name"),     db.database()};
    }
    // Only the connection flags: what --status needs to reach the database.
    QStringList databaseArguments()
    {
        testsupport::PrivateMariaDb &db = m_fx.database();
        return {QStringLiteral("--db-host"),     db.host(),
                QStringLiteral("--db-port"),     QString::number(db.port()),
                QStringLiteral("--db-user"),     db.user(),
                QStringLiteral("--db-password"), db.password(),
                QStringLiteral("--db-name"),     db.database()};
    }
    ProgramRun run(const QStringList &arguments) { return runProgram(m_dir.path(), arguments); }
    ProgramRun status(const QStringList &extra = {})
    {
        // --status comes first, then the caller's extra flags, then the connection flags.
        return run(QStringList{QStringLiteral("--status")} + extra + databaseArguments());
    }

    // "terminal serial program exit succeeded read S D G unposted" of every row, oldest first.
    QStringList logRows()
    {
        // IFNULL turns missing values into the text NULL, so rows compare as plain strings, and
        // ORDER BY id gives insertion order. For example, "SN-A SN-A site-a 0 1 2 2 0 0 0" reads:
        // terminal SN-A, serial SN-A, program site-a, exit 0, succeeded, 2 read, 2 posted, no
        // duplicates, no others, nothing unposted.
        return m_fx.select(QStringLiteral(
            "SELECT terminal, IFNULL(serial_number, 'NULL'), program, IFNULL(exit_code, 'NULL'), succeeded, "
            "records_read, posted_success, posted_duplicate, posted_other, unposted FROM kelvara_pull_log "
            "ORDER BY id"));
    }
    QString scalar(const QString &sql)
    {
        const QStringList rows = m_fx.select(sql);
        // With no row, the "<no row>" marker makes a comparison fail visibly instead of matching
        // an empty string.
        return rows.isEmpty() ? QStringLiteral("<no row>") : rows.constFirst();
    }
    bool resetAll(const QList<int> &employees)
    {
        m_terminals.clear();
        // Dropping the log table makes each test start without it, so the pulls below must create
        // it themselves.
        return m_fx.resetDatabase(employees) &&
               m_fx.database().execute(QStringLiteral("DROP TABLE IF EXISTS kelvara_pull_log"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_fx.startDatabase(), qPrintable(m_fx.error()));
    }

    // Two terminals, two programs, one database: each pull leaves one row naming its terminal by serial,
    // its profile, its counts and its exit code, and the terminal's clock drift as read.
    void everyPullWritesItsRow()
    {
        QVERIFY(resetAll({1001, 1002, 1003}));
        auto *a =
            startTerminal(QStringLiteral("SN-A"), {punch(1001, today("07:45")), punch(1002, today("07:50"))});
        auto *b = startTerminal(QStringLiteral("SN-B"), {punch(1003, today("07:55"))});
        QVERIFY(a && b);
        // B's clock two minutes ahead.
        const QDateTime ahead = QDateTime::currentDateTime().addSecs(120);
        // Sets B's clock 120 seconds ahead by a direct SetDeviceTime to machine 1. A reply of 0 is
        // required before the pulls start.
        QCOMPARE(testsupport::rawRequest(b->tcpPort(), 1, 0, Op::SetDeviceTime,
                                         PayloadWriter()
                                             .i32(1)
                                             .i32(ahead.date().year())
                                             .i32(ahead.date().month())
                                             .i32(ahead.date().day())
                                             .i32(ahead.time().hour())
                                             .i32(ahead.time().minute())
                                             .i32(ahead.time().second())
                                             .data()),
                 std::optional<qint32>(0));

        const ProgramRun ra = run(pullArguments(QStringLiteral("site-a"), a->tcpPort()));
        QVERIFY2(ra.exitCode == 0, qPrintable(ra.output));
        const ProgramRun rb = run(pullArguments(QStringLiteral("site-b"), b->tcpPort()));
        QVERIFY2(rb.exitCode == 0, qPrintable(rb.output));
        // A's run did not print the "not logged" message, so its row was written.
        QVERIFY2(!ra.output.contains(QStringLiteral("Log tarikan tidak dicatat")), qPrintable(ra.output));

        QCOMPARE(logRows(),
                 (QStringList{"SN-A SN-A site-a 0 1 2 2 0 0 0", "SN-B SN-B site-b 0 1 1 1 0 0 0"}));
        const int driftA =
            scalar(QStringLiteral("SELECT clock_drift_seconds FROM kelvara_pull_log WHERE terminal = 'SN-A'"))
                .toInt();
        const int driftB =
            scalar(QStringLiteral("SELECT clock_drift_seconds FROM kelvara_pull_log WHERE terminal = 'SN-B'"))
                .toInt();
        // A's drift must be within 2 seconds, and B's between 115 and 125, which leaves room for
        // the time the runs take around the 120 seconds set.
        QVERIFY2(qAbs(driftA) <= 2, qPrintable(QString::number(driftA)));
        QVERIFY2(driftB >= 115 && driftB <= 125, qPrintable(QString::number(driftB)));
        // Each comparison in the query yields 1 when it holds. logged_at must lie within 300
        // seconds of UTC_TIMESTAMP(), so it is stored in UTC. The address is kept as ip:port.
        QCOMPARE(scalar(QStringLiteral("SELECT address, terminal_number, pull_range, host <> '', "
                                       "program_version <> '', started_at <= ended_at, "
                                       "ABS(TIMESTAMPDIFF(SECOND, logged_at, UTC_TIMESTAMP())) < 300 "
                                       "FROM kelvara_pull_log WHERE terminal = 'SN-A'")),
                 QStringLiteral("127.0.0.1:%1 1 all 1 1 1 1").arg(a->tcpPort()));
        // The row's result holds the summary the pull printed.
        QVERIFY2(scalar(QStringLiteral("SELECT result FROM kelvara_pull_log WHERE terminal = 'SN-A'"))
                     .contains(QStringLiteral("Proses Transfer SELESAI (2 data diproses)")),
                 qPrintable(scalar(QStringLiteral("SELECT result FROM kelvara_pull_log"))));
    }

    // The window's pulls write their rows too: the window's settings section as the program, no exit code,
    // the summary it showed as the result.
    void theWindowsPullWritesItsRow()
    {
        QVERIFY(resetAll({1001}));
        auto *a = startTerminal(QStringLiteral("SN-WIN"), {punch(1001, today("07:45"))});
        QVERIFY(a);
        auto w = m_fx.window();
        shell::test::typeInto(shell::test::form(w).txtPortNo, QString::number(a->tcpPort()));
        QTest::mouseClick(shell::test::form(w).Command1, Qt::LeftButton);
        const QString shown = shell::test::form(w).lblMessage->text();
        QVERIFY2(shown.startsWith(QStringLiteral("Proses Transfer SELESAI (1 data diproses)")), qPrintable(shown));
        // tst_pulllog is the name m_fx was built with, which the window uses as its settings
        // section.
        QCOMPARE(logRows(), QStringList{"SN-WIN SN-WIN tst_pulllog NULL 1 1 1 0 0 0"});
        // On one line, as the column is read.
        QCOMPARE(scalar(QStringLiteral("SELECT result FROM kelvara_pull_log")), shown.simplified());
    }

    // A terminal that is gone: the row says so under the serial its route last had, so the terminal's
    // line turns failed instead of a new line appearing; the status then flags it and fails.
    void aTerminalGoneIsLoggedUnderItsSerial()
    {
        QVERIFY(resetAll({1001}));
        auto *a = startTerminal(QStringLiteral("SN-A"), {punch(1001, today("07:45"))});
        QVERIFY(a);
        const QStringList arguments = pullArguments(QStringLiteral("site-gone"), a->tcpPort());
        // This first pull succeeds, so the route's serial SN-A is known before the terminal is
        // killed.
        QCOMPARE(run(arguments).exitCode, 0);
        a->kill();
        const ProgramRun gone = run(arguments);
        // An unreachable terminal ends the run with exit code 2.
        QVERIFY2(gone.exitCode == 2, qPrintable(gone.output));
        // The failed pull adds a second SN-A row: exit 2, not succeeded, all counts zero.
        QCOMPARE(logRows(),
                 (QStringList{"SN-A SN-A site-gone 0 1 1 1 0 0 0", "SN-A SN-A site-gone 2 0 0 0 0 0 0"}));
        QVERIFY(scalar(QStringLiteral("SELECT result FROM kelvara_pull_log ORDER BY id DESC"))
                    .startsWith(QStringLiteral("the terminal cannot be reached")));
        // Nothing was read from the terminal, so no clock drift was stored.
        QVERIFY(scalar(QStringLiteral("SELECT clock_drift_seconds FROM kelvara_pull_log ORDER BY id DESC")) ==
                QStringLiteral("NULL"));

        // A route never pulled before has no serial to go by: its route names it.
        const int nowhere = unusedPort();
        // unusedPort gives a port nothing listens on: a route that has never answered.
        QStringList elsewhere = pullArguments(QStringLiteral("site-new"), nowhere);
        QCOMPARE(run(elsewhere).exitCode, 2);
        // With no serial ever read, the terminal is named machine number, then @, then
        // address:port, and serial_number stays NULL.
        QCOMPARE(scalar(QStringLiteral("SELECT terminal, IFNULL(serial_number, 'NULL') FROM kelvara_pull_log "
                                       "ORDER BY id DESC")),
                 QStringLiteral("1@127.0.0.1:%1 NULL").arg(nowhere));
    }

    // Refused settings send the database nothing, their row included.
    void refusedSettingsWriteNoRow()
    {
        QVERIFY(resetAll({1001}));
        auto *a = startTerminal(QStringLiteral("SN-A"), {punch(1001, today("07:45"))});
        QVERIFY(a);
        // Creating the table first means an empty logRows shows that no row was written, not just
        // that the table was missing.
        QVERIFY(m_fx.database().execute(posting::PullLog::script()));
        QStringList arguments = pullArguments(QStringLiteral("site-refused"), a->tcpPort());
        // Replaces the value following --skpd with a string the program must refuse.
        arguments[arguments.indexOf(QStringLiteral("--skpd")) + 1] =
            QStringLiteral("1021; drop table tbPegawai");
        // Refused settings end the run with exit code 1 before any row is written.
        QCOMPARE(run(arguments).exitCode, 1);
        QCOMPARE(logRows(), QStringList());
    }

    // The database killed mid-pull and still down at the end: no row, and the output says so; the next
    // pull, the server back, writes its own.
    void aDatabaseStillGoneWritesNothingAndSaysSo()
    {
        QVERIFY(resetAll({101}));
        auto *a = startTerminal(QStringLiteral("SN-A"), {punch(101, "2024-05-06 07:45")});
        QVERIFY(a);
        // The table exists beforehand, so the empty logRows below comes from the lost connection
        // and not from a missing table.
        QVERIFY(m_fx.database().execute(posting::PullLog::script()));
        const QStringList arguments = pullArguments(QStringLiteral("site-lost"), a->tcpPort());
        ProgramRun lost;
        {
            // The fault kills the server during the batch for 2024-05-06, the date of the punch.
            // It is scoped so it ends before the server is restarted.
            MidBatchFault fault(m_fx.database(), MidBatchFault::Kind::KillServer,
                                QStringLiteral("2024-05-06"));
            lost = run(arguments);
            QVERIFY(fault.happened());
        }
        // Losing the database ends the run with exit code 8, and the output says the row was not
        // logged.
        QVERIFY2(lost.exitCode == 8, qPrintable(lost.output));
        QVERIFY2(lost.output.contains(QStringLiteral("Log tarikan tidak dicatat di database")),
                 qPrintable(lost.output));
        QVERIFY2(m_fx.database().start(), qPrintable(m_fx.database().error()));
        // Removes the fault's trigger from the restarted server, so later runs post normally.
        QVERIFY(MidBatchFault::dropFaultTrigger(m_fx.database()));
        QCOMPARE(logRows(), QStringList());

        // The same arguments, with the server back: this run posts the punch and writes one row.
        const ProgramRun back = run(arguments);
        QVERIFY2(back.exitCode == 0, qPrintable(back.output));
        QCOMPARE(logRows(), QStringList{"SN-A SN-A site-lost 0 1 1 1 0 0 0"});
    }

    // The database lost mid-pull and back by the pull's end, in the window's way of pulling (the pull
    // component in the program's process): the row says what happened, the punches left unposted.
    void aDatabaseBackByTheEndGetsTheRow()
    {
        QVERIFY(resetAll({101}));
        auto *a = startTerminal(QStringLiteral("SN-W"),
                                {punch(101, "2024-05-06 07:45"), punch(101, "2024-05-06 16:05")});
        QVERIFY(a);
        testsupport::PrivateMariaDb &server = m_fx.database();
        // The port is passed as text, as DatabaseParameters takes it.
        const posting::DatabaseParameters parameters{server.host(), QString::number(server.port()),
                                                   server.user(), server.password(), server.database()};
        posting::AttendanceDatabase database;
        QVERIFY(database.OpenDatabase(parameters));
        // logPull writes its row through this named connection, the one AttendanceDatabase opened.
        const QString connection = QString::fromLatin1(posting::AttendanceDatabase::kConnectionName);
        journal::PunchJournal journal(m_dir.filePath(QStringLiteral("component.journal")),
                                      journal::JournalFileOwner::User);
        // The journal must open, not be refused; LogTransfer is given it below.
        QVERIFY(!journal.open().refused);
        KeptProgress progress;
        terminal::TerminalAccess access;
        access.setMachineNumber(1);
        access.setRoute({QString(), QStringLiteral("127.0.0.1"), a->tcpPort()});
        pull::LogTransfer transfer(access, database, &journal);

        // Filled as a window pull would fill it. counts and result come from the transfer below.
        status::FinishedPull finished;
        finished.route.address = QStringLiteral("127.0.0.1");
        finished.route.port = a->tcpPort();
        finished.parameters.workUnits = QStringLiteral("1021");
        finished.parameters.location = QStringLiteral("Kantor A");
        finished.range = pull::PullRange::All;
        finished.program = QStringLiteral("window");
        finished.started = QDateTime::currentDateTimeUtc();
        {
            MidBatchFault fault(server, MidBatchFault::Kind::KillServer, QStringLiteral("2024-05-06"));
            // The transfer runs while the fault kills the server during the 2024-05-06 batch.
            // counts.stop must then say the database was lost.
            finished.counts =
                transfer.TransferGLogData(finished.range, finished.parameters, QDate::currentDate(), progress);
            QVERIFY(fault.happened());
        }
        // The terminal is disconnected before the row is written, so logPull runs against an idle
        // terminal.
        access.control().Disconnect();
        QCOMPARE(finished.counts.stop, pull::PullStop::DatabaseLost);
        // The row's result is the last message the pull showed.
        finished.result = progress.shown;

        // Still down: the text for the operator, and nothing to do for an administrator.
        const QString notWritten = status::logPull(connection, finished, &journal, 365,
                                                   [&] { return database.OpenDatabase(parameters); });
        QVERIFY2(notWritten.startsWith(QStringLiteral("Log tarikan tidak dicatat di database")),
                 qPrintable(notWritten));
        // The text carries no print-schema hint.
        QVERIFY2(!notWritten.contains(QStringLiteral("print-schema")), qPrintable(notWritten));

        QVERIFY2(server.start(), qPrintable(server.error()));
        QVERIFY(MidBatchFault::dropFaultTrigger(server));
        // An empty return means the row was written.
        const QString written = status::logPull(connection, finished, &journal, 365,
                                                [&] { return database.OpenDatabase(parameters); });
        QVERIFY2(written.isEmpty(), qPrintable(written));
        // Reading the row: not succeeded, 2 read, 0 posted as success or duplicate, 2 counted as
        // other, and 2 left unposted.
        QCOMPARE(logRows(), QStringList{"SN-W SN-W window NULL 0 2 0 0 2 2"});
        // The result holds the connection-lost message the pull showed.
        QVERIFY2(scalar(QStringLiteral("SELECT result FROM kelvara_pull_log"))
                     .contains(QStringLiteral("Koneksi MySQL Terputus")),
                 qPrintable(scalar(QStringLiteral("SELECT result FROM kelvara_pull_log"))));
    }

    // Three terminals: one fine, one failed, one whose last good pull is old. --status lists them worst
    // first, and its exit code follows the threshold.
    void statusOrdersFlagsAndExits()
    {
        QVERIFY(resetAll({1001}));
        auto *fine = startTerminal(QStringLiteral("SN-FINE"), {punch(1001, today("07:45"))});
        auto *old = startTerminal(QStringLiteral("SN-OLD"), {punch(1001, today("07:46"))});
        auto *broken = startTerminal(QStringLiteral("SN-BROKEN"), {punch(1001, today("07:47"))});
        QVERIFY(fine && old && broken);
        // Each of the three profiles pulls its own terminal once, and each pull succeeds.
        for (auto [profile, terminal] :
             {std::pair{"p-fine", fine}, std::pair{"p-old", old}, std::pair{"p-broken", broken}})
            QCOMPARE(run(pullArguments(QString::fromLatin1(profile), terminal->tcpPort())).exitCode, 0);
        // Moves SN-OLD's row two hours back, old enough for the default threshold to flag it
        // stale.
        QVERIFY(m_fx.database().execute(QStringLiteral("UPDATE kelvara_pull_log SET logged_at = logged_at - "
                                                       "INTERVAL 2 HOUR WHERE terminal = 'SN-OLD'")));
        broken->kill();
        // The second pull of the killed terminal fails with exit code 2, so its latest row is a
        // failure.
        QCOMPARE(run(pullArguments(QStringLiteral("p-broken"), broken->tcpPort())).exitCode, 2);

        const ProgramRun report = status();
        // Any failed or stale terminal makes --status exit with 1.
        QVERIFY2(report.exitCode == 1, qPrintable(report.output));
        QStringList states;
        // Skips the two header lines, then keeps each line's first two whitespace-separated
        // fields: the state and the terminal.
        for (const QString &line : report.output.split(u'\n', Qt::SkipEmptyParts).mid(2))
            states << line.section(u' ', 0, 0, QString::SectionSkipEmpty) + u' ' +
                          line.section(u' ', 1, 1, QString::SectionSkipEmpty);
        QCOMPARE(states, (QStringList{"FAILED SN-BROKEN", "STALE SN-OLD", "OK SN-FINE"}));
        QVERIFY2(report.output.contains(QStringLiteral("[last good pull")), qPrintable(report.output));

        // A threshold past the old pull leaves only the failed terminal wrong.
        const ProgramRun lenient = status({QStringLiteral("--stale-after"), QStringLiteral("3h")});
        QCOMPARE(lenient.exitCode, 1);
        QVERIFY2(lenient.output.contains(QStringLiteral("1 failed, 0 stale, 2 ok")),
                 qPrintable(lenient.output));

        // The broken terminal back and pulled: all is well within three hours, not within one.
        QVERIFY(broken->start({QStringLiteral("--serial"), QStringLiteral("SN-BROKEN")}));
        QCOMPARE(run(pullArguments(QStringLiteral("p-broken"), broken->tcpPort())).exitCode, 0);
        QCOMPARE(status({QStringLiteral("--stale-after"), QStringLiteral("3h")}).exitCode, 0);
        // 90 minutes is less than the two hours since SN-OLD's last good pull, so SN-OLD turns
        // stale again.
        QCOMPARE(status({QStringLiteral("--stale-after"), QStringLiteral("90m")}).exitCode, 1);

        const ProgramRun json =
            status({QStringLiteral("--json"), QStringLiteral("--stale-after"), QStringLiteral("1h")});
        QCOMPARE(json.exitCode, 1);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json.output.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(json.output));
        const QJsonArray terminals = doc[QStringLiteral("terminals")].toArray();
        QCOMPARE(terminals.size(), 3);
        // With the 1 hour threshold, SN-OLD is the only terminal not ok and is listed first. Its
        // age is at least 7200 seconds, from the two-hour shift.
        QCOMPARE(terminals.at(0)[QStringLiteral("terminal")].toString(), QStringLiteral("SN-OLD"));
        QCOMPARE(terminals.at(0)[QStringLiteral("state")].toString(), QStringLiteral("stale"));
        QVERIFY(terminals.at(0)[QStringLiteral("ageSeconds")].toInteger() >= 7200);
        for (const QJsonValue &t : terminals) {
            if (t[QStringLiteral("terminal")].toString() == QLatin1String("SN-FINE"))
                QCOMPARE(t[QStringLiteral("program")].toString(), QStringLiteral("p-fine"));
        }
        // toBool(true) defaults to true, so a missing "healthy" key fails the comparison instead
        // of passing.
        QCOMPARE(doc[QStringLiteral("healthy")].toBool(true), false);
    }

    void statusRefusesWhatItCannotJudge_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QString>("says");
        QTest::newRow("bad duration") << QStringList{QStringLiteral("--stale-after"), QStringLiteral("soon")}
                                      << false << "--stale-after needs a duration";
        QTest::newRow("with --pull") << QStringList{QStringLiteral("--pull"), QStringLiteral("all")} << false
                                     << "leave out --pull";
        QTest::newRow("--json without --status")
            << QStringList{QStringLiteral("--json")} << false << "applies only with --status";
        QTest::newRow("no pull log yet") << QStringList() << true << "No pull has been logged";
    }
    void statusRefusesWhatItCannotJudge()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, dropTable);
        QFETCH(QString, says);
        if (dropTable)
            QVERIFY(m_fx.database().execute(QStringLiteral("DROP TABLE IF EXISTS kelvara_pull_log")));
        // --status is prepended unless the row checks --json on its own.
        const bool withStatus = !arguments.contains(QStringLiteral("--json"));
        const ProgramRun r = run((withStatus ? QStringList{QStringLiteral("--status")} : QStringList()) +
                                 arguments + databaseArguments());
        // Every refused call exits with 1, and its output names the reason.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.output.contains(says), qPrintable(r.output));
    }

    void statusWithoutTheDatabaseFails()
    {
        const ProgramRun r =
            run({QStringLiteral("--status"), QStringLiteral("--json"), QStringLiteral("--db-host"),
                 QStringLiteral("127.0.0.1"), QStringLiteral("--db-port"), QString::number(unusedPort())});
        QCOMPARE(r.exitCode, 1);
        // Text may come before the JSON, so parsing starts at the first '{'. healthy must be false
        // when the database cannot be reached.
        const QString json = r.output.mid(r.output.indexOf(u'{'));
        QCOMPARE(QJsonDocument::fromJson(json.toUtf8())[QStringLiteral("healthy")].toBool(true), false);
    }

    // Rows older than the retention go at the next pull; the retention is the administrator's.
    void oldRowsArePruned_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("kept");
        // Every row is aged 400 days. The default retention of a year removes the old row and
        // keeps the new one, giving 1; a retention of 500 days keeps both, giving 2.
        QTest::newRow("default, a year") << QStringList() << "1";
        QTest::newRow("longer retention")
            << QStringList{QStringLiteral("--pull-log-retention-days"), QStringLiteral("500")} << "2";
    }
    void oldRowsArePruned()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, kept);
        QVERIFY(resetAll({1001}));
        auto *a = startTerminal(QStringLiteral("SN-A"), {punch(1001, today("07:45"))});
        QVERIFY(a);
        const QStringList arguments = pullArguments(QStringLiteral("site-prune"), a->tcpPort());
        QCOMPARE(run(arguments).exitCode, 0);
        QVERIFY(m_fx.database().execute(
            QStringLiteral("UPDATE kelvara_pull_log SET logged_at = logged_at - INTERVAL 400 DAY")));
        // Pruning happens during this second pull, with the retention given by extra.
        QCOMPARE(run(arguments + extra).exitCode, 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM kelvara_pull_log")), kept);
    }

    // An account that may not create the table: the pull posts as ever and says what the administrator
    // runs, and what it prints makes the table.
    void anAccountThatMayNotCreateTheTable()
    {
        QVERIFY(resetAll({1001}));
        auto *a = startTerminal(QStringLiteral("SN-A"), {punch(1001, "2024-05-06 07:45")});
        QVERIFY(a);
        // The limited account, with the same password, in place of the fixture's administrator.
        const QStringList arguments =
            pullArguments(QStringLiteral("site-limited"), a->tcpPort(), m_fx.database().limitedUser());
        const ProgramRun limited = run(arguments);
        QVERIFY2(limited.exitCode == 0, qPrintable(limited.output));
        // Posting is unaffected: the punch is in the attendance table.
        QCOMPARE(m_fx.postedRows(), QStringList{"1001 2024-05-06 07:45 NULL"});
        // The output says the row was not logged, and names both the schema command and the table.
        QVERIFY2(limited.output.contains(QStringLiteral("Log tarikan tidak dicatat di database")) &&
                     limited.output.contains(QStringLiteral("kelvara --print-schema")) &&
                     limited.output.contains(QStringLiteral("kelvara_pull_log")),
                 qPrintable(limited.output));
        // The table is still absent after the limited account's run.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_NAME = "
                                       "'kelvara_pull_log'")),
                 QStringLiteral("0"));

        // --print-schema needs no database flags. Running its output on the fixture's connection
        // creates the table.
        const ProgramRun schema = run({QStringLiteral("--print-schema")});
        QCOMPARE(schema.exitCode, 0);
        QVERIFY(schema.output.contains(QStringLiteral("CREATE TABLE IF NOT EXISTS kelvara_pull_log")));
        QVERIFY(m_fx.database().execute(schema.output));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_NAME = "
                                       "'kelvara_pull_log'")),
                 QStringLiteral("1"));
    }
};

QTEST_MAIN(TestPullLog)
#include "tst_pulllog.moc"
