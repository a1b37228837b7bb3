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
#include "posting/attendancedatabase.h"
#include "posting/dailyattendance.h"
#include "posting/postingrecords.h"
#include "seams/clock.h"
#include "terminal/termctl.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QDateTime>
#include <QTextStream>

using namespace kelvara;

namespace {

// The pull's connection is the program's one (AttendanceDatabase's name); the counters are read apart.
constexpr const char *kPostingConnection = posting::AttendanceDatabase::kConnectionName;
// A second connection, always direct to the server, for counting rows, adding staff, emptying
// tables and reading the statement counters.
constexpr const char *kStatusConnection = "kelvara-bench-status";
// Ten minutes to start, because the emulator builds its whole log with --generate before start()
// returns.
constexpr int kGenerateTimeoutMs = 600000;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// A port of 0 or less means the server's own port.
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

// Rows in the day table, read on the status connection; -1 if the query fails.
qint64 dayRows()
{
    QSqlQuery q(QSqlDatabase::database(QLatin1String(kStatusConnection), false));
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM tbRwKehadiran")) && q.next() ? q.value(0).toLongLong()
                                                                                    : -1;
}

// Count per record to two decimals: 90000 over 30000 prints "3.00". Zero records prints "-".
QString perRecord(qint64 count, qint64 records)
{
    return records > 0 ? QString::number(double(count) / double(records), 'f', 2) : QStringLiteral("-");
}

// One pull's figures. statementsKnown is false when either counter reading failed, and a peak of
// -1 means unknown.
struct Pass
{
    pull::TransferCounts counts;
    double seconds = 0;
    bench::StatementCounts statements;
    bool statementsKnown = false;
    qint64 benchPeakKib = -1;
    qint64 emulatorPeakKib = -1;
};

// Reads the counters and resets both processes' peaks before the clock starts, and reads peaks and
// counters after it stops, so the counter queries fall outside the timed pull. The pull covers the
// whole log (All) against today's date.
Pass runPull(pull::LogTransfer &transfer, const pull::TransferParameters &parameters,
             bench::StatementCounter &counter, qint64 emulatorPid, bench::BenchHost &host)
{
    Pass pass;
    bench::StatementCounts before, after;
    const bool countedBefore = counter.read(before);
    bench::resetPeak();
    bench::resetPeak(emulatorPid);
    QElapsedTimer clock;
    clock.start();
    pass.counts = transfer.TransferGLogData(pull::PullRange::All, parameters, QDate::currentDate(), host);
    pass.seconds = double(clock.nsecsElapsed()) / 1e9;
    pass.benchPeakKib = bench::peakResidentKib();
    pass.emulatorPeakKib = bench::peakResidentKib(emulatorPid);
    pass.statementsKnown = countedBefore && counter.read(after);
    // between() gives the difference of the two readings, with what one reading adds taken off
    // (see calibrate below).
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
    // Success, duplicate and other counts from the transfer.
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
    // The host's last message may hold CRLF; " | " keeps it on one line.
    out() << QStringLiteral("  last message        %1\n")
                 .arg(host.lastMessage().replace(QStringLiteral("\r\n"), QStringLiteral(" | ")));
    if (host.reconnects() > 0)
        out() << QStringLiteral("  !!! the database connection was lost %1 times\n").arg(host.reconnects());
    // A warning when the pull did not connect, did not complete, or counted any other result.
    if (!c.connected || !c.completed || c.other > 0)
        out() << "  !!! the pull did not run cleanly; see the figures above\n";
    out().flush();
}


// The floor under a pull into MariaDB: the pull's own day rows, as they stand after it, written into an
// empty copy of the table by multi-row INSERTs as large as the server takes (its max_allowed_packet), on
// the given connection. Seconds, or a negative number with `error`.
double mariaDbFloor(const QString &connection, QString &error)
{
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    QSqlQuery q(db);
    // A new, empty table with the same structure, so the floor inserts meet no existing rows and
    // no history.
    if (!q.exec(QStringLiteral("DROP TABLE IF EXISTS bench_floor")) ||
        !q.exec(QStringLiteral("CREATE TABLE bench_floor LIKE tbRwKehadiran")) ||
        !q.exec(QStringLiteral("SELECT @@max_allowed_packet")) || !q.next()) {
        error = q.lastError().text();
        return -1;
    }
    // Statements are kept under half of max_allowed_packet: a packet of 16777216 allows 8388608.
    const qint64 packet = q.value(0).toLongLong() / 2;
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    // Rows are read forward-only in id order and built into statements before the clock starts.
    if (!rows.exec(QStringLiteral("SELECT * FROM tbRwKehadiran ORDER BY id"))) {
        error = rows.lastError().text();
        return -1;
    }
    const QSqlRecord columns = rows.record();
    QString head = QStringLiteral("INSERT INTO bench_floor (");
    for (int c = 0; c < columns.count(); ++c)
        head += (c > 0 ? QStringLiteral(",") : QString()) + columns.fieldName(c);
    head += QStringLiteral(") VALUES ");
    QStringList statements;
    QString statement;
    while (rows.next()) {
        QString tuple = QStringLiteral("(");
        for (int c = 0; c < columns.count(); ++c) {
            QSqlField field = rows.record().field(c);
            // The driver formats each value as an SQL literal, quoted as this connection needs.
            tuple += (c > 0 ? QStringLiteral(",") : QString()) + db.driver()->formatValue(field);
        }
        tuple += u')';
        // A statement is closed when the next tuple would pass the limit. A single tuple over the
        // limit still goes alone in its own statement.
        if (!statement.isEmpty() && statement.size() + tuple.size() > packet) {
            statements << statement;
            statement.clear();
        }
        // The first tuple of a statement gets the INSERT head, the later ones a comma.
        statement += (statement.isEmpty() ? head : QStringLiteral(",")) + tuple;
    }
    if (!statement.isEmpty())
        statements << statement;
    // Only executing the statements is timed.
    QElapsedTimer clock;
    clock.start();
    for (const QString &insert : std::as_const(statements)) {
        if (!q.exec(insert)) {
            error = q.lastError().text();
            return -1;
        }
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    q.exec(QStringLiteral("DROP TABLE bench_floor"));
    return seconds;
}

// The floor under the journal: `punches` punches into a new SQLite file of the journal's durability (WAL,
// synchronous FULL), in one transaction through one reused prepared statement.
double sqliteFloor(int punches, QString &error)
{
    QTemporaryDir dir;
    // db and q live in the inner block so they are gone before removeDatabase, which Qt requires
    // of a connection it removes.
    const QString name = QStringLiteral("kelvara-bench-sqlite-floor");
    double seconds = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dir.filePath(QStringLiteral("floor.sqlite")));
        QSqlQuery q(db);
        if (!db.open() || !q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) ||
            !q.exec(QStringLiteral("PRAGMA synchronous = FULL")) ||
            !q.exec(QStringLiteral("CREATE TABLE punch (terminal TEXT NOT NULL, enrolment TEXT NOT NULL, "
                                   "verify_mode TEXT NOT NULL, punch_time TEXT NOT NULL, first_read_at TEXT "
                                   "NOT NULL, PRIMARY KEY (terminal, punch_time, enrolment, verify_mode)) "
                                   "WITHOUT ROWID"))) {
            error = q.lastError().text() + db.lastError().text();
        } else {
            QElapsedTimer clock;
            clock.start();
            bool ok = db.transaction() &&
                      q.prepare(QStringLiteral("INSERT INTO punch VALUES (?, ?, ?, ?, ?)"));
            // One first-read time is shared by all rows.
            const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
            for (int i = 0; ok && i < punches; ++i) {
                q.bindValue(0, QStringLiteral("bench"));
                // Enrolment cycles through 1001 to 1300.
                q.bindValue(1, QString::number(1001 + i % 300));
                q.bindValue(2, QStringLiteral("1"));
                // Each punch is a minute after the one before, from a fixed start, so no primary
                // key repeats: i = 1 gives 2024-05-01T07:01:00.
                q.bindValue(3, QDateTime(QDate(2024, 5, 1), QTime(7, 0)).addSecs(i * 60).toString(Qt::ISODate));
                q.bindValue(4, now);
                ok = q.exec();
            }
            // The commit runs only if every insert succeeded. On any failure seconds stays -1 and
            // error holds both texts.
            ok = ok && db.commit();
            if (ok)
                seconds = double(clock.nsecsElapsed()) / 1e9;
            else
                error = q.lastError().text() + db.lastError().text();
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return seconds;
}

// A figure beside its floor.
QString againstFloor(double seconds, double floor)
{
    // Seconds over the floor: 6.0 s against 1.5 s prints 4.00x. A floor of zero or less prints 0.
    return QStringLiteral("%1 s, %2x the floor of %3 s")
        .arg(seconds, 0, 'f', 3)
        .arg(floor > 0 ? seconds / floor : 0, 0, 'f', 2)
        .arg(floor, 0, 'f', 3);
}

// Remembers a repair of the employee keys made yesterday: the state of any day after the first.
bool rememberRepairYesterday(QString &error)
{
    QSqlQuery q(QSqlDatabase::database(QLatin1String(kStatusConnection), false));
    // The posting schema is created first, so kelvara_meta exists for the insert below.
    for (const QString &statement : posting::postingRecordsSchema()) {
        if (!q.exec(statement)) {
            error = q.lastError().text();
            return false;
        }
    }
    // Inserts or overwrites key_repair_day with yesterday by the server's date.
    if (!q.exec(QStringLiteral("INSERT INTO kelvara_meta (name, value) VALUES ('key_repair_day', "
                               "DATE(NOW()) - INTERVAL 1 DAY) ON DUPLICATE KEY UPDATE value = VALUES(value)"))) {
        error = q.lastError().text();
        return false;
    }
    return true;
}

// `rows` rows of days before the emulator's punches (more than 31 days back), 300 employees a day, with
// their keys as the employee table has them.
bool addHistory(qint64 rows, QString &error)
{
    QSqlQuery q(QSqlDatabase::database(QLatin1String(kStatusConnection), false));
    // Inserts in chunks of 100000 rows: 250000 rows uses seq_0_to_99999, then
    // seq_100000_to_199999, then seq_200000_to_249999.
    const qint64 chunk = 100000;
    for (qint64 at = 0; at < rows; at += chunk) {
        const qint64 end = std::min(rows, at + chunk) - 1;
        // Employee is 1001 + seq mod 300, and the date is 40 + seq div 300 days back: seq 0 to 299
        // fall 40 days back, seq 300 falls 41. Every history row is at least 40 days old.
        const QString sql =
            QStringLiteral("INSERT INTO tbRwKehadiran (id_contact, tgl, masuk, keluar, jadwal_masuk, jadwal_keluar, "
                           "status, hadir, verifikasi, lokasi, skpd, idtbPegawai) SELECT 1001 + seq MOD 300, "
                           "CURDATE() - INTERVAL (40 + seq DIV 300) DAY, '07:31', '16:02', '07:30', '16:00', NULL, "
                           "1, 'Jari', 'Kantor Pusat', '%1', CONCAT('PG', 1001 + seq MOD 300) FROM seq_%2_to_%3")
                .arg(QLatin1String(bench::kWorkUnit))
                .arg(at)
                .arg(end);
        if (!q.exec(sql)) {
            error = q.lastError().text();
            return false;
        }
    }
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The pull's pauses for a real terminal are not the pull's work: the emulator needs none.
    seams::Clock::setPausesSkipped(true);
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
    const QCommandLineOption recordPath(
        QStringLiteral("record-path"),
        QStringLiteral("Also pull record by record, the reference (about 50 s for 30000 records)."));
    const QCommandLineOption history(
        QStringLiteral("history"),
        QStringLiteral("Also time the day's first pull into a table holding N rows of earlier days."),
        QStringLiteral("N"));
    parser.addOptions({records, emulator, delayedRecordPath, recordPath, history});
    parser.process(app);
    // A value that is not a number gives 0, which is refused below.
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
    posting::AttendanceDatabase database;
    // Opens the program's AttendanceDatabase at the given port, directly or through the proxy, and
    // keeps its error text for the caller.
    const auto openPulls = [&](int port) {
        if (database.OpenDatabase({server.host(), QString::number(port), server.user(), server.password(),
                                   server.database()}))
            return true;
        error = database.lastError();
        return false;
    };
    // Order matters: the pull's connection, then the status connection, then the staff added
    // through it.
    if (!openPulls(server.port()) || !openConnection(server, QLatin1String(kStatusConnection), error) ||
        !bench::addStaff(QSqlDatabase::database(QLatin1String(kStatusConnection)), staff, error)) {
        out() << "FAILED to prepare the database: " << error << '\n';
        return 1;
    }
    out() << QStringLiteral("tbPegawai: %1 employees in work unit %2, %3 on nights, %4 with a shift code\n")
                 .arg(staff.employees)
                 .arg(QLatin1String(bench::kWorkUnit))
                 .arg(staff.nightShift)
                 .arg(staff.withShiftCode);

    // The counter reads on the status connection. calibrate() measures what one reading adds, and
    // later readings take that off.
    bench::StatementCounter counter{QLatin1String(kStatusConnection)};
    if (!counter.calibrate())
        out() << "the server's counters cannot be read: " << counter.error() << '\n';
    else
        out() << QStringLiteral("one counter reading adds %1 select(s) and %2 scanned rows to the counters; "
                                "taken off below\n")
                     .arg(counter.readingCost().select)
                     .arg(counter.readingCost().scannedRows);

    pull::TransferParameters parameters;
    parameters.workUnits = QLatin1String(bench::kWorkUnit);
    parameters.location = QStringLiteral("Kantor Pusat");
    terminal::TerminalAccess access;
    access.setMachineNumber(1);
    // The emulator is reached over loopback at its own port.
    access.setRoute({QString(), QStringLiteral("127.0.0.1"), child.tcpPort()});
    // Shared by every pull; a pull that does not complete makes the exit code 1.
    bool completed = true;

    // The same pulls in batches (and, asked for, record by record: the reference), one after the other in
    // this run: into empty tables, again without a journal (every record meets its row), and with the
    // punch journal, first and repeated (every record already posted).
    struct Figures
    {
        // -1 marks a pull that did not run, such as the two without a journal when all is false.
        double first = -1, again = -1, journalFirst = -1, journalAgain = -1;
    };
    // recordByRecord picks the LogTransfer path, and all false skips the two pulls without a
    // journal, as the proxy run does. Up to four pulls run, each printed, and their seconds are
    // returned.
    const auto pulls = [&](bool recordByRecord, const QString &mode, bool all) {
        Figures figures;
        bench::BenchHost host{QLatin1String(kPostingConnection)};
        // Empty attendance tables: the day rows and the program's record of what it posted (absent
        // before the first pull; then the statement fails and there is nothing to empty).
        const auto emptyTables = [] {
            QSqlQuery empty(QSqlDatabase::database(QLatin1String(kStatusConnection), false));
            empty.exec(QStringLiteral("TRUNCATE TABLE tbRwKehadiran"));
            empty.exec(QStringLiteral("TRUNCATE TABLE kelvara_posted_punch"));
        };
        emptyTables();
        if (all) {
            pull::LogTransfer transfer(access, database);
            transfer.setRecordByRecord(recordByRecord);
            const Pass first = runPull(transfer, parameters, counter, child.pid(), host);
            printPass(mode + QStringLiteral(": first pull, into empty attendance tables"), first, host);
            // Resets the host between pulls, so the last message and the reconnect count belong to
            // one pull.
            host.reset();
            const Pass again = runPull(transfer, parameters, counter, child.pid(), host);
            printPass(mode + QStringLiteral(": repeated pull of the same records, no journal"), again, host);
            completed = completed && first.counts.completed && again.counts.completed;
            figures.first = first.seconds;
            figures.again = again.seconds;
            // Empties the tables again, so the first journaled pull also starts from empty tables.
            emptyTables();
        }
        // A new journal file for each call, so the first journaled pull finds it empty and the
        // second finds every punch in it.
        QTemporaryDir journalDir;
        journal::PunchJournal punchJournal(journalDir.filePath(QStringLiteral("bench-journal.sqlite")));
        punchJournal.open();
        pull::LogTransfer journaled(access, database, &punchJournal);
        journaled.setRecordByRecord(recordByRecord);
        host.reset();
        const Pass third = runPull(journaled, parameters, counter, child.pid(), host);
        printPass(mode + QStringLiteral(": first pull with the punch journal, into empty attendance tables"),
                  third, host);
        host.reset();
        const Pass fourth = runPull(journaled, parameters, counter, child.pid(), host);
        printPass(mode +
                      QStringLiteral(": repeated pull with the punch journal (every record already posted)"),
                  fourth, host);
        completed = completed && third.counts.completed && fourth.counts.completed;
        figures.journalFirst = third.seconds;
        figures.journalAgain = fourth.seconds;
        // Each call ends with the terminal disconnected.
        access.control().Disconnect();
        return figures;
    };
    // The record-by-record reference runs first only when asked, and its figures are not kept.
    if (parser.isSet(recordPath))
        pulls(true, QStringLiteral("record by record"), true);
    const Figures local = pulls(false, QStringLiteral("batches"), true);

    // The floor: what the pull cannot do without, done the quickest way there is. The day rows the last
    // pull left, in one go into an empty copy of the table; and the punches into SQLite in one transaction.
    const double sqlite = sqliteFloor(recordCount, error);
    const double mariaLocal = mariaDbFloor(QLatin1String(kPostingConnection), error);
    if (sqlite < 0 || mariaLocal < 0) {
        out() << "FAILED to measure the floor: " << error << '\n';
        return 1;
    }

    // The database across a network: 0.5 ms each way through bench/delayproxy, on the same connection
    // opened again through it.
    bench::DelayProxy proxy(server.host(), server.port(), std::chrono::microseconds(500));
    if (!proxy.start() || !openPulls(proxy.port())) {
        out() << "FAILED to connect through the delay proxy: " << proxy.error() << error << '\n';
        return 1;
    }
    // Exchanges are counted across the two journaled pulls only, since all is false here.
    const qint64 exchangesBefore = proxy.exchanges();
    const Figures far = pulls(false, QStringLiteral("batches through 0.5 ms each way"), false);
    out() << QStringLiteral("  round trips through the proxy: %1 for two pulls\n")
                 .arg(proxy.exchanges() - exchangesBefore);
    // The floor through the proxy, on the same pull connection.
    const double mariaFar = mariaDbFloor(QLatin1String(kPostingConnection), error);
    if (mariaFar < 0) {
        out() << "FAILED to measure the floor through the proxy: " << error << '\n';
        return 1;
    }
    if (parser.isSet(delayedRecordPath))
        pulls(true, QStringLiteral("record by record through 0.5 ms each way"), false);
    // Back to a direct connection, so the history section runs without the delay.
    if (!openPulls(server.port())) {
        out() << "FAILED to connect again without the proxy: " << error << '\n';
        return 1;
    }
    proxy.stop();

    // Journaled pulls are set beside both floors added together; pulls without a journal, beside
    // the MariaDB floor alone.
    const double floorLocal = mariaLocal + sqlite, floorFar = mariaFar + sqlite;
    out() << QStringLiteral("\nThe pull beside its floor (day rows by multi-row INSERT into an empty copy of "
                            "the table: %1 s locally, %2 s through the proxy; %3 punches into SQLite in one "
                            "transaction: %4 s)\n")
                 .arg(mariaLocal, 0, 'f', 3)
                 .arg(mariaFar, 0, 'f', 3)
                 .arg(recordCount)
                 .arg(sqlite, 0, 'f', 3);
    out() << "  first pull, no journal              " << againstFloor(local.first, mariaLocal) << '\n';
    out() << "  repeated pull, no journal           " << againstFloor(local.again, mariaLocal) << '\n';
    out() << "  first pull with the journal         " << againstFloor(local.journalFirst, floorLocal) << '\n';
    out() << "  repeated pull with the journal      " << againstFloor(local.journalAgain, floorLocal) << '\n';
    out() << "  first pull with the journal, proxy  " << againstFloor(far.journalFirst, floorFar) << '\n';
    out() << "  repeated pull with journal, proxy   " << againstFloor(far.journalAgain, floorFar) << '\n';
    out().flush();

    if (parser.isSet(history)) {
        // The day's first pull, on a day after the first (the keys were repaired yesterday), into empty
        // tables and into a table holding the history of earlier days. Beside it, what the day's first
        // pull cost before: the repair of the keys over the whole table.
        const qint64 historyRows = parser.value(history).toLongLong();
        bench::BenchHost host{QLatin1String(kPostingConnection)};
        posting::DailyAttendance daily(QLatin1String(kPostingConnection), host);
        const auto firstOfDay = [&](const QString &title) {
            QSqlQuery empty(QSqlDatabase::database(QLatin1String(kStatusConnection), false));
            // Removes the last 35 days, where the pull's rows lie; the history rows are at least
            // 40 days back and are kept.
            empty.exec(QStringLiteral("DELETE FROM tbRwKehadiran WHERE tgl >= CURDATE() - INTERVAL 35 DAY"));
            empty.exec(QStringLiteral("TRUNCATE TABLE kelvara_posted_punch"));
            // Sets key_repair_day to yesterday before each pull, so each one is a day's first pull
            // on a later day. -1.0 is returned on failure.
            if (!rememberRepairYesterday(error))
                return -1.0;
            QTemporaryDir journalDir;
            journal::PunchJournal punchJournal(journalDir.filePath(QStringLiteral("bench-journal.sqlite")));
            punchJournal.open();
            pull::LogTransfer transfer(access, database, &punchJournal);
            host.reset();
            const Pass pass = runPull(transfer, parameters, counter, child.pid(), host);
            printPass(title, pass, host);
            access.control().Disconnect();
            completed = completed && pass.counts.completed;
            return pass.seconds;
        };
        // Empties the whole table first, so the empty-table run meets no rows left from earlier
        // pulls.
        QSqlQuery(QSqlDatabase::database(QLatin1String(kStatusConnection), false))
            .exec(QStringLiteral("TRUNCATE TABLE tbRwKehadiran"));
        const double empty = firstOfDay(QStringLiteral("the day's first pull with the journal, empty table"));
        QElapsedTimer filling;
        filling.start();
        if (!addHistory(historyRows, error)) {
            out() << "FAILED to add the history: " << error << '\n';
            return 1;
        }
        out() << QStringLiteral("\n%1 history rows added in %2 s (not counted)\n")
                     .arg(historyRows)
                     .arg(double(filling.nsecsElapsed()) / 1e9, 0, 'f', 1);
        const double full = firstOfDay(
            QStringLiteral("the day's first pull with the journal, %1 history rows").arg(historyRows));
        QElapsedTimer whole;
        whole.start();
        // The whole-table repair, timed on its own with an empty first argument.
        daily.PrepareDailyAttendance(QString(), parameters.workUnits, parameters.location);
        const double wholeSeconds = double(whole.nsecsElapsed()) / 1e9;
        out() << QStringLiteral("\nThe day's first pull into %1 history rows: %2 s beside %3 s into an empty "
                                "table (%4x); the whole-table key repair it made before: %5 s\n")
                     .arg(historyRows)
                     .arg(full, 0, 'f', 3)
                     .arg(empty, 0, 'f', 3)
                     .arg(empty > 0 ? full / empty : 0, 0, 'f', 2)
                     .arg(wholeSeconds, 0, 'f', 3);
        out().flush();
    }

    // Closes in order: terminal, emulator, pull database, then the status connection, before the
    // server stops.
    access.control().Disconnect();
    child.terminate();
    database.close();
    QSqlDatabase::database(QLatin1String(kStatusConnection), false).close();
    QSqlDatabase::removeDatabase(QLatin1String(kStatusConnection));
    server.stop();
    return completed ? 0 : 1;
}
