// The punch journal's records: what a batch read reports as already posted after which results, the
// counts of unposted punches, the times kept, the CSV export read back, a restart and a crash between
// reading and posting, the journal reopened and read within a read, times no clock makes, and the
// terminal's identity text.

#include "tests/journal/journaltestsupport.h"
#include "journal/punchjournal.h"
#include "journal/punchkey.h"
#include "journal/terminalidentity.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <cstdlib>
#include <memory>

using namespace kelvara::journal;
using namespace kelvara::journal::test;
using kelvara::posting::PunchRecord;

namespace {

// Two identities in the two forms terminalIdentity yields: a serial, and the fallback of machine
// number, address and port. Tests read the same records under both to show that punches are kept
// per terminal.
const QString kTerminal = QStringLiteral("AEYU201160123");
const QString kOtherTerminal = QStringLiteral("1@192.168.1.201:4370");
// When this variable is set, the process runs as the crash child, and the variable's value is the
// journal path the child writes to.
const char *const kCrashChildVariable = "KELVARA_JOURNAL_CRASH_CHILD";
// Distinct from the exit codes 1 and 2 the child uses for its own failures, so the parent can tell
// a planned exit from a failed open or read.
constexpr int kCrashExitCode = 42;

// Three records of two enrolments that the crash child journals and never reports results for.
const QStringList kCrashBatch = {"12/1/2024-03-05 08:07:09", "12/1/2024-03-05 16:40:00",
                                 "7/15/2024-03-05 07:45:31"};

// Pairs each record with the result at the same index, so results must hold at least as many
// entries as records. Records {A, B, C} with results {"Sukses", "", "x"} give two entries, for A
// and C; B reaches recordResults with no result at all.
QList<PunchResult> resultsFor(const QList<PunchRecord> &records, const QStringList &results)
{
    QList<PunchResult> reported;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!results.at(i).isEmpty()) // no result: a record outside the pull's range
            reported << PunchResult{records.at(i), results.at(i)};
    }
    return reported;
}

// The test texts end in Z, so the conversion keeps the same instant; text that fails to parse
// gives an invalid QDateTime.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

} // namespace

// init() runs before each slot and gives it a fresh temporary directory, so every test starts with
// no journal file. Each slot with a _data partner runs once per row of that table.
class JournalRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    // Besides setting up the test run, this slot turns the process into the crash child when the
    // child variable is set.
    void initTestCase();
    void init();

    void postedFlags_data();
    void postedFlags();
    void resultSequence_data();
    void resultSequence();
    void identity_data();
    void identity();
    void timesKept();
    void unpostedCounts_data();
    void unpostedCounts();
    void unpostedPunchesInTimeOrder_data();
    void unpostedPunchesInTimeOrder();
    void markUnpostedSince_data();
    void markUnpostedSince();
    void largeBatch();
    void reopenKeepsEverything();
    void reopenPreparesAgain_data();
    void reopenPreparesAgain();
    void readWithinAWalk();
    void timesNoClockMakes_data();
    void timesNoClockMakes();
    void crashBetweenReadAndResults();
    void twoInstancesShareOneFile();
    void connectionsLeftAlone();
    void unavailableIsHarmless_data();
    void unavailableIsHarmless();
    void csvExport_data();
    void csvExport();
    void csvExportFailure_data();
    void csvExportFailure();
    void terminalIdentityText_data();
    void terminalIdentityText();

private:
    // Tests also check for this path with "-wal" appended, the file SQLite keeps beside a database
    // in write-ahead mode while a connection has it open.
    QString journalPath() const { return m_dir->filePath(QStringLiteral("punch-journal-test.sqlite")); }
    // Exports the journal to CSV and returns the data rows without the header, or an empty list
    // after a warning when the export or the parse fails.
    QList<QStringList> exportedRows(PunchJournal &journal);

    // Replaced in init() before every test; the previous QTemporaryDir is destroyed then and, by
    // default, removes its folder with the files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void JournalRecordsTest::initTestCase()
{
    // Points QStandardPaths at test locations, so nothing that resolves standard paths touches the
    // user's real folders.
    QStandardPaths::setTestModeEnabled(true);
    // The crash test starts this executable again to journal a batch and die before any result.
    if (qEnvironmentVariableIsSet(kCrashChildVariable)) {
        // The child opens the journal at the parent's path; the exit codes 1 and 2 below mark a
        // failed open and a failed read.
        PunchJournal journal(qEnvironmentVariable(kCrashChildVariable));
        if (journal.open().state != JournalState::Open)
            std::_Exit(1);
        if (!journal.recordRead(kTerminal, punches(kCrashBatch)).error.isEmpty())
            std::_Exit(2);
        std::_Exit(kCrashExitCode); // no destructor, no close: what a crash leaves on disk
    }
}

