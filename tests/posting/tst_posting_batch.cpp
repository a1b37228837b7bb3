// The batch path against the record path, its reference: seeded random months (night shifts, rotations,
// half-schedule days, leave and absence rows, repeats, unknown and invalid records, several pulls a day)
// posted both ways into two private servers, then the day tables compared row by row and the result texts
// and the window's messages line by line. Every change to the posting rules has to keep this passing.
// Also: an account without CREATE TEMPORARY TABLES, a write the server refuses, and a connection lost in
// the middle of a batch.

#include "posting/attendanceposting.h"
#include "posting/batchposting.h"
#include "tests/posting/postingfixture.h"
#include "posting/postingresult.h"

#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <thread>

using namespace kelvara::posting;
using kelvara::testsupport::PrivateMariaDb;

namespace {
// The work-unit list both paths post with. Person 108's unit, 1099, lies outside it.
const QString kUnits = QStringLiteral("1021,1022");
// Connection to the reference server, which the record-by-record path posts into.
const char *kReference = "batch-test-reference";
// Connection to the batch server, used to set it up and to read its day table. Posting goes
// through kBatchFull or kBatchLimited, so reads never share the posting connection.
const char *kBatchAdmin = "batch-test-admin";
const char *kBatchFull = "batch-test-full";
// Opened with the server's limited account, so the batch path is also run with fewer rights.
const char *kBatchLimited = "batch-test-limited";

// Registers a named QMYSQL connection and tries to open it; callers check isOpen(). The timeouts
// make a hung server fail the test instead of blocking it. Registering a name again replaces the
// earlier connection of that name.
QSqlDatabase open(const PrivateMariaDb &server, const char *name, const QString &user)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QLatin1String(name));
    db.setHostName(server.host());
    db.setPort(server.port());
    db.setUserName(user);
    db.setPassword(server.password());
    db.setDatabaseName(server.database());
    db.setConnectOptions(
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=30;MYSQL_OPT_WRITE_TIMEOUT=30"));
    db.open();
    return db;
}

