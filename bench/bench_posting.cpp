// The posting alone, record by record beside the batch path, on the same generated month of punches of
// the bench staff: into empty tables, again over the rows they made, through a TCP delay (a database
// across the network), and into a table holding a long history. Also the employee-key repair before a
// pull, on the whole table and on today's rows. The machine is shared and noisy: read the ratios.

#include "posting/batchposting.h"
#include "posting/dailyattendance.h"
#include "bench/delayproxy.h"
#include "bench/machinenote.h"
#include "tests/support/privatemariadb.h"
#include "bench/staff.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <functional>

using namespace kelvara;

namespace {

// One shared stdout stream for the whole file.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// A posting host that counts messages and reconnects and discards error texts, so only the
// database work is timed.
class Host : public posting::PostingHost
{
public:
    explicit Host(QString connection) : m_connection(std::move(connection)) {}
    void setMessage(const QString &) override { ++messages; }
    void setLastError(const QString &) override {}
    void reconnectDatabase() override
    {
        ++reconnects;
        // Fetches the named connection without opening it, and opens it only when it is closed.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (!db.isOpen())
            db.open();
    }
    qint64 messages = 0;
    int reconnects = 0;

private:
    QString m_connection;
};

// Credentials come from the server, host and port from the arguments, so the same function opens
// the direct connection and the one through the proxy port. Read and write timeouts of 600 s let
// slow delayed runs finish.
bool openConnection(const QString &name, const QString &host, int port,
                    const testsupport::PrivateMariaDb &server)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(host);
    db.setPort(port);
    db.setUserName(server.user());
    db.setPassword(server.password());
    db.setDatabaseName(server.database());
    db.setConnectOptions(
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=600;MYSQL_OPT_WRITE_TIMEOUT=600"));
    if (!db.open()) {
        out() << "FAILED to connect: " << db.lastError().text() << '\n';
        return false;
    }
    return true;
}

// Runs one statement on the named connection. On failure it prints the error with the first 120
// characters of the SQL.
bool run(const QString &connection, const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database(connection, false));
    if (q.exec(sql))
        return true;
    out() << "FAILED: " << q.lastError().text() << " in " << sql.left(120) << '\n';
    return false;
}

// Two punches a day for every employee of the bench staff, night workers at 22:00 and the next 06:00, in
// the order they were made.
QList<posting::PunchRecord> month(int count, QDate first)
{
    QList<posting::PunchRecord> records;
    // Whole days are built until count is reached, 600 punches a day (300 employees, two each);
    // 30000 punches is 50 days exactly.
    for (int day = 0; records.size() < count; ++day) {
        const QDate date = first.addDays(day);
        QList<posting::PunchRecord> morning, evening;
        for (int e = 1001; e <= 1300; ++e) {
            // Every fiftieth id works nights: 1050, 1100 and so on up to 1300, which is 6 of the
            // 300.
            const bool night = e % 50 == 0;
            // A deterministic offset from 0 to 39. For e = 1001 on day 0 it is 7007 mod 40 = 7,
            // giving 07:07 in and 17:07 out.
            const int jitter = (e * 7 + day * 13) % 40;
            const QDate next = date.addDays(1);
            if (night) {
                evening.append({QString::number(e), QStringLiteral("1"), date.year(), date.month(),
                                date.day(), 22, jitter % 30, 0});
                morning.append({QString::number(e), QStringLiteral("1"), next.year(), next.month(),
                                next.day(), 6, jitter % 30, 0});
            } else {
                // Day workers come in at 7, or at 8 when jitter is 30 or more, at minute jitter
                // mod 30. They leave at 16 or 17 by the parity of jitter, at minute jitter.
                morning.append({QString::number(e), QStringLiteral("1"), date.year(), date.month(),
                                date.day(), 7 + (jitter >= 30), jitter % 30, 0});
                evening.append({QString::number(e), QStringLiteral("1"), date.year(), date.month(),
                                date.day(), 16 + jitter % 2, jitter, 0});
            }
        }
        // The night workers' morning punch belongs to the next day's list: keep time order simple by
        // posting the mornings first, then the evenings.
        records << morning << evening;
    }
    // Cuts the list back to count before sorting. For 1000 punches, day 0 gives 600, day 1's
    // mornings make 900, and the first 100 of day 1's evenings are kept.
    records.resize(count);
    // The stable sort orders by minute, and punches in the same minute keep their build order. A
    // night worker's 06:xx punch on the next day sorts before that day's 07:xx arrivals.
    std::stable_sort(records.begin(), records.end(), [](const auto &a, const auto &b) {
        return std::tie(a.year, a.month, a.day, a.hour, a.minute) <
               std::tie(b.year, b.month, b.day, b.hour, b.minute);
    });
    return records;
}