void JournalRecordsTest::init()
{
    // A journal file left by the previous test cannot be seen here, because each test gets its own
    // folder.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// An empty result also comes back when the export succeeds but holds only the header; the checks
// on row counts catch every one of these cases.
QList<QStringList> JournalRecordsTest::exportedRows(PunchJournal &journal)
{
    const QString csv = m_dir->filePath(QStringLiteral("export.csv"));
    const QString error = journal.exportCsv(csv);
    if (!error.isEmpty()) {
        qWarning("export failed: %s", qPrintable(error));
        return {};
    }
    bool ok = false;
    QList<QStringList> rows = parseCsv(readFile(csv), &ok);
    if (!ok || rows.isEmpty()) {
        qWarning("the export is not well-formed CSV");
        return {};
    }
    rows.removeFirst(); // the header
    return rows;
}

// One row per batch. Each row records the batch, reports the given results, reads the batch again
// and compares what the journal says is already posted.
void JournalRecordsTest::postedFlags_data()
{
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("results"); // one per record; empty: no result reported
    // One flag per record: what alreadyPosted must report on the second read.
    QTest::addColumn<QList<bool>>("postedAfter");

    // "Sukses", "Update (ceklog2)" and "Duplicate/Dilewati" read back as posted. Texts starting
    // with "Gagal:", unrecognised text and no result read back as unposted.
    QTest::newRow("arrival posted") << QStringList{"12/1/2024-03-05 08:07:09"} << QStringList{"Sukses"}
                                    << QList<bool>{true};
    QTest::newRow("update posted") << QStringList{"12/1/2024-03-05 12:10:00"}
                                   << QStringList{"Update (ceklog2)"} << QList<bool>{true};
    QTest::newRow("duplicate counts as posted")
        << QStringList{"12/1/2024-03-05 08:07:09"} << QStringList{"Duplicate/Dilewati"} << QList<bool>{true};
    QTest::newRow("failure stays unposted")
        << QStringList{"12/1/2024-03-05 08:07:09"}
        << QStringList{"Gagal: Lost connection to server during query"} << QList<bool>{false};
    // An empty result means resultsFor leaves the record out, so the journal holds it as read but
    // never reported.
    QTest::newRow("outside the range stays unposted")
        << QStringList{"12/1/2024-02-28 08:07:09"} << QStringList{""} << QList<bool>{false};
    QTest::newRow("unknown text stays unposted")
        << QStringList{"12/1/2024-03-05 08:07:09"} << QStringList{"Koneksi MySQL Terputus"}
        << QList<bool>{false};
    // Six records whose expected flags are true, true, false, true, false, true: the third failed
    // and the fifth got no result.
    QTest::newRow("mixed batch")
        << QStringList{"12/1/2024-03-05 07:45:00", "12/1/2024-03-05 12:10:00", "12/1/2024-03-05 16:40:00",
                       "7/15/2024-03-05 07:50:12", "7/15/2024-02-01 07:50:12", "9/1/2024-03-05 08:00:00"}
        << QStringList{"Sukses", "Update (ceklog2)", "Gagal: server has gone away", "Duplicate/Dilewati", "",
                       "Sukses"}
        << QList<bool>{true, true, false, true, false, true};
    // The flags follow the records by index, whatever order their times are in.
    QTest::newRow("batch out of time order")
        << QStringList{"12/1/2024-03-05 16:40:00", "12/1/2023-12-31 23:59:59", "12/1/2024-03-05 07:45:00"}
        << QStringList{"Sukses", "Sukses", ""} << QList<bool>{true, true, false};
    // Only the first copy gets a result, yet both read back as posted, because the two copies are
    // the same punch in the journal.
    QTest::newRow("the same punch twice in a batch")
        << QStringList{"12/1/2024-03-05 08:07:09", "12/1/2024-03-05 08:07:09"} << QStringList{"Sukses", ""}
        << QList<bool>{true, true};
}

// The order a pull uses: recordRead, then recordResults for what was tried, and on the next pull
// recordRead again.
void JournalRecordsTest::postedFlags()
{
    QFETCH(QStringList, records);
    QFETCH(QStringList, results);
    QFETCH(QList<bool>, postedAfter);
    const QList<PunchRecord> batch = punches(records);

    PunchJournal journal(journalPath());
    QCOMPARE(journal.open().state, JournalState::Open);
    // A fresh journal reports no record of the batch as posted.
    const ReadOutcome first = journal.recordRead(kTerminal, batch);
    QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
    QCOMPARE(first.alreadyPosted, QList<bool>(batch.size(), false));

    const QString error = journal.recordResults(kTerminal, resultsFor(batch, results));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const ReadOutcome second = journal.recordRead(kTerminal, batch);
    QVERIFY2(second.error.isEmpty(), qPrintable(second.error));
    QCOMPARE(second.alreadyPosted, postedAfter);

    // Another terminal's punches with the same numbers are other punches.
    QCOMPARE(journal.recordRead(kOtherTerminal, batch).alreadyPosted, QList<bool>(batch.size(), false));
}

// Each entry is one round of read and result for a single punch. Once a punch has posted it stays
// posted, whatever a later round reports.
void JournalRecordsTest::resultSequence_data()
{
    QTest::addColumn<QStringList>("results"); // reported one pull after another for the same punch
    QTest::addColumn<bool>("posted");

    QTest::newRow("failed, then posted") << QStringList{"Gagal: timeout", "Sukses"} << true;
    QTest::newRow("failed twice") << QStringList{"Gagal: timeout", "Gagal: server has gone away"} << false;
    QTest::newRow("failed, then found in the database")
        << QStringList{"Gagal: timeout", "Duplicate/Dilewati"} << true;
    // A later failure does not take back an earlier post: posted stays true.
    QTest::newRow("posted, then a repeat failed") << QStringList{"Sukses", "Gagal: timeout"} << true;
    QTest::newRow("posted, then a repeat was a duplicate")
        << QStringList{"Sukses", "Duplicate/Dilewati"} << true;
    // Reported again unchanged: the row is left as it is, and must still read as posted with its text.
    QTest::newRow("posted, then the same result again") << QStringList{"Sukses", "Sukses"} << true;
    QTest::newRow("a duplicate three times")
        << QStringList{"Duplicate/Dilewati", "Duplicate/Dilewati", "Duplicate/Dilewati"} << true;
    // Two equal failure texts leave the punch unposted.
    QTest::newRow("failed twice alike") << QStringList{"Gagal: timeout", "Gagal: timeout"} << false;
    QTest::newRow("failed alike, then posted")
        << QStringList{"Gagal: timeout", "Gagal: timeout", "Sukses"} << true;
}

// Runs the rounds, then checks the posted flag, the unposted count, the exported row and what
// walkPosted visits.
void JournalRecordsTest::resultSequence()
{
    QFETCH(QStringList, results);
    QFETCH(bool, posted);
    const PunchRecord record = punch(QStringLiteral("12/1/2024-03-05 16:40:00"));

    PunchJournal journal(journalPath());
    QCOMPARE(journal.open().state, JournalState::Open);
    // Every round reads before it reports a result, as a pull does.
    for (const QString &result : results) {
        QVERIFY(journal.recordRead(kTerminal, {record}).error.isEmpty());
        QVERIFY(journal.recordResults(kTerminal, {{record, result}}).isEmpty());
    }
    QCOMPARE(journal.recordRead(kTerminal, {record}).alreadyPosted, QList<bool>{posted});
    // The one-argument count takes every unposted punch of the terminal, here just this one or
    // none.
    QCOMPARE(journal.unpostedCount(kTerminal).count, posted ? 0 : 1);

    const QList<QStringList> rows = exportedRows(journal);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).at(5), results.last()); // the audit keeps the latest text either way
    // Column 7 is "posted", written as "1" or "0".
    QCOMPARE(rows.at(0).at(7), posted ? QStringLiteral("1") : QStringLiteral("0"));

    // walkPosted hands each posted punch to the callback with its terminal. The journal holds one
    // punch, so the callback runs at most once.
    QStringList walked;
    QVERIFY(journal
                .walkPosted([&](const QString &terminal, const PunchResult &p) {
                    walked << terminal << p.result;
                    return p.record == record;
                })
                .isEmpty());
    // With "posted, then a repeat failed" the walk still visits the punch, but its result is the
    // latest text, "Gagal: timeout".
    QCOMPARE(walked, posted ? (QStringList{kTerminal, results.last()}) : QStringList());
}