// Runs one statement on a connection that must already be open (database(..., false) does not open
// it), binding values in order to the "?" placeholders. On failure it stores the server's error
// followed by the SQL.
bool exec(const QString &connection, const QString &sql, const QVariantList &binds = {},
          QString *error = nullptr)
{
    QSqlQuery q(QSqlDatabase::database(connection, false));
    q.prepare(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError().text() + QStringLiteral(" in: ") + sql;
    return false;
}

// Every column of every day row, in id order, one line a row. Without the id where a rolled-back insert
// has used up numbers.
QStringList dayTable(const QString &connection, bool withId = true)
{
    QStringList lines;
    QSqlQuery q(QSqlDatabase::database(connection, false));
    if (!q.exec(QStringLiteral("SELECT * FROM tbRwKehadiran ORDER BY id")))
        return {q.lastError().text()};
    while (q.next()) {
        QStringList cells;
        for (int i = withId ? 0 : 1; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            cells << q.record().fieldName(i) + u'=' + (v.isNull() ? QStringLiteral("NULL") : v.toString());
        }
        lines << cells.join(u' ');
    }
    return lines;
}

// The pull's rule, applied the same way to both paths: after a record of an employee fails, the
// employee's later records of that day and the next are held back.
struct HoldRule
{
    // The result text the gate gives a held record. Both paths must produce it at the same places.
    static inline const QString kHeld = QStringLiteral("Gagal: Ditahan");
    QSet<QString> held;

    // Enrolment plus Julian day number, so plusDays = 1 is the next calendar day across a month
    // end: 31 January + 1 gives the key of 1 February.
    static QString key(const PunchRecord &r, int plusDays)
    {
        return r.enrolment + u'/' + QString::number(QDate(r.year, r.month, r.day).toJulianDay() + plusDays);
    }
    bool holds(const PunchRecord &r) const { return held.contains(key(r, 0)); }
    // Holds the failing record's day and the following day.
    void failed(const PunchRecord &r) { held << key(r, 0) << key(r, 1); }
    // Returns the gate the batch calls for each record, with the indices of the records that
    // failed earlier in the same batch. It works on a copy of held plus those failures, so the
    // rule itself only learns a batch's failures when postBoth records them after the batch.
    // records is captured by reference and must outlive the gate.
    BatchGate gate(const QList<PunchRecord> &records) const
    {
        return [this, &records](qsizetype index, const QList<qsizetype> &failedBefore) {
            HoldRule inBatch{held};
            for (const qsizetype f : failedBefore)
                inBatch.failed(records[f]);
            return inBatch.holds(records[index]) ? kHeld : QString();
        };
    }
};

// One seeded month: what both databases hold before, and the pulls that post into them.
struct Month
{
    // Run in this order on both servers before posting, so both start with the same rows.
    QList<std::pair<QString, QVariantList>> setup; // statements with their values
    QList<QList<PunchRecord>> batches;             // in posting order
    QList<QString> locations;                      // one per batch
};

class MonthMaker
{
public:
    // The same seed always builds the same month, so a failing seed reproduces.
    explicit MonthMaker(quint32 seed) : m_random(seed) {}

    Month make()
    {
        Month month;
        // A start on day 1–15 of a random month of 2024, followed by 4–7 days.
        const QDate first(2024, 1 + bounded(12), 1 + bounded(15));
        const int days = 4 + bounded(4);
        struct Person
        {
            int number;
            QStringList arrival, departure; // per weekday 1..7
        };
        QList<Person> people;
        // Index 0 is a null string, standing for an employee without a shift.
        const QStringList shifts{QString(), QStringLiteral("1"), QStringLiteral("13"), QStringLiteral("21"),
                                 QStringLiteral("07")};
        // Day and night schedules, then an arrival without a departure, then no schedule at all. A
        // fixed schedule is drawn from the first five only.
        const QList<std::pair<QString, QString>> forms{
            {QStringLiteral("07:30"), QStringLiteral("16:00")},
            {QStringLiteral("08:00"), QStringLiteral("15:30")},
            {QStringLiteral("20:00"), QStringLiteral("06:00")},
            {QStringLiteral("22:00"), QStringLiteral("07:00")},
            {QStringLiteral("14:00"), QStringLiteral("22:00")},
            {QStringLiteral("07:30"), QString()},
            {QString(), QString()},
        };
        for (int n = 0; n < 9; ++n) {
            Person p{101 + n, {}, {}};
            // One person in three has a rotation with any form on each weekday. The others keep
            // one fixed form, and on Saturday and Sunday get no schedule half of the time.
            const bool rotation = bounded(3) == 0;
            const auto fixed = forms[bounded(5)];
            for (int day = 1; day <= 7; ++day) {
                const auto form = rotation ? forms[bounded(forms.size())]
                                           : (day >= 6 && bounded(2) == 0 ? forms.last() : fixed);
                p.arrival << form.first;
                p.departure << form.second;
            }
            // 108 works in a unit the terminal does not serve, 109 has left: neither is found.
            const QString unit =
                n == 7 ? QStringLiteral("1099") : (n % 2 ? QStringLiteral("1022") : QStringLiteral("1021"));
            const QString status = n == 8 ? QStringLiteral("Pensiun") : QStringLiteral("Aktif");
            QString sql = QStringLiteral("INSERT INTO tbPegawai (idtbPegawai, idelektronik, skpd, shift, "
                                         "kedudukanHukum");
            // Employee n = 3 gets an empty key text. The shift takes two draws: one decides
            // whether it is NULL, the other picks one of shifts 1–4. Changing the order of draws
            // changes every later value of a seed.
            QVariantList values{
                n == 3 ? QStringLiteral("") : QStringLiteral("P-%1").arg(p.number), p.number, unit,
                shifts[bounded(shifts.size())].isNull() ? QVariant() : QVariant(shifts[bounded(4) + 1]),
                status};
            for (int day = 1; day <= 7; ++day) {
                sql += QStringLiteral(", m%1, k%1").arg(day);
                values << nullIfEmpty(p.arrival[day - 1]) << nullIfEmpty(p.departure[day - 1]);
            }
            // One placeholder per value: five columns plus fourteen schedule columns gives 19.
            sql += QStringLiteral(") VALUES (?") + QStringLiteral(",?").repeated(values.size() - 1) + u')';
            month.setup.append({sql, values});
            people.append(p);
        }

        // Rows the days already have: absence rows of a first pull, leave, earlier punches, duplicates.
        for (const Person &p : people) {
            // Starts one day before the first day, so a night shift's previous day also has rows.
            for (int d = -1; d < days; ++d) {
                const QDate day = first.addDays(d);
                // Out of 20: 0–3 an absence row, 4–5 a leave or duty status, 6–7 an earlier
                // arrival with an empty or blank location and empty status, 8 a stored arrival in
                // a form the time reading cannot take, 9–19 no row.
                const int pick = bounded(20);
                QVariantMap columns{
                    {QStringLiteral("id_contact"), QString::number(p.number)},
                    {QStringLiteral("tgl"), day},
                    {QStringLiteral("skpd"), p.number % 2 ? QStringLiteral("1021") : QStringLiteral("1022")}};
                if (pick < 4) {
                    columns.insert(QStringLiteral("status"), QStringLiteral("TK"));
                    columns.insert(QStringLiteral("hadir"), 0);
                    columns.insert(QStringLiteral("lokasi"), QStringLiteral("Kantor A"));
                } else if (pick < 6) {
                    columns.insert(QStringLiteral("status"),
                                   bounded(2) ? QStringLiteral("C") : QStringLiteral("DL"));
                    columns.insert(QStringLiteral("jadwal_masuk"), p.arrival[day.dayOfWeek() - 1]);
                } else if (pick < 8) {
                    columns.insert(QStringLiteral("masuk"), QStringLiteral("07:2%1").arg(bounded(10)));
                    columns.insert(QStringLiteral("lokasi"),
                                   bounded(2) ? QString(QStringLiteral("")) : QStringLiteral("  "));
                    columns.insert(QStringLiteral("status"), QString(QStringLiteral("")));
                } else if (pick < 9) {
                    columns.insert(QStringLiteral("masuk"), QStringLiteral("7.30")); // unreadable stored time
                } else {
                    continue;
                }
                // One row in fifteen is inserted twice, giving duplicate rows for the same day.
                const int copies = bounded(15) == 0 ? 2 : 1;
                for (int c = 0; c < copies; ++c) {
                    // QVariantMap's keys() and values() come in the same key order, so the column
                    // list and the bound values line up.
                    month.setup.append({QStringLiteral("INSERT INTO tbRwKehadiran (%1) VALUES (?%2)")
                                            .arg(columns.keys().join(u','),
                                                 QStringLiteral(",?").repeated(columns.size() - 1)),
                                        columns.values()});
                }
            }
        }

        // The punches, then the pulls: three a day, each posting what came since the last one; some
        // pulls post the whole day again, as a pull without its journal does.
        QList<std::pair<QDateTime, PunchRecord>> punches;
        const auto punch = [&](const QString &enrolment, QDateTime at) {
            const QStringList modes{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("65539")};
            punches.append({at, PunchRecord{enrolment, modes[bounded(3)], at.date().year(), at.date().month(),
                                            at.date().day(), at.time().hour(), at.time().minute(), 0}});
        };
        for (int d = 0; d < days; ++d) {
            const QDate day = first.addDays(d);
            for (const Person &p : people) {
                if (bounded(10) == 0)
                    continue; // absent
                const QString enrolment =
                    bounded(40) == 0 ? QStringLiteral("0%1").arg(p.number) : QString::number(p.number);
                const QString a = p.arrival[day.dayOfWeek() - 1], x = p.departure[day.dayOfWeek() - 1];
                const QTime in = a.isEmpty() ? QTime(7, 0) : QTime::fromString(a, QStringLiteral("HH:mm"));
                const QTime out = x.isEmpty() ? QTime(16, 0) : QTime::fromString(x, QStringLiteral("HH:mm"));
                // The arrival lands from 30 minutes early to 44 minutes late against the schedule,
                // or against 07:00 when there is none.
                const QDateTime arrival = QDateTime(day, in).addSecs(60 * (bounded(75) - 30));
                punch(enrolment, arrival);
                if (bounded(4) == 0)
                    punch(enrolment, arrival.addSecs(60 * bounded(7))); // the same punch again
                if (bounded(5) == 0)
                    punch(enrolment, QDateTime(day, QTime(9 + bounded(6), bounded(60))));
                // A departure earlier than the arrival belongs to the next day, as on a night
                // shift.
                QDateTime departure(out < in ? day.addDays(1) : day, out);
                if (bounded(8) != 0)
                    punch(enrolment, departure.addSecs(60 * (bounded(180) - 60)));
            }
            if (bounded(3) == 0)
                punch(QStringLiteral("555"), QDateTime(day, QTime(8, bounded(60)))); // nobody's number
        }
        // Sorted by time. The stable sort keeps equal times in the order they were made, so a seed
        // always gives the same sequence.
        std::stable_sort(punches.begin(), punches.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });

        QList<PunchRecord> all;
        const QList<QTime> pullTimes{QTime(10, 0), QTime(14, 0), QTime(23, 59)};
        qsizetype next = 0;
        // Runs one day past the last, so night-shift departures of the last day are also pulled.
        for (int d = 0; d <= days; ++d) {
            const QDate day = first.addDays(d);
            for (const QTime &t : pullTimes) {
                QList<PunchRecord> pull;
                // A quarter of the pulls first resend every punch of the day already posted,
                // testing repeats of stored records.
                if (bounded(4) == 0) {
                    for (const PunchRecord &r : all) {
                        if (QDate(r.year, r.month, r.day) == day)
                            pull.append(r);
                    }
                }
                // Adds every punch up to the pull time that earlier pulls have not taken.
                while (next < punches.size() && punches[next].first <= QDateTime(day, t)) {
                    all.append(punches[next].second);
                    pull.append(punches[next++].second);
                }
                // A non-numeric enrolment number, or a date that does not exist (30 February).
                if (bounded(6) == 0) // records no terminal can hold
                    pull.append(
                        bounded(2)
                            ? PunchRecord{QStringLiteral("1x1"), QStringLiteral("1"), 2024, 1, 2, 8, 0, 0}
                            : PunchRecord{QStringLiteral("101"), QStringLiteral("1"), 2024, 2, 30, 8, 0, 0});
                const QString location =
                    bounded(3) ? QStringLiteral("Kantor A") : QStringLiteral("Gerbang Ñ");
                // One pull may be posted in several batches.
                for (qsizetype i = 0; i < pull.size();) {
                    // Batches of 1–40 records. A pull's batches share its location.
                    const qsizetype size = 1 + bounded(40);
                    month.batches.append(pull.mid(i, size));
                    month.locations.append(location);
                    i += size;
                }
            }
        }
        return month;
    }

private:
    // n must be above zero; the result lies in 0..n−1.
    int bounded(qsizetype n) { return int(m_random.bounded(quint32(n))); }
    static QVariant nullIfEmpty(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }

    QRandomGenerator m_random;
};
} // namespace