// Time and counts of one run; failed counts results whose text starts with "Gagal".
struct Timing
{
    double seconds = 0;
    qint64 records = 0;
    qint64 failed = 0;
};

// Posts one punch per call through InsertLogToDatabase, with a fresh host and posting object on
// each run.
Timing recordByRecord(const QString &connection, const QList<posting::PunchRecord> &records)
{
    Host host(connection);
    posting::AttendancePosting posting(connection, host);
    Timing t;
    QElapsedTimer clock;
    clock.start();
    for (const posting::PunchRecord &r : records)
        t.failed +=
            posting.InsertLogToDatabase(r, QLatin1String(bench::kWorkUnit), QStringLiteral("Kantor Pusat"))
                .startsWith(QStringLiteral("Gagal"));
    t.seconds = double(clock.nsecsElapsed()) / 1e9;
    t.records = records.size();
    return t;
}

// Posts slices of batchSize through BatchPosting, and the last slice may be shorter: 30500 punches
// in batches of 1000 is 31 calls, the last one of 500. Every result text of a batch is checked for
// failure.
Timing inBatches(const QString &connection, const QList<posting::PunchRecord> &records, int batchSize)
{
    Host host(connection);
    posting::AttendancePosting posting(connection, host);
    posting::BatchPosting batch(posting);
    Timing t;
    QElapsedTimer clock;
    clock.start();
    for (qsizetype i = 0; i < records.size(); i += batchSize) {
        const posting::BatchResult result = batch.post(
            records.mid(i, batchSize), QLatin1String(bench::kWorkUnit), QStringLiteral("Kantor Pusat"));
        for (const QString &text : result.results)
            t.failed += text.startsWith(QStringLiteral("Gagal"));
    }
    t.seconds = double(clock.nsecsElapsed()) / 1e9;
    t.records = records.size();
    return t;
}