// A record's text is enrolment, verify mode, then date and time to the second. Each row after the
// first changes one part, and any change makes a different punch.
void JournalRecordsTest::identity_data()
{
    QTest::addColumn<QString>("postedRecord");
    QTest::addColumn<QString>("readRecord");
    QTest::addColumn<bool>("samePunch");

    QTest::newRow("same in every field") << "12/1/2024-03-05 08:07:09"
                                         << "12/1/2024-03-05 08:07:09" << true;
    QTest::newRow("one second later") << "12/1/2024-03-05 08:07:09"
                                      << "12/1/2024-03-05 08:07:10" << false;
    QTest::newRow("another verify mode") << "12/1/2024-03-05 08:07:09"
                                         << "12/15/2024-03-05 08:07:09" << false;
    // Enrolment 120 is not enrolment 12: the whole number is compared, not its first digits.
    QTest::newRow("another enrolment") << "12/1/2024-03-05 08:07:09"
                                       << "120/1/2024-03-05 08:07:09" << false;
    QTest::newRow("another day") << "12/1/2024-03-05 08:07:09"
                                 << "12/1/2024-03-06 08:07:09" << false;
    QTest::newRow("another year") << "12/1/2024-03-05 08:07:09"
                                  << "12/1/2025-03-05 08:07:09" << false;
}

void JournalRecordsTest::identity()
{
    QFETCH(QString, postedRecord);
    QFETCH(QString, readRecord);
    QFETCH(bool, samePunch);

    PunchJournal journal(journalPath());
    QCOMPARE(journal.open().state, JournalState::Open);
    const PunchRecord posted = punch(postedRecord);
    QVERIFY(journal.recordRead(kTerminal, {posted}).error.isEmpty());
    QVERIFY(journal.recordResults(kTerminal, {{posted, QStringLiteral("Sukses")}}).isEmpty());

    const ReadOutcome read = journal.recordRead(kTerminal, {punch(readRecord)});
    QCOMPARE(read.alreadyPosted, QList<bool>{samePunch});
    // A different punch gets its own row, so the export holds two rows; the same punch adds none.
    QCOMPARE(exportedRows(journal).size(), samePunch ? 1 : 2);
}

// setClock replaces the time source. The lambda captures now by reference, so each change to now
// sets the time of the next journal call.
void JournalRecordsTest::timesKept()
{
    QDateTime now = utc("2024-03-05T01:00:00Z");
    PunchJournal journal(journalPath());
    journal.setClock([&now] { return now; });
    QCOMPARE(journal.open().state, JournalState::Open);
    const PunchRecord record = punch(QStringLiteral("12/1/2024-03-05 08:07:09"));

    QVERIFY(journal.recordRead(kTerminal, {record}).error.isEmpty());
    // A second read ten minutes later must not move first_read_at.
    now = utc("2024-03-05T01:10:00Z");
    QVERIFY(journal.recordRead(kTerminal, {record}).error.isEmpty());
    QList<QStringList> rows = exportedRows(journal);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).at(4), QStringLiteral("2024-03-05T01:00:00Z")); // first read, not the latest
    QCOMPARE(rows.at(0).at(5), QString());                              // no result yet
    // last_result_at is empty as well until a result is reported.
    QCOMPARE(rows.at(0).at(6), QString());

    // A failure at 01:20 and then a post at 01:30: the row keeps the later text and its time.
    now = utc("2024-03-05T01:20:00Z");
    QVERIFY(journal.recordResults(kTerminal, {{record, QStringLiteral("Gagal: timeout")}}).isEmpty());
    now = utc("2024-03-05T01:30:00Z");
    QVERIFY(journal.recordResults(kTerminal, {{record, QStringLiteral("Sukses")}}).isEmpty());
    rows = exportedRows(journal);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).at(4), QStringLiteral("2024-03-05T01:00:00Z"));
    QCOMPARE(rows.at(0).at(5), QStringLiteral("Sukses"));
    QCOMPARE(rows.at(0).at(6), QStringLiteral("2024-03-05T01:30:00Z"));

    // The same result again (a repeated pull) leaves the row alone: its time is the first report's.
    now = utc("2024-03-05T01:40:00Z");
    QVERIFY(journal.recordResults(kTerminal, {{record, QStringLiteral("Sukses")}}).isEmpty());
    // The whole row is unchanged, so last_result_at is still 01:30 and not 01:40.
    QCOMPARE(exportedRows(journal), rows);
}

void JournalRecordsTest::unpostedCounts_data()
{
    // The journal holds A (posted), B (failed) and C (read, no result) of kTerminal.
    QTest::addColumn<QString>("terminal");
    // The batch to count.
    QTest::addColumn<QStringList>("records");
    // How many distinct punches of that batch are unposted.
    QTest::addColumn<qint64>("unposted");

    const QString a = QStringLiteral("12/1/2024-03-05 07:45:00");
    const QString b = QStringLiteral("12/1/2024-03-05 16:40:00");
    const QString c = QStringLiteral("7/1/2024-02-10 07:30:00");
    // A punch never read counts as unposted when it is asked about.
    const QString never = QStringLiteral("9/1/2024-03-05 08:00:00");

    QTest::newRow("the posted one") << kTerminal << QStringList{a} << qint64(0);
    QTest::newRow("the failed one") << kTerminal << QStringList{b} << qint64(1);
    QTest::newRow("the one without a result") << kTerminal << QStringList{c} << qint64(1);
    // The failed B and the unreported C make 2; the posted A does not count.
    QTest::newRow("all three") << kTerminal << QStringList{c, a, b} << qint64(2);
    // A is posted and never is unknown, which gives 1.
    QTest::newRow("one the journal never saw") << kTerminal << QStringList{a, never} << qint64(1);
    // Copies in the batch are counted once: B counts once and A not at all, so the count is 1.
    QTest::newRow("the same punch twice") << kTerminal << QStringList{b, b, a, a} << qint64(1);
    // An empty batch counts 0 and not the terminal's whole journal, so the two overloads differ on
    // empty input.
    QTest::newRow("none") << kTerminal << QStringList{} << qint64(0);
    // Nothing of the other terminal is journaled, so both records count as unposted.
    QTest::newRow("another terminal") << kOtherTerminal << QStringList{a, b} << qint64(2);
}

void JournalRecordsTest::unpostedCounts()
{
    QFETCH(QString, terminal);
    QFETCH(QStringList, records);
    QFETCH(qint64, unposted);

    PunchJournal journal(journalPath());
    QCOMPARE(journal.open().state, JournalState::Open);
    const QList<PunchRecord> held =
        punches({"12/1/2024-03-05 07:45:00", "12/1/2024-03-05 16:40:00", "7/1/2024-02-10 07:30:00"});
    QVERIFY(journal.recordRead(kTerminal, held).error.isEmpty());
    QVERIFY(journal.recordResults(kTerminal, resultsFor(held, {"Sukses", "Gagal: timeout", ""})).isEmpty());

    const CountOutcome counted = journal.unpostedCount(terminal, punches(records));
    QVERIFY2(counted.error.isEmpty(), qPrintable(counted.error));
    QCOMPARE(counted.count, unposted);

    // The whole-journal count knows only journaled punches: 2 for kTerminal (B and C) and 0 for
    // the other terminal, even where the batch count above was 2.
    const CountOutcome all = journal.unpostedCount(terminal);
    QVERIFY2(all.error.isEmpty(), qPrintable(all.error));
    QCOMPARE(all.count, terminal == kTerminal ? 2 : 0);
}

