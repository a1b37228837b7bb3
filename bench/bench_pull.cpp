// A whole pull, terminal to database, as the program runs it: absence marking, connect, read, post
// every record, counters. Twice on the same log: first into empty attendance tables, then again, when
// every record meets the day row it made the first time.

#include "bench/benchhost.h"
#include "bench/delayproxy.h"
#include "tests/support/emulatorprocess.h"
#include "pull/logtransfer.h"
#include "bench/machinenote.h"
#include "tests/support/privatemariadb.h"
#include "bench/procmemory.h"
#include "journal/punchjournal.h"
#include "bench/staff.h"
#include "bench/statementcounter.h"

#include "posting/attendanceposting.h"
#include "posting/dailyattendance.h"
#include "terminal/termctl.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

using namespace kelvara;

namespace {

constexpr const char *kPostingConnection = "kelvara-bench-posting";
constexpr const char *kStatusConnection = "kelvara-bench-status";
constexpr int kGenerateTimeoutMs = 600000;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

bool openConnection(const testsupport::PrivateMariaDb &server, const QString &name, QString &error,
                    int port = 0)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(server.host());
    db.setPort(port > 0 ? port : server.port());
    db.setUserName(server.user());
    db.setPassword(server.password());
    db.setDatabaseName(server.database());
    // The program's own connection options: a server that stops answering cannot hang the pull.
    db.setConnectOptions(
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=60"));
    if (!db.open()) {
        error = db.lastError().text();
        return false;
    }
    return true;
}

qint64 dayRows()
{
    QSqlQuery q(QSqlDatabase::database(QLatin1String(kStatusConnection), false));
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM tbRwKehadiran")) && q.next() ? q.value(0).toLongLong()
                                                                                    : -1;
}

QString perRecord(qint64 count, qint64 records)
{
    return records > 0 ? QString::number(double(count) / double(records), 'f', 2) : QStringLiteral("-");
}

struct Pass
{
    pull::TransferCounts counts;
    double seconds = 0;
    bench::StatementCounts statements;
    bool statementsKnown = false;
    qint64 benchPeakKib = -1;
    qint64 emulatorPeakKib = -1;
};

Pass runPull(pull::LogTransfer &transfer, const pull::TransferParameters &parameters,
             bench::StatementCounter &counter, qint64 emulatorPid)
{
    Pass pass;
    bench::StatementCounts before, after;
    const bool countedBefore = counter.read(before);
    bench::resetPeak();
    bench::resetPeak(emulatorPid);
    QElapsedTimer clock;
    clock.start();
    pass.counts = transfer.TransferGLogData(pull::PullRange::All, parameters, QDate::currentDate());
    pass.seconds = double(clock.nsecsElapsed()) / 1e9;
    pass.benchPeakKib = bench::peakResidentKib();
    pass.emulatorPeakKib = bench::peakResidentKib(emulatorPid);
    pass.statementsKnown = countedBefore && counter.read(after);
    if (pass.statementsKnown)
        pass.statements = counter.between(before, after);
    return pass;
}

void printPass(const QString &title, const Pass &p, const bench::BenchHost &host)
{
    const pull::TransferCounts &c = p.counts;
    const bench::StatementCounts &s = p.statements;
    out() << '\n' << title << '\n';
    out() << QStringLiteral("  records read        %1 of %2 on the terminal (connected: %3, completed: %4)\n")
                 .arg(c.read)
                 .arg(c.total)
                 .arg(c.connected ? "yes" : "NO")
                 .arg(c.completed ? "yes" : "NO");
    out() << QStringLiteral("  S / D / G           %1 / %2 / %3\n")
                 .arg(c.success)
                 .arg(c.duplicate)
                 .arg(c.other);
    out() << QStringLiteral("  seconds             %1\n").arg(p.seconds, 0, 'f', 2);
    out() << QStringLiteral("  records/s           %1\n")
                 .arg(p.seconds > 0 ? QString::number(double(c.read) / p.seconds, 'f', 0)
                                    : QStringLiteral("-"));
    if (p.statementsKnown) {
        out() << QStringLiteral(
                     "  statements/record   %1 (select %2, insert %3, update %4, delete %5; %6 in all)\n")
                     .arg(perRecord(s.statements(), c.read), perRecord(s.select, c.read),
                          perRecord(s.insert, c.read), perRecord(s.update, c.read),
                          perRecord(s.remove, c.read))
                     .arg(s.statements());
        out() << QStringLiteral("  prepared/record     %1 prepares, %2 executes\n")
                     .arg(perRecord(s.prepare, c.read), perRecord(s.execute, c.read));
        out() << QStringLiteral("  scanned rows/record %1 (rows read by full table scans; %2 in all)\n")
                     .arg(perRecord(s.scannedRows, c.read))
                     .arg(s.scannedRows);
    } else {
        out() << "  statements/record   unknown: the server's counters could not be read\n";
    }
    out() << QStringLiteral("  peak memory         bench %1, emulator %2\n")
                 .arg(bench::mib(p.benchPeakKib), bench::mib(p.emulatorPeakKib));
    out() << QStringLiteral("  day rows after      %1\n").arg(dayRows());
    out() << QStringLiteral("  last message        %1\n")
                 .arg(host.lastMessage().replace(QStringLiteral("\r\n"), QStringLiteral(" | ")));
    if (host.reconnects() > 0)
        out() << QStringLiteral("  !!! the database connection was lost %1 times\n").arg(host.reconnects());
    if (!c.connected || !c.completed || c.other > 0)
        out() << "  !!! the pull did not run cleanly; see the figures above\n";
    out().flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times a whole pull from the emulator into MariaDB."));
    parser.addHelpOption();
    const QCommandLineOption records(QStringLiteral("records"),
                                     QStringLiteral("Records the emulator generates (default 30000)."),
                                     QStringLiteral("N"), QStringLiteral("30000"));
    const QCommandLineOption emulator(QStringLiteral("emulator"), QStringLiteral("The emulator executable."),
                                      QStringLiteral("PATH"), bench::defaultEmulator());
    const QCommandLineOption delayedRecordPath(
        QStringLiteral("delayed-record-path"),
        QStringLiteral("Also pull record by record through the delay (about 18 ms a record: minutes)."));
    parser.addOptions({records, emulator, delayedRecordPath});
    parser.process(app);
    const int recordCount = parser.value(records).toInt();
    if (recordCount <= 0) {
        out() << "--records must be a positive number\n";
        return 2;
    }

    out() << "bench_pull: LogTransfer::TransferGLogData(All) from the emulator into a private MariaDB\n"
          << bench::machineNote() << '\n'
          << (bench::resetPeak()
                  ? "peaks are VmHWM, reset before each pull\n"
                  : "peaks are VmHWM over the whole process life (the kernel refused a reset)\n");
    out().flush();

    QElapsedTimer setup;
    setup.start();
    testsupport::PrivateMariaDb server;
    if (!server.start()) {
        out() << "FAILED to start MariaDB: " << server.error() << '\n';
        return 1;
    }
    out() << QStringLiteral("MariaDB ready in %1 s\n").arg(double(setup.nsecsElapsed()) / 1e9, 0, 'f', 2);

    testsupport::EmulatorProcess child;
    child.setExecutable(parser.value(emulator));
    child.setStartTimeout(kGenerateTimeoutMs);
    QElapsedTimer emulatorStart;
    emulatorStart.start();
    if (!child.start({QStringLiteral("--generate"), QString::number(recordCount)})) {
        out() << "FAILED to start the emulator: " << child.error() << '\n';
        return 1;
    }
    out() << QStringLiteral("emulator with %1 generated records ready in %2 s (not counted)\n")
                 .arg(recordCount)
                 .arg(double(emulatorStart.nsecsElapsed()) / 1e9, 0, 'f', 2);

    QString error;
    bench::StaffSummary staff;
    if (!openConnection(server, QLatin1String(kPostingConnection), error) ||
        !openConnection(server, QLatin1String(kStatusConnection), error) ||
        !bench::addStaff(QSqlDatabase::database(QLatin1String(kStatusConnection)), staff, error)) {
        out() << "FAILED to prepare the database: " << error << '\n';
        return 1;
    }
    out() << QStringLiteral("tbPegawai: %1 employees in work unit %2, %3 on nights, %4 with a shift code\n")
                 .arg(staff.employees)
                 .arg(QLatin1String(bench::kWorkUnit))
                 .arg(staff.nightShift)
                 .arg(staff.withShiftCode);

    bench::StatementCounter counter{QLatin1String(kStatusConnection)};
    if (!counter.calibrate())
        out() << "the server's counters cannot be read: " << counter.error() << '\n';
    else
        out() << QStringLiteral("one counter reading adds %1 select(s) and %2 scanned rows to the counters; "
                                "taken off below\n")
                     .arg(counter.readingCost().select)
                     .arg(counter.readingCost().scannedRows);

    pull::TransferParameters parameters;
    parameters.address = QStringLiteral("127.0.0.1");
    parameters.port = child.tcpPort();
    parameters.workUnits = QLatin1String(bench::kWorkUnit);
    parameters.location = QStringLiteral("Kantor Pusat");
    terminal::TerminalAccess access;
    bool completed = true;

    // The same pulls posted record by record (the reference) and in batches, one after the other in this
    // run: into empty tables, again without a journal (every record meets its row), and with the punch
    // journal, first and repeated (every record already posted).
    const auto pulls = [&](const QString &connection, bool recordByRecord, const QString &mode, bool all) {
        bench::BenchHost host{connection};
        posting::AttendancePosting posting(connection, host);
        posting::DailyAttendance daily(connection, host);
        pull::LogTransfer transfer(access, posting, daily, host);
        transfer.setRecordByRecord(recordByRecord);
        // Empty attendance tables: the day rows and the program's record of what it posted (absent
        // before the first pull; then the statement fails and there is nothing to empty).
        const auto emptyTables = [] {
            QSqlQuery empty(QSqlDatabase::database(QLatin1String(kStatusConnection), false));
            empty.exec(QStringLiteral("TRUNCATE TABLE tbRwKehadiran"));
            empty.exec(QStringLiteral("TRUNCATE TABLE kelvara_posted_punch"));
        };
        emptyTables();
        QTemporaryDir journalDir;
        journal::PunchJournal punchJournal(journalDir.filePath(QStringLiteral("bench-journal.sqlite")));
        if (all) {
            const Pass first = runPull(transfer, parameters, counter, child.pid());
            printPass(mode + QStringLiteral(": first pull, into empty attendance tables"), first, host);
            host.reset();
            const Pass again = runPull(transfer, parameters, counter, child.pid());
            printPass(mode + QStringLiteral(": repeated pull of the same records, no journal"), again, host);
            completed = completed && first.counts.completed && again.counts.completed;
            emptyTables();
        }
        punchJournal.open();
        transfer.setJournal(&punchJournal);
        host.reset();
        const Pass third = runPull(transfer, parameters, counter, child.pid());
        printPass(mode + QStringLiteral(": first pull with the punch journal, into empty attendance tables"),
                  third, host);
        host.reset();
        const Pass fourth = runPull(transfer, parameters, counter, child.pid());
        printPass(mode +
                      QStringLiteral(": repeated pull with the punch journal (every record already posted)"),
                  fourth, host);
        completed = completed && third.counts.completed && fourth.counts.completed;
        access.control().Disconnect();
    };
    pulls(QLatin1String(kPostingConnection), true, QStringLiteral("record by record"), true);
    pulls(QLatin1String(kPostingConnection), false, QStringLiteral("batches"), true);

    // The database across a network: 0.5 ms each way through bench/delayproxy.
    bench::DelayProxy proxy(server.host(), server.port(), std::chrono::microseconds(500));
    const QString delayed = QStringLiteral("kelvara-bench-delayed");
    if (!proxy.start() || !openConnection(server, delayed, error, proxy.port())) {
        out() << "FAILED to connect through the delay proxy: " << proxy.error() << error << '\n';
        return 1;
    }
    const qint64 exchangesBefore = proxy.exchanges();
    pulls(delayed, false, QStringLiteral("batches through 0.5 ms each way"), false);
    out() << QStringLiteral("  round trips through the proxy: %1 for two pulls\n")
                 .arg(proxy.exchanges() - exchangesBefore);
    if (parser.isSet(delayedRecordPath))
        pulls(delayed, true, QStringLiteral("record by record through 0.5 ms each way"), false);
    QSqlDatabase::database(delayed, false).close();
    QSqlDatabase::removeDatabase(delayed);
    proxy.stop();

    access.control().Disconnect();
    child.terminate();
    for (const char *name : {kPostingConnection, kStatusConnection}) {
        QSqlDatabase::database(QLatin1String(name), false).close();
        QSqlDatabase::removeDatabase(QLatin1String(name));
    }
    server.stop();
    return completed ? 0 : 1;
}