// The ratio is record time over batch time, so 12.0 s against 1.5 s prints 8.0x. The failure note
// appears only when either run had a failed punch.
QString line(const QString &what, const Timing &old, const Timing &batch, const QString &extraOld = {},
             const QString &extraNew = {})
{
    const double ratio = batch.seconds > 0 ? old.seconds / batch.seconds : 0;
    return QStringLiteral("%1 record path %2 s%3 | batch %4 s%5 | %6x%7\n")
        .arg(what, -34)
        .arg(old.seconds, 8, 'f', 2)
        .arg(extraOld)
        .arg(batch.seconds, 7, 'f', 2)
        .arg(extraNew)
        .arg(ratio, 0, 'f', 1)
        .arg(old.failed + batch.failed > 0
                 ? QStringLiteral("  !!! %1/%2 failed").arg(old.failed).arg(batch.failed)
                 : QString());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the record path beside the batch path."));
    parser.addHelpOption();
    const QCommandLineOption recordsOption(QStringLiteral("records"),
                                           QStringLiteral("Punches (default 30000)."), QStringLiteral("N"),
                                           QStringLiteral("30000"));
    const QCommandLineOption batchOption(QStringLiteral("batch"),
                                         QStringLiteral("Batch size (default 1000)."), QStringLiteral("N"),
                                         QStringLiteral("1000"));
    const QCommandLineOption delayedOption(
        QStringLiteral("delayed-records"),
        QStringLiteral(
            "Punches the record path posts through the delay (default 1000; the rest is projected)."),
        QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption historyOption(QStringLiteral("history"),
                                           QStringLiteral("History rows for the last run (default 1000000)."),
                                           QStringLiteral("N"), QStringLiteral("1000000"));
    parser.addOptions({recordsOption, batchOption, delayedOption, historyOption});
    parser.process(app);
    const int count = parser.value(recordsOption).toInt();
    const int batchSize = parser.value(batchOption).toInt();
    const int delayedCount = parser.value(delayedOption).toInt();
    const int history = parser.value(historyOption).toInt();
    // history may be 0, which skips the history section; the other numbers must be positive.
    if (count <= 0 || batchSize <= 0 || delayedCount <= 0 || history < 0) {
        out() << "the numbers must be positive\n";
        return 2;
    }

    out() << "bench_posting: " << count << " punches of 300 employees, batches of " << batchSize << '\n'
          << bench::machineNote() << '\n';
    testsupport::PrivateMariaDb server;
    if (!server.start()) {
        out() << "FAILED to start MariaDB: " << server.error() << '\n';
        return 1;
    }
    // The proxy adds 500 µs each way between this process and the server; the delayed connection
    // goes through its port.
    bench::DelayProxy proxy(server.host(), server.port(), std::chrono::microseconds(500));
    if (!proxy.start()) {
        out() << "FAILED to start the delay proxy: " << proxy.error() << '\n';
        return 1;
    }
    const QString local = QStringLiteral("local"), delayed = QStringLiteral("delayed");
    if (!openConnection(local, server.host(), server.port(), server) ||
        !openConnection(delayed, server.host(), proxy.port(), server))
        return 1;
    bench::StaffSummary staff;
    QString error;
    if (!bench::addStaff(QSqlDatabase::database(local), staff, error)) {
        out() << "FAILED to add the staff: " << error << '\n';
        return 1;
    }
    // A fixed first date, so every run posts the same punches.
    const QDate first(2025, 3, 3);
    const QList<posting::PunchRecord> records = month(count, first);
    // Empties the attendance table through the local connection.
    const auto clear = [&] { return run(local, QStringLiteral("TRUNCATE TABLE tbRwKehadiran")); };

    // Into empty tables, then the same punches again over the rows they made.
    if (!clear())
        return 1;
    // The second run posts the same punches over the rows the first one made; the table is cleared
    // only between the record path and the batch path.
    const Timing oldFirst = recordByRecord(local, records);
    const Timing oldAgain = recordByRecord(local, records);
    if (!clear())
        return 1;
    const Timing newFirst = inBatches(local, records, batchSize);
    const Timing newAgain = inBatches(local, records, batchSize);
    out() << line(QStringLiteral("first posting, empty table"), oldFirst, newFirst);
    out().flush();
    out() << line(QStringLiteral("the same punches again"), oldAgain, newAgain);
    out().flush();

    // Through 0.5 ms each way: the record path on the first punches only (projected to all), the batch
    // path on all of them. Round trips counted by the proxy.
    const QList<posting::PunchRecord> some =
        records.mid(0, std::min<qsizetype>(delayedCount, records.size()));
    if (!clear())
        return 1;
    qint64 before = proxy.exchanges();
    Timing oldDelayed = recordByRecord(delayed, some);
    // Proxy exchanges per punch: 9000 exchanges for 1000 punches is 9.00.
    const double oldTrips = double(proxy.exchanges() - before) / double(some.size());
    // Scales the sample's time to all punches: 18 s for 1000 of 30000 projects to 540 s.
    const double projected = oldDelayed.seconds * double(records.size()) / double(some.size());
    if (!clear())
        return 1;
    before = proxy.exchanges();
    const Timing newDelayed = inBatches(delayed, records, batchSize);
    const double newTrips = double(proxy.exchanges() - before) / double(records.size());
    // The projected time replaces the measured one, so the printed time and ratio both use the
    // projection.
    oldDelayed.seconds = projected;
    out() << line(QStringLiteral("through 0.5 ms each way"), oldDelayed, newDelayed,
                  QStringLiteral(" (projected from %1)").arg(some.size()));
    out() << QStringLiteral("%1 record path %2 | batch %3\n")
                 .arg(QStringLiteral("round trips per punch"), -34)
                 .arg(oldTrips, 8, 'f', 2)
                 .arg(newTrips, 7, 'f', 3);

    // A long history: rows of earlier days for the same employees.
    if (history > 0) {
        if (!clear())
            return 1;
        QElapsedTimer fill;
        fill.start();
        // Days rounded up: 1000000 rows gives 3334 days, or 1000200 pairs, and LIMIT keeps
        // 1000000. Each row is dated d.seq days before first, so all of it lies before the
        // punches.
        const int days = (history + 299) / 300;
        // seq_1_to_N are MariaDB's Sequence engine tables of the numbers 1 to N; their cross join
        // gives employee by day.
        if (!run(local,
                 QStringLiteral("INSERT INTO tbRwKehadiran (id_contact, tgl, masuk, keluar, skpd, "
                                "idtbPegawai, status, hadir) SELECT 1000 + p.seq, DATE('%1') - INTERVAL "
                                "d.seq DAY, '07:30', '16:00', '%2', CONCAT('PG', 1000 + p.seq), '', 1 "
                                "FROM seq_1_to_300 p, seq_1_to_%3 d LIMIT %4")
                     .arg(first.toString(Qt::ISODate), QLatin1String(bench::kWorkUnit))
                     .arg(days)
                     .arg(history)) ||
            !run(local, QStringLiteral("ANALYZE TABLE tbRwKehadiran")))
            return 1;
        out() << QStringLiteral("(%1 history rows written in %2 s)\n")
                     .arg(history)
                     .arg(double(fill.nsecsElapsed()) / 1e9, 0, 'f', 1);
        const Timing oldHistory = recordByRecord(local, records);
        // Deletes only the rows from first onward, so the batch path meets the same history the
        // record path did.
        if (!run(local, QStringLiteral("DELETE FROM tbRwKehadiran WHERE tgl >= '%1'")
                            .arg(first.toString(Qt::ISODate))))
            return 1;
        const Timing newHistory = inBatches(local, records, batchSize);
        // Each path beside its own empty-table run: 3.0 s against 1.5 s prints 2.00x.
        out() << line(QStringLiteral("first posting over the history"), oldHistory, newHistory,
                      QStringLiteral(" (%1x empty)").arg(oldHistory.seconds / oldFirst.seconds, 0, 'f', 2),
                      QStringLiteral(" (%1x empty)").arg(newHistory.seconds / newFirst.seconds, 0, 'f', 2));

        // The key repair before a pull: whole table (the day's first pull) and today's rows (the others).
        Host host(local);
        posting::DailyAttendance daily(local, host);
        // Times one call; it is used for both repair calls below.
        const auto timed = [&](const std::function<void()> &work) {
            QElapsedTimer clock;
            clock.start();
            work();
            return double(clock.nsecsElapsed()) / 1e9;
        };
        // The two repair calls differ only in their first and third arguments.
        const double whole =
            timed([&] { daily.PrepareDailyAttendance(QString(), QLatin1String(bench::kWorkUnit), {}); });
        // Adds one row dated today, so the second repair call has a row of today to work on.
        if (!run(local, QStringLiteral("INSERT INTO tbRwKehadiran (id_contact, tgl, skpd, status) VALUES "
                                       "('1001', CURDATE(), '%1', 'TK')")
                            .arg(QLatin1String(bench::kWorkUnit))))
            return 1;
        const double today = timed([&] {
            daily.PrepareDailyAttendance(QStringLiteral("0"), QLatin1String(bench::kWorkUnit),
                                         QStringLiteral("Kantor"));
        });
        out() << QStringLiteral("%1 whole table %2 s | today's rows %3 s\n")
                     .arg(QStringLiteral("key repair before a pull"), -34)
                     .arg(whole, 0, 'f', 3)
                     .arg(today, 0, 'f', 3);
    }

    // Both connections are closed and removed before the proxy and server they use are stopped.
    for (const QString &name : {local, delayed}) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    proxy.stop();
    server.stop();
    return 0;
}