// What a pull posts from: the terminal's unposted punches of its range, in the order they were made,
// enrolment numbers compared as numbers when two punches share a second.
void JournalRecordsTest::unpostedPunchesInTimeOrder_data()
{
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("expected");

    // Expected order: the punch late on the 29th, then three at 07:45 on the 5th (9, 10, then 10
    // with verify mode 15), then 16:40, then midnight of the 6th.
    const QStringList all{"7/1/2024-02-29 23:59:59",  "9/1/2024-03-05 07:45:00",
                          "10/1/2024-03-05 07:45:00", "10/15/2024-03-05 07:45:00",
                          "12/1/2024-03-05 16:40:00", "12/1/2024-03-06 00:00:00"};
    // A null QDate leaves that end of the range open.
    QTest::newRow("every day") << kTerminal << QDate() << QDate() << all;
    // Both ends are inclusive: mid(1, 4) is the four punches of the 5th.
    QTest::newRow("one day") << kTerminal << QDate(2024, 3, 5) << QDate(2024, 3, 5) << all.mid(1, 4);
    QTest::newRow("from a day on") << kTerminal << QDate(2024, 3, 5) << QDate() << all.mid(1);
    // The range runs to the end of the 5th, so 16:40 is in and midnight of the 6th is out.
    QTest::newRow("up to a day") << kTerminal << QDate() << QDate(2024, 3, 5) << all.mid(0, 5);
    QTest::newRow("a day without punches")
        << kTerminal << QDate(2024, 3, 4) << QDate(2024, 3, 4) << QStringList{};
    QTest::newRow("another terminal") << kOtherTerminal << QDate() << QDate() << QStringList{};
}

void JournalRecordsTest::unpostedPunchesInTimeOrder()
{
    QFETCH(QString, terminal);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, expected);

    PunchJournal journal(journalPath());
    QCOMPARE(journal.open().state, JournalState::Open);
    // Read out of order, with one punch read twice and one posted and one failed already.
    const QList<PunchRecord> read =
        punches({"12/1/2024-03-05 16:40:00", "10/1/2024-03-05 07:45:00", "12/1/2024-03-06 00:00:00",
                 "9/1/2024-03-05 07:45:00", "10/15/2024-03-05 07:45:00", "7/1/2024-02-29 23:59:59",
                 "9/1/2024-03-05 07:45:00", "8/1/2024-03-05 07:00:00", "11/1/2024-03-05 07:50:00"});
    // Nine records read. The 9/1 punch appears twice, 8/1 is then posted, 11/1 is a duplicate, and
    // the 12/1 punch at 16:40 fails, so only that one of the three stays in the expected list.
    QVERIFY(journal.recordRead(kTerminal, read).error.isEmpty());
    QVERIFY(journal
                .recordResults(kTerminal, {{read.at(7), QStringLiteral("Sukses")},
                                           {read.at(8), QStringLiteral("Duplicate/Dilewati")},
                                           {read.at(0), QStringLiteral("Gagal: timeout (Pos: 9)")}})
                .isEmpty());

    const UnpostedOutcome unposted = journal.unpostedPunches(terminal, from, to);
    QVERIFY2(unposted.error.isEmpty(), qPrintable(unposted.error));
    // List comparison, so the order must match as well as the members.
    QCOMPARE(unposted.punches, punches(expected));
}

// After a restore: the punches from the given day on count as unposted again, of that terminal only.
void JournalRecordsTest::markUnpostedSince_data()
{
    // The mark's first day, how many punches the mark must turn unposted, and the terminal's
    // unposted punches afterwards.
    QTest::addColumn<QDate>("since");
    QTest::addColumn<qint64>("marked");
    QTest::addColumn<QStringList>("unposted");

    // Of the three posted punches, the two on the 5th are on or after the day, so 2 are marked.
    // The punch of the 6th was never posted, so it is not counted, though it appears in the list.
    QTest::newRow("a day in the middle")
        << QDate(2024, 3, 5) << qint64(2)
        << QStringList{"12/1/2024-03-05 07:45:00", "12/1/2024-03-05 16:40:00", "12/1/2024-03-06 07:40:00"};
    // Every posted punch is marked (3), and with the one never posted all four are unposted.
    QTest::newRow("before everything") << QDate(2024, 1, 1) << qint64(3)
                                       << QStringList{"12/1/2024-03-04 07:30:00", "12/1/2024-03-05 07:45:00",
                                                      "12/1/2024-03-05 16:40:00", "12/1/2024-03-06 07:40:00"};
    // Nothing is marked; only the punch without a result stays unposted.
    QTest::newRow("after everything")
        << QDate(2024, 3, 7) << qint64(0) << QStringList{"12/1/2024-03-06 07:40:00"};
}

void JournalRecordsTest::markUnpostedSince()
{
    QFETCH(QDate, since);
    QFETCH(qint64, marked);
    QFETCH(QStringList, unposted);

    const QStringList held{"12/1/2024-03-04 07:30:00", "12/1/2024-03-05 07:45:00", "12/1/2024-03-05 16:40:00",
                           "12/1/2024-03-06 07:40:00"};
    const QList<PunchRecord> read = punches(held);
    PunchJournal journal(journalPath());
    // Unlike recordRead, which an unopened journal answers without an error, the mark reports one.
    QVERIFY(!journal.markUnpostedSince(kTerminal, since).error.isEmpty()); // not open yet
    QCOMPARE(journal.open().state, JournalState::Open);
    QVERIFY(journal.recordRead(kTerminal, read).error.isEmpty());
    // The other terminal reads and posts the same records; the check below shows the mark left all
    // of them posted.
    QVERIFY(journal.recordRead(kOtherTerminal, read).error.isEmpty());
    QVERIFY(journal.recordResults(kTerminal, resultsFor(read, {"Sukses", "Sukses", "Sukses", ""})).isEmpty());
    QVERIFY(journal.recordResults(kOtherTerminal, resultsFor(read, {"Sukses", "Sukses", "Sukses", "Sukses"}))
                .isEmpty());

    const CountOutcome outcome = journal.markUnpostedSince(kTerminal, since);
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    QCOMPARE(outcome.count, marked);
    QCOMPARE(journal.unpostedPunches(kTerminal).punches, punches(unposted));
    QCOMPARE(journal.unpostedPunches(kOtherTerminal).punches, QList<PunchRecord>());
    // A punch read again after the mark is no longer reported as posted: the pull posts it again.
    const ReadOutcome again = journal.recordRead(kTerminal, read);
    QVERIFY(again.error.isEmpty());
    // alreadyPosted is false exactly for the punches the mark left unposted.
    for (qsizetype i = 0; i < held.size(); ++i)
        QCOMPARE(again.alreadyPosted.at(i), !unposted.contains(held.at(i)));
}