// Compares the batch path with the record-by-record path on two private servers that start from
// identical rows.
class PostingBatchTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Closes and removes each named connection so none stays registered after the run.
    void cleanupTestCase();

    void sameAsRecordByRecord_data();
    void sameAsRecordByRecord();
    void refusedWritePostsRecordByRecord();
    void lostConnectionWritesNothing();

private:
    bool prepare(const Month &month);
    // Posts the month both ways; false with a message when the two differ.
    void postBoth(const Month &month, const char *batchConnection);

    // The reference server is posted into record by record; the batch server is posted into
    // through BatchPosting.
    PrivateMariaDb m_referenceServer, m_batchServer;
};

void PostingBatchTest::initTestCase()
{
    QVERIFY2(m_referenceServer.start(), qPrintable(m_referenceServer.error()));
    QVERIFY2(m_batchServer.start(), qPrintable(m_batchServer.error()));
    QVERIFY(open(m_referenceServer, kReference, m_referenceServer.user()).isOpen());
    QVERIFY(open(m_batchServer, kBatchAdmin, m_batchServer.user()).isOpen());
    QVERIFY(open(m_batchServer, kBatchFull, m_batchServer.user()).isOpen());
    // Without a limited account the seeds that use it could not run, so the run stops here.
    QVERIFY2(!m_batchServer.limitedUser().isEmpty(), "the private server names no limited account");
    QVERIFY2(open(m_batchServer, kBatchLimited, m_batchServer.limitedUser()).isOpen(),
             qPrintable(QSqlDatabase::database(QLatin1String(kBatchLimited), false).lastError().text()));
}