void JournalRecordsTest::largeBatch()
{
    // A full terminal: 30000 records of 300 employees over a month, every fifth posting failed.
    QList<PunchRecord> batch;
    QList<PunchResult> results;
    qint64 failed = 0;
    // Every record is distinct: each employee has its own enrolment, and punchNumber = 28 × (hour
    // − 6) + (day − 1) gives each of the 100 punches a day and hour of its own.
    for (int i = 0; i < 30000; ++i) {
        const int employee = i % 300;
        const int punchNumber = i / 300; // 0..99 for every employee: a day and a shift hour of its own
        // Days 1 to 28 and hours 6 to 9. For example, i = 8999 gives employee 299 and punchNumber
        // 29, so day 2, hour 7, minute 59, second 4.
        const int day = 1 + punchNumber % 28;
        const int hour = 6 + punchNumber / 28;
        // The fields in order: enrolment, verify mode, year, month, day, hour, minute, second.
        const PunchRecord record{QString::number(1000 + employee),
                                 QStringLiteral("1"),
                                 2024,
                                 3,
                                 day,
                                 hour,
                                 employee % 60,
                                 employee / 60};
        batch << record;
        // Every index divisible by 5 fails, 6000 of the 30000; the bool adds 0 or 1 to failed.
        const bool fails = i % 5 == 0;
        failed += fails;
        results << PunchResult{record, fails ? QStringLiteral("Gagal: timeout") : QStringLiteral("Sukses")};
    }
    PunchJournal journal(journalPath());
    QCOMPARE(journal.open().state, JournalState::Open);
    const ReadOutcome first = journal.recordRead(kTerminal, batch);
    QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
    // A fresh journal reports none of the 30000 records as posted.
    QCOMPARE(first.alreadyPosted.count(true), 0);
    QVERIFY(journal.recordResults(kTerminal, results).isEmpty());

    const ReadOutcome second = journal.recordRead(kTerminal, batch);
    QVERIFY2(second.error.isEmpty(), qPrintable(second.error));
    // The flags follow the batch by index: false exactly where the posting failed.
    for (qsizetype i = 0; i < batch.size(); ++i)
        QCOMPARE(second.alreadyPosted.at(i), i % 5 != 0);
    // Both counts give 6000, since the batch holds every journaled punch of the terminal once.
    QCOMPARE(journal.unpostedCount(kTerminal).count, failed);
    QCOMPARE(journal.unpostedCount(kTerminal, batch).count, failed);
}

// The first journal lives in an inner scope and is destroyed before the second opens the same
// file.
void JournalRecordsTest::reopenKeepsEverything()
{
    const QList<PunchRecord> batch =
        punches({"12/1/2024-03-05 07:45:00", "12/1/2024-03-05 16:40:00", "7/1/2024-02-10 07:30:00"});
    QList<QStringList> before;
    {
        PunchJournal journal(journalPath());
        QCOMPARE(journal.open().state, JournalState::Open);
        QVERIFY(journal.recordRead(kTerminal, batch).error.isEmpty());
        QVERIFY(
            journal.recordResults(kTerminal, resultsFor(batch, {"Sukses", "Gagal: timeout", ""})).isEmpty());
        before = exportedRows(journal);
        QCOMPARE(before.size(), 3);
    }
    PunchJournal journal(journalPath());
    const OpenOutcome opened = journal.open();
    QCOMPARE(opened.state, JournalState::Open);
    // A clean reopen gives no message and no set-aside path.
    QVERIFY2(opened.message.isEmpty(), qPrintable(opened.message));
    QVERIFY(opened.setAsidePath.isEmpty());
    QCOMPARE(exportedRows(journal), before);
    // A posted, B failed, C never reported: only A reads as posted.
    QCOMPARE(journal.recordRead(kTerminal, batch).alreadyPosted, (QList<bool>{true, false, false}));
    QCOMPARE(journal.unpostedCount(kTerminal).count, 2);
}

// The journal's statements belong to its connection: a reopened journal prepares them again, and the
// old ones are gone before the connection closes, or it would stay open with its write-ahead log.
void JournalRecordsTest::reopenPreparesAgain_data()
{
    QTest::addColumn<bool>("sameInstance"); // open() again, or a new journal once the first is gone

    QTest::newRow("open() again") << true;
    QTest::newRow("a new journal on the file") << false;
}

// In each session a batch is posted once, fails once, and has an impossible date rejected. The
// test then checks that statements prepared before the reopen are not reused after it.
void JournalRecordsTest::reopenPreparesAgain()
{
    QFETCH(bool, sameInstance);
    const QList<PunchRecord> first = punches({"12/1/2024-03-05 07:45:00", "12/1/2024-03-05 16:40:00"});
    const QList<PunchRecord> second = punches({"7/1/2024-03-05 07:30:00", "7/1/2024-03-05 16:30:00"});
    // Day 30 of month 2 exists on no calendar; the record is journaled and then rejected.
    const PunchRecord impossible{QStringLiteral("9"), QStringLiteral("1"), 2024, 2, 30, 8, 0, 0};
    // Reads the batch with the rejected record appended, posts the first record, fails the second
    // and rejects the extra one with a text.
    const auto journalBoth = [](PunchJournal &journal, const QList<PunchRecord> &batch,
                                const PunchRecord &rejected) {
        QVERIFY(journal.recordRead(kTerminal, batch + QList<PunchRecord>{rejected}).error.isEmpty());
        QVERIFY(journal.recordResults(kTerminal, resultsFor(batch, {"Sukses", "Gagal: timeout"})).isEmpty());
        QVERIFY(journal.rejectRecords(kTerminal, {{rejected, QStringLiteral("Gagal: tanggal tidak ada")}})
                    .isEmpty());
    };

    auto journal = std::make_unique<PunchJournal>(journalPath());
    QCOMPARE(journal->open().state, JournalState::Open);
    journalBoth(*journal, first, impossible);
    // The rejected record is not among the unposted punches: only the failed one is.
    QCOMPARE(journal->unpostedPunches(kTerminal).punches, QList<PunchRecord>{first.at(1)});
    // Either a second open() on the live instance, or destroy it and make a new one. The missing
    // -wal file shows the first connection closed.
    if (sameInstance) {
        QCOMPARE(journal->open().state, JournalState::Open);
    } else {
        journal.reset();
        QVERIFY2(!QFileInfo::exists(journalPath() + QStringLiteral("-wal")), "the journal was not closed");
        journal = std::make_unique<PunchJournal>(journalPath());
        QCOMPARE(journal->open().state, JournalState::Open);
    }
    // Day 31 of month 2 is another impossible record, and a different key from the first.
    PunchRecord impossibleToo = impossible;
    impossibleToo.day = 31;
    journalBoth(*journal, second, impossibleToo);

    const QList<PunchRecord> all = first + second;
    // Posted, failed, posted, failed, and both rejected records read back as posted.
    QCOMPARE(
        journal->recordRead(kTerminal, all + QList<PunchRecord>{impossible, impossibleToo}).alreadyPosted,
        (QList<bool>{true, false, true, false, true, true}));
    // Null dates cover every day. The four punches come back in time order, so the two sessions
    // interleave: 07:30 before 07:45, and 16:30 before 16:40.
    const PunchJournal::JournaledOutcome journaled = journal->journaledPunches(kTerminal, {}, {});
    QVERIFY2(journaled.error.isEmpty(), qPrintable(journaled.error));
    QList<PunchRecord> records;
    QList<bool> flags;
    for (const PunchJournal::JournaledPunch &p : journaled.punches) {
        records << p.record;
        flags << p.posted;
    }
    QCOMPARE(records, (QList<PunchRecord>{second.at(0), first.at(0), second.at(1), first.at(1)}));
    QCOMPARE(flags, (QList<bool>{true, true, false, false}));
    // Only the two "Sukses" punches are visited; rejected records are not.
    qsizetype walked = 0;
    QVERIFY(
        journal->walkPosted([&walked](const QString &, const PunchResult &) { return ++walked; }).isEmpty());
    QCOMPARE(walked, 2);

    // Even after walks and reads, destroying the journal must leave no -wal file behind.
    journal.reset();
    QVERIFY2(!QFileInfo::exists(journalPath() + QStringLiteral("-wal")), "the journal was not closed");
}

// A walk whose callback reads the journal again: the inner read must not take over the statement the
// walk is still stepping through.
void JournalRecordsTest::readWithinAWalk()
{
    const QList<PunchRecord> batch = punches({"12/1/2024-03-05 07:45:00", "12/1/2024-03-05 16:40:00",
                                              "7/1/2024-03-06 07:30:00", "7/1/2024-03-06 16:30:00"});
    PunchJournal journal(journalPath());
    QCOMPARE(journal.open().state, JournalState::Open);
    QVERIFY(journal.recordRead(kTerminal, batch).error.isEmpty());
    // The first three are posted; the fourth gets no result and stays unposted.
    QVERIFY(
        journal.recordResults(kTerminal, resultsFor(batch, {"Sukses", "Sukses", "Sukses", ""})).isEmpty());

    QList<PunchRecord> outer;
    QList<qsizetype> innerWalks, innerReads;
    // Each outer step runs a full inner walk and a full read before the outer walk moves on.
    const QString error = journal.walkPosted([&](const QString &, const PunchResult &p) {
        outer << p.record;
        qsizetype inner = 0;
        const QString innerError = journal.walkPosted([&inner](const QString &, const PunchResult &) {
            ++inner;
            return true;
        });
        // -1 marks an inner walk that failed, so the comparison below shows it.
        innerWalks << (innerError.isEmpty() ? inner : -1);
        innerReads << journal.journaledPunches(kTerminal, {}, {}).punches.size();
        return true;
    });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The outer walk still visits the three posted punches in order, so the inner calls did not
    // disturb it.
    QCOMPARE(outer, batch.mid(0, 3));
    // Each of the three inner walks saw all three posted punches.
    QCOMPARE(innerWalks, QList<qsizetype>(3, 3));
    // Each inner read saw all four journaled punches.
    QCOMPARE(innerReads, QList<qsizetype>(3, 4));
    // And the statements are whole again afterwards.
    QCOMPARE(journal.unpostedPunches(kTerminal).punches, batch.mid(3));
}

// A terminal whose clock was set wrong gives numbers no date has. The journal keys them by the same
// text as ever and gives back the numbers it was given wherever that text holds them.
void JournalRecordsTest::timesNoClockMakes_data()
{
    QTest::addColumn<PunchRecord>("record");
    QTest::addColumn<bool>("readBack"); // the numbers fit the text's fixed widths

    // Builds a record of enrolment 12, verify mode 1, from the given numbers.
    const auto record = [](int year, int month, int day, int hour, int minute, int second) {
        return PunchRecord{QStringLiteral("12"), QStringLiteral("1"), year, month, day, hour, minute, second};
    };
    QTest::newRow("an ordinary time") << record(2024, 3, 5, 8, 7, 9) << true;
    // Out of range for a date, but two digits each, so the numbers come back.
    QTest::newRow("month 13, day 0") << record(2024, 13, 0, 8, 7, 9) << true;
    QTest::newRow("hour 24, minute 60, second 99") << record(2024, 3, 5, 24, 60, 99) << true;
    QTest::newRow("year 0") << record(0, 1, 1, 0, 0, 0) << true;
    QTest::newRow("year 9999") << record(9999, 12, 31, 23, 59, 59) << true;
    // Five digits for the year, so the numbers are not read back, though the punch is still keyed
    // and matched.
    QTest::newRow("year 10000") << record(10000, 1, 1, 0, 0, 0) << false;
    QTest::newRow("a negative month") << record(2024, -3, 5, 8, 7, 9) << false;
    QTest::newRow("minute 100") << record(2024, 3, 5, 8, 100, 9) << false;
    // Every field at INT_MIN, the extreme of the negative case.
    QTest::newRow("the smallest int")
        << record(INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN) << false;
}

void JournalRecordsTest::timesNoClockMakes()
{
    QFETCH(PunchRecord, record);
    QFETCH(bool, readBack);

    // The byte form and the QString form of a punch's time agree for every row, including those
    // whose numbers do not fit.
    QCOMPARE(PunchTimeBytes(record).view().toByteArray(), punchTimeText(record).toLatin1());

    PunchJournal journal(journalPath());
    QCOMPARE(journal.open().state, JournalState::Open);
    const ReadOutcome read = journal.recordRead(kTerminal, {record});
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QVERIFY(journal.recordResults(kTerminal, {{record, QStringLiteral("Sukses")}}).isEmpty());
    // Even for out-of-range numbers, the same record reads back as posted, because both reads
    // render the same text.
    QCOMPARE(journal.recordRead(kTerminal, {record}).alreadyPosted, QList<bool>{true});
    const QList<QStringList> rows = exportedRows(journal);
    QCOMPARE(rows.size(), 1);
    // Column 3, punch_time, holds exactly that text.
    QCOMPARE(rows.at(0).at(3), punchTimeText(record));

    const PunchJournal::JournaledOutcome journaled = journal.journaledPunches(kTerminal, {}, {});
    QVERIFY2(journaled.error.isEmpty(), qPrintable(journaled.error));
    QCOMPARE(journaled.punches.size(), 1);
    // Rows whose numbers do not fit still give one journaled punch, but its fields are not
    // compared.
    if (readBack)
        QCOMPARE(journaled.punches.at(0).record, record);
}