void PostingBatchTest::cleanupTestCase()
{
    for (const char *name : {kReference, kBatchAdmin, kBatchFull, kBatchLimited}) {
        QSqlDatabase::database(QLatin1String(name), false).close();
        QSqlDatabase::removeDatabase(QLatin1String(name));
    }
}

// Clears both servers and runs the month's setup on both: on the batch server through the admin
// connection, whichever account will post. The first refused statement is logged and stops the
// preparation.
bool PostingBatchTest::prepare(const Month &month)
{
    if (!m_referenceServer.clearTables() || !m_batchServer.clearTables())
        return false;
    for (const auto &[sql, values] : month.setup) {
        QString error;
        if (!exec(QLatin1String(kReference), sql, values, &error) ||
            !exec(QLatin1String(kBatchAdmin), sql, values, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
    }
    return true;
}

// Each batch is posted record by record into the reference, with HoldRule applied directly, and as
// one batch through the gate. The result texts, host messages and final day tables must then match
// exactly.
void PostingBatchTest::postBoth(const Month &month, const char *batchConnection)
{
    test::RecordingHost referenceHost{QLatin1String(kReference)};
    test::RecordingHost batchHost{QLatin1String(batchConnection)};
    AttendancePosting reference(QLatin1String(kReference), referenceHost);
    AttendancePosting posting(QLatin1String(batchConnection), batchHost);
    BatchPosting batch(posting);

    QStringList expected, got;
    HoldRule referenceHolds, batchHolds;
    for (qsizetype b = 0; b < month.batches.size(); ++b) {
        const QList<PunchRecord> &records = month.batches[b];
        for (const PunchRecord &r : records) {
            if (referenceHolds.holds(r)) {
                expected << HoldRule::kHeld;
                continue;
            }
            // Failures are classified on the result text, the same way for both paths, so both
            // hold the same records.
            expected << reference.InsertLogToDatabase(r, kUnits, month.locations[b]);
            if (classifyPostingResult(expected.last()) == PostingOutcome::Failed)
                referenceHolds.failed(r);
        }
        const BatchResult result = batch.post(records, kUnits, month.locations[b], batchHolds.gate(records));
        // Every seeded batch must commit as a batch. A fallback to record-by-record posting would
        // hide differences in the batch path.
        QVERIFY2(result.committed && !result.recordByRecord, qPrintable(result.error));
        QCOMPARE(result.results.size(), records.size());
        QCOMPARE(result.sent.size(), records.size());
        for (qsizetype i = 0; i < records.size(); ++i) {
            // A record is marked as not sent exactly when the gate held it.
            QCOMPARE(result.sent[i], result.results[i] != HoldRule::kHeld);
            if (result.sent[i] && classifyPostingResult(result.results[i]) == PostingOutcome::Failed)
                batchHolds.failed(records[i]);
        }
        got << result.results;
    }
    // At least one record was held, so the hold path was exercised.
    QVERIFY(expected.contains(HoldRule::kHeld));
    QCOMPARE(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        QCOMPARE(got[i], expected[i]);
    QCOMPARE(batchHost.messages, referenceHost.messages);
    QCOMPARE(batchHost.lastErrors, referenceHost.lastErrors);

    const QStringList referenceRows = dayTable(QLatin1String(kReference));
    const QStringList batchRows = dayTable(QLatin1String(kBatchAdmin));
    // More than 30 rows, so the row comparison is not trivial.
    QVERIFY(referenceRows.size() > 30);
    // Compared line by line first, so a failure names the first row that differs; the sizes are
    // checked afterwards.
    for (qsizetype i = 0; i < std::min(referenceRows.size(), batchRows.size()); ++i)
        QCOMPARE(batchRows[i], referenceRows[i]);
    QCOMPARE(batchRows.size(), referenceRows.size());
}

void PostingBatchTest::sameAsRecordByRecord_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("limitedAccount");
    // 24 seeds, of which every third posts through the limited account.
    for (quint32 seed = 1; seed <= 24; ++seed)
        QTest::addRow("seed %u%s", seed, seed % 3 == 0 ? " limited account" : "") << seed << (seed % 3 == 0);
}

void PostingBatchTest::sameAsRecordByRecord()
{
    QFETCH(quint32, seed);
    QFETCH(bool, limitedAccount);

    const Month month = MonthMaker(seed).make();
    QVERIFY(prepare(month));
    postBoth(month, limitedAccount ? kBatchLimited : kBatchFull);
}

// A location longer than the column: the server refuses the batch's write, the batch is rolled back and
// posted record by record, with each record's own failure.
void PostingBatchTest::refusedWritePostsRecordByRecord()
{
    Month month = MonthMaker(7).make();
    QVERIFY(prepare(month));
    for (QString &location : month.locations)
        location = QStringLiteral("L").repeated(101);
    test::RecordingHost referenceHost{QLatin1String(kReference)};
    test::RecordingHost batchHost{QLatin1String(kBatchFull)};
    AttendancePosting reference(QLatin1String(kReference), referenceHost);
    AttendancePosting posting(QLatin1String(kBatchFull), batchHost);
    BatchPosting batch(posting);
    // Only the first batch is posted, into tables both servers prepared alike.
    const QList<PunchRecord> &records = month.batches.first();
    QStringList expected;
    for (const PunchRecord &r : records)
        expected << reference.InsertLogToDatabase(r, kUnits, month.locations.first());
    // No gate: every record is sent.
    const BatchResult result = batch.post(records, kUnits, month.locations.first());
    // The batch counts as committed after falling back to record-by-record posting, and its error
    // keeps the server's complaint about the location column.
    QVERIFY(result.committed);
    QVERIFY(result.recordByRecord);
    QVERIFY2(result.error.contains(QStringLiteral("lokasi")), qPrintable(result.error));
    QCOMPARE(result.results, expected);
    // At least one record failed, so the fallback had per-record failures to reproduce.
    QVERIFY(expected.join(u'\n').contains(QStringLiteral("Gagal: ")));
    QCOMPARE(dayTable(QLatin1String(kBatchAdmin)), dayTable(QLatin1String(kReference)));
}

// The connection is killed while the batch waits on a row another transaction holds, after its inserts:
// nothing of the batch stays, every record fails, and the same batch posted again gives the reference.
void PostingBatchTest::lostConnectionWritesNothing()
{
    // Seed 11's batches are concatenated until at least 60 records; the location is the last
    // batch's.
    const Month month = MonthMaker(11).make();
    QVERIFY(prepare(month));
    const QStringList before = dayTable(QLatin1String(kBatchAdmin));

    QList<PunchRecord> records;
    QString location;
    for (qsizetype b = 0; b < month.batches.size() && records.size() < 60; ++b) {
        records << month.batches[b];
        location = month.locations[b];
    }
    // The server's id of the posting connection, so the killer thread can find it in the process
    // list and kill it.
    QSqlQuery idQuery(QSqlDatabase::database(QLatin1String(kBatchFull), false));
    QVERIFY(idQuery.exec(QStringLiteral("SELECT CONNECTION_ID()")) && idQuery.next());
    const qint64 batchConnectionId = idQuery.value(0).toLongLong();

    // Hold every stored row (not the gaps between them), so that the batch's inserts pass and its update
    // of the changed rows waits.
    QVERIFY(exec(QLatin1String(kBatchAdmin),
                 QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED")));
    // Under READ COMMITTED, FOR UPDATE locks the existing rows without gap locks, so new rows can
    // still be inserted.
    QVERIFY(exec(QLatin1String(kBatchAdmin), QStringLiteral("START TRANSACTION")));
    QVERIFY(exec(QLatin1String(kBatchAdmin), QStringLiteral("SELECT id FROM tbRwKehadiran FOR UPDATE")));
    // The kill waits until the server lists the batch's connection running its update of the changed
    // rows: that statement cannot pass the held rows, so it is killed while it waits.
    std::atomic<bool> posted{false};
    bool killedInUpdate = false;
    // The killer needs its own connection, because a Qt SQL connection is used only from the
    // thread that created it. The inner scope destroys the query and the connection before
    // removeDatabase, which Qt requires.
    std::thread killer([&] {
        const QString name = QStringLiteral("batch-test-killer");
        {
            QSqlDatabase db = open(m_batchServer, "batch-test-killer", m_batchServer.user());
            QSqlQuery running(db);
            running.prepare(QStringLiteral("SELECT INFO FROM information_schema.PROCESSLIST WHERE ID = ?"));
            running.addBindValue(batchConnectionId);
            // Polls the process list every 5 ms until it sees the posting connection running an
            // update of tbRwKehadiran, then kills that connection.
            while (!posted && !killedInUpdate) {
                if (running.exec() && running.next() &&
                    running.value(0).toString().startsWith(QLatin1String("update tbRwKehadiran set "),
                                                           Qt::CaseInsensitive)) {
                    killedInUpdate =
                        QSqlQuery(db).exec(QStringLiteral("KILL CONNECTION %1").arg(batchConnectionId));
                } else {
                    QThread::msleep(5);
                }
            }
        }
        QSqlDatabase::removeDatabase(name);
    });
    test::RecordingHost host{QLatin1String(kBatchFull)};
    AttendancePosting posting(QLatin1String(kBatchFull), host);
    BatchPosting batch(posting);
    const BatchResult lost = batch.post(records, kUnits, location);
    // Set only after post returns, so a kill can only happen during the batch.
    posted = true;
    killer.join();
    // Releases the row locks held by the admin transaction.
    QVERIFY(exec(QLatin1String(kBatchAdmin), QStringLiteral("ROLLBACK")));

    // The kill hit during the update. Otherwise the checks below would not test a connection lost
    // in the middle of a batch.
    QVERIFY(killedInUpdate);
    QVERIFY(lost.lostConnection);
    QVERIFY(!lost.committed);
    QCOMPARE(lost.results.size(), records.size());
    for (const QString &text : lost.results)
        QVERIFY2(text.startsWith(QStringLiteral("Gagal: ")) &&
                     text.endsWith(QStringLiteral("(Pos: Posting batch)")),
                 qPrintable(text));
    // The batch asks the host to reconnect exactly once.
    QCOMPARE(host.reconnects, 1);
    // The day table is unchanged, so the inserts made before the kill were rolled back.
    QCOMPARE(dayTable(QLatin1String(kBatchAdmin)), before);

    // The host opened the connection again: the same batch now gives what the record path gives.
    test::RecordingHost referenceHost{QLatin1String(kReference)};
    AttendancePosting reference(QLatin1String(kReference), referenceHost);
    QStringList expected;
    for (const PunchRecord &r : records)
        expected << reference.InsertLogToDatabase(r, kUnits, location);
    // The same BatchPosting is reused on the reopened connection.
    const BatchResult again = batch.post(records, kUnits, location);
    QVERIFY2(again.committed && !again.recordByRecord, qPrintable(again.error));
    QCOMPARE(again.results, expected);
    // The day rows as the reference has them, except the numbers the rolled-back inserts used up.
    QCOMPARE(dayTable(QLatin1String(kBatchAdmin), false), dayTable(QLatin1String(kReference), false));
}

QTEST_GUILESS_MAIN(PostingBatchTest)
#include "tst_posting_batch.moc"