// Runs this test executable as a child with the journal path in the child variable. The child's
// initTestCase journals kCrashBatch and calls _Exit before any result is reported.
void JournalRecordsTest::crashBetweenReadAndResults()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kCrashChildVariable), journalPath());
    child.setProcessEnvironment(environment);
    // The argument names this test; the child exits in initTestCase before any test runs.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("crashBetweenReadAndResults")});
    // Waits up to 120 seconds for the child.
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitCode(), kCrashExitCode);
    // A leftover -wal file shows the child ended without closing its connection.
    QVERIFY2(QFileInfo::exists(journalPath() + QStringLiteral("-wal")),
             "the child closed the journal cleanly");

    PunchJournal journal(journalPath());
    const OpenOutcome opened = journal.open();
    // Opening after the crash succeeds with no message, so the journal is not treated as damaged.
    QCOMPARE(opened.state, JournalState::Open);
    QVERIFY2(opened.message.isEmpty(), qPrintable(opened.message));
    const QList<PunchRecord> batch = punches(kCrashBatch);
    // The three punches were read but never reported, so both counts give 3.
    QCOMPARE(journal.unpostedCount(kTerminal).count, batch.size());
    QCOMPARE(journal.unpostedCount(kTerminal, batch).count, batch.size());
    const QList<QStringList> rows = exportedRows(journal);
    QCOMPARE(rows.size(), batch.size());
    for (const QStringList &row : rows)
        QCOMPARE(row.at(7), QStringLiteral("0"));
}

void JournalRecordsTest::twoInstancesShareOneFile()
{
    // The window and a cron pull of the same program use one journal at once.
    const QList<PunchRecord> batch = punches({"12/1/2024-03-05 07:45:00", "12/1/2024-03-05 16:40:00"});
    PunchJournal window(journalPath());
    PunchJournal cron(journalPath());
    QCOMPARE(window.open().state, JournalState::Open);
    QCOMPARE(cron.open().state, JournalState::Open);

    // The cron instance writes; the window instance sees it on the same file without reopening.
    QVERIFY(cron.recordRead(kTerminal, batch).error.isEmpty());
    QVERIFY(cron.recordResults(kTerminal, resultsFor(batch, {"Sukses", ""})).isEmpty());
    QCOMPARE(window.recordRead(kTerminal, batch).alreadyPosted, (QList<bool>{true, false}));
    // The window posts the second punch, and the cron instance's count then finds nothing
    // unposted.
    QVERIFY(window.recordResults(kTerminal, resultsFor(batch, {"", "Sukses"})).isEmpty());
    QCOMPARE(cron.unpostedCount(kTerminal).count, 0);
}

void JournalRecordsTest::connectionsLeftAlone()
{
    // The program's database connection and the default one belong to others.
    {
        // In its own scope, so the local handle is gone before removeDatabase runs at the end; Qt
        // warns when a connection is removed while still in use.
        QSqlDatabase program = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("gConn"));
        program.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(program.open());
    }
    // Connection names before the journals exist, to show later that the journals added and
    // removed only their own.
    const QStringList before = QSqlDatabase::connectionNames();
    {
        PunchJournal first(journalPath());
        PunchJournal second(m_dir->filePath(QStringLiteral("other.sqlite")));
        QCOMPARE(first.open().state, JournalState::Open);
        QCOMPARE(second.open().state, JournalState::Open);
        // Reopening the first journal replaces its connection instead of adding one, so there are
        // still two more names than before.
        QCOMPARE(first.open().state, JournalState::Open); // a second open() reopens
        QCOMPARE(QSqlDatabase::connectionNames().size(), before.size() + 2);
        QVERIFY(first.recordRead(kTerminal, punches({"12/1/2024-03-05 07:45:00"})).error.isEmpty());
    }
    // Destroying both journals removes their connections and leaves the others unchanged.
    QCOMPARE(QSqlDatabase::connectionNames(), before);
    // The program's connection is still open after the journals are gone.
    QVERIFY(QSqlDatabase::database(QStringLiteral("gConn"), false).isOpen());
    QSqlDatabase::removeDatabase(QStringLiteral("gConn"));
}

void JournalRecordsTest::unavailableIsHarmless_data()
{
    QTest::addColumn<bool>("callOpen");

    QTest::newRow("never opened") << false;
    QTest::newRow("folder cannot be created") << true;
}

void JournalRecordsTest::unavailableIsHarmless()
{
    QFETCH(bool, callOpen);
    // A regular file where the journal's folder should be: no user, root included, can create it.
    QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A path inside a regular file, so the folder can never be created.
    const QString path = blocker.fileName() + QStringLiteral("/punch-journal.sqlite");

    PunchJournal journal(path);
    // Never calling open() and a failed open() must behave the same afterwards.
    if (callOpen) {
        const OpenOutcome opened = journal.open();
        QCOMPARE(opened.state, JournalState::Unavailable);
        QVERIFY(!opened.message.isEmpty());
        QVERIFY(opened.setAsidePath.isEmpty());
    }
    QVERIFY(!journal.isOpen());
    const QList<PunchRecord> batch =
        punches({"12/1/2024-03-05 07:45:00", "12/1/2024-03-05 07:45:00", "7/1/2024-03-05 16:40:00"});
    const ReadOutcome read = journal.recordRead(kTerminal, batch);
    // An unavailable journal reports nothing as posted and no error, so a pull would post every
    // record.
    QCOMPARE(read.alreadyPosted, QList<bool>(batch.size(), false));
    QVERIFY(read.error.isEmpty());
    // Results are accepted without an error and leave nothing behind, as the next read shows.
    QVERIFY(journal.recordResults(kTerminal, resultsFor(batch, {"Sukses", "Sukses", "Sukses"})).isEmpty());
    QCOMPARE(journal.recordRead(kTerminal, batch).alreadyPosted, QList<bool>(batch.size(), false));
    QCOMPARE(journal.unpostedCount(kTerminal, batch).count, 2); // every distinct punch, as if none posted
    // The whole-journal count has nothing to count.
    QCOMPARE(journal.unpostedCount(kTerminal).count, 0);
    const QString csv = m_dir->filePath(QStringLiteral("export.csv"));
    // The export reports an error and writes no file, and no journal file is created.
    QVERIFY(!journal.exportCsv(csv).isEmpty());
    QVERIFY(!QFileInfo::exists(csv));
    QVERIFY(!QFileInfo::exists(path));
}

// Result and terminal texts that CSV has to quote or keep whole: commas, quotes, CR, LF, CRLF,
// edge blanks and non-ASCII. Parsing the export must give back each text exactly.
void JournalRecordsTest::csvExport_data()
{
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QString>("result"); // empty: no result reported
    QTest::addColumn<QString>("posted");

    QTest::newRow("plain") << kTerminal << "Sukses"
                           << "1";
    QTest::newRow("no result") << kTerminal << ""
                               << "0";
    QTest::newRow("comma") << kTerminal << "Gagal: Duplicate entry '12, 2024-03-05'"
                           << "0";
    QTest::newRow("quotes") << kTerminal << "Gagal: near \"UPDATE\" at line 1"
                            << "0";
    QTest::newRow("only a quote") << kTerminal << "\""
                                  << "0";
    QTest::newRow("line feed") << kTerminal << "Gagal: first line\nsecond line"
                               << "0";
    QTest::newRow("carriage return and line feed") << kTerminal << "Gagal: a\r\nb"
                                                   << "0";
    QTest::newRow("lone carriage return") << kTerminal << "Gagal: a\rb"
                                          << "0";
    // Quotes, a comma and CRLF in one text, whose expected posted column is "1".
    QTest::newRow("everything at once") << kTerminal << "Update (\"a\", b)\r\n, \"\""
                                        << "1";
    QTest::newRow("leading and trailing blanks") << kTerminal << "  Gagal: x  "
                                                 << "0";
    QTest::newRow("not ASCII") << kTerminal << QString::fromUtf8("Gagal: karyawan tidak ditemukan – Ñ ✓")
                               << "0";
    QTest::newRow("fallback terminal identity") << kOtherTerminal << "Sukses"
                                                << "1";
    // A terminal text with a comma, quotes and a line feed in one field.
    QTest::newRow("awkward terminal text") << "A,\"B\"\nC"
                                           << "Duplicate/Dilewati"
                                           << "1";
}

void JournalRecordsTest::csvExport()
{
    QFETCH(QString, terminal);
    QFETCH(QString, result);
    QFETCH(QString, posted);

    const QDateTime now = utc("2024-03-05T01:02:03Z");
    PunchJournal journal(journalPath());
    // A fixed clock, so first_read_at and last_result_at both show the same stamp.
    journal.setClock([now] { return now; });
    QCOMPARE(journal.open().state, JournalState::Open);
    // The export keeps the enrolment text as given, "0012", with verify mode 15, and writes the
    // punch time in ISO form with a T.
    const PunchRecord record = punch(QStringLiteral("0012/15/2024-03-05 08:07:09"));
    QVERIFY(journal.recordRead(terminal, {record}).error.isEmpty());
    // With no result the punch is only read, so last_result and last_result_at stay empty.
    if (!result.isEmpty())
        QVERIFY(journal.recordResults(terminal, {{record, result}}).isEmpty());

    const QString csv = m_dir->filePath(QStringLiteral("export.csv"));
    const QString error = journal.exportCsv(csv);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    bool ok = false;
    const QList<QStringList> rows = parseCsv(readFile(csv), &ok);
    QVERIFY(ok);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0), (QStringList{"terminal", "enrolment", "verify_mode", "punch_time", "first_read_at",
                                      "last_result", "last_result_at", "posted"}));
    const QString stamp = QStringLiteral("2024-03-05T01:02:03Z");
    QCOMPARE(rows.at(1), (QStringList{terminal, "0012", "15", "2024-03-05T08:07:09", stamp, result,
                                      result.isEmpty() ? QString() : stamp, posted}));
}

// Three targets that cannot be written: a missing folder, a path that is a folder, and a path
// under a regular file.
void JournalRecordsTest::csvExportFailure_data()
{
    QTest::addColumn<QString>("relativePath");

    QTest::newRow("folder missing") << "missing/export.csv";
    QTest::newRow("a folder in the way") << "folder";
    QTest::newRow("a file where the folder should be") << "blocker/export.csv";
}

void JournalRecordsTest::csvExportFailure()
{
    QFETCH(QString, relativePath);
    // A folder and an empty file for the rows that need something in the way.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    PunchJournal journal(journalPath());
    QCOMPARE(journal.open().state, JournalState::Open);
    QVERIFY(journal.recordRead(kTerminal, punches({"12/1/2024-03-05 07:45:00"})).error.isEmpty());
    const QString target = m_dir->filePath(relativePath);
    QVERIFY(!journal.exportCsv(target).isEmpty());
    // A failed export leaves no file at the target.
    QVERIFY(!QFileInfo(target).isFile());
    // The folder in the way is still a folder, and the blocking file is still empty, so the export
    // overwrote neither.
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("folder"))).isDir());
    QCOMPARE(QFileInfo(blocker.fileName()).size(), 0);
}

// The serial is trimmed of blanks and NULs. When nothing is left, the identity is device id, "@",
// the trimmed address and ":port", with an IPv6 address in brackets.
void JournalRecordsTest::terminalIdentityText_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("identity");

    QTest::newRow("serial") << "AEYU201160123"
                            << "1"
                            << "192.168.1.201" << 4370 << "AEYU201160123";
    QTest::newRow("serial padded with blanks") << "  AEYU201160123 "
                                               << "1"
                                               << "192.168.1.201" << 4370 << "AEYU201160123";
    // Three trailing NUL characters are dropped with the blanks.
    QTest::newRow("serial padded with NULs") << QStringLiteral("AEYU201160123") + QString(3, QChar(0)) << "1"
                                             << "192.168.1.201" << 4370 << "AEYU201160123";
    QTest::newRow("no serial, machine number") << ""
                                               << "1"
                                               << "192.168.1.201" << 4370 << "1@192.168.1.201:4370";
    // A serial of blanks counts as none, and the address loses its outer blanks.
    QTest::newRow("blank serial") << "   "
                                  << "3"
                                  << " 10.0.0.7 " << 5005 << "3@10.0.0.7:5005";
    QTest::newRow("NULs only") << QString(8, QChar(0)) << "1"
                               << "192.168.1.201" << 4370 << "1@192.168.1.201:4370";
    QTest::newRow("relay device id") << ""
                                     << "ABCDEF012345678"
                                     << "relay.example.com" << 5005
                                     << "ABCDEF012345678@relay.example.com:5005";
    // An IPv6 address gets brackets so that its colons are not confused with the port's.
    QTest::newRow("IPv6 address") << ""
                                  << "1"
                                  << "fe80::1" << 4370 << "1@[fe80::1]:4370";
    // An address already in brackets gets no second pair.
    QTest::newRow("IPv6 address in brackets") << ""
                                              << "1"
                                              << "[fe80::1]" << 4370 << "1@[fe80::1]:4370";
}

void JournalRecordsTest::terminalIdentityText()
{
    QFETCH(QString, serial);
    QFETCH(QString, deviceId);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, identity);

    QCOMPARE(terminalIdentity(serial, deviceId, address, port), identity);
}

// Runs the tests with a QCoreApplication and no GUI; the crash test needs its applicationFilePath
// to start itself again. The .moc include is needed because the Q_OBJECT class is declared in this
// .cpp.
QTEST_GUILESS_MAIN(JournalRecordsTest)
#include "tst_journal_records.moc"
