// Every punch posted exactly once, whatever fails: the program itself (headless, as cron runs it) is
// stopped, cut off or given a new journal at the worst moments, then pulls once more normally, and the
// attendance table must equal, row by row, the table of one fault-free pull of the same punches. The
// attendance database's own record of what was posted is what makes that hold; a restore of the
// database from a backup, records no punch makes, and the day's absence marking meeting a deadlock are
// tried the same way.

#include "tests/shell/pullfixture.h"

#include "posting/postingrecords.h"
#include "journal/punchjournal.h"
#include "pull/punchposter.h"
#include "tests/support/rawterminal.h"

#include "terminal/protocol.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;
using namespace kelvara::shell;
using namespace kelvara::pull;
using namespace kelvara::seams;
using kelvara::shell::test::ProgramRun;
using kelvara::shell::test::Punch;
using kelvara::terminal::protocol::LogSelection;
using kelvara::terminal::protocol::Op;

namespace {

// Employees 101..(100+staff), days from 6 May 2024: an arrival, a midday check, an afternoon check
// and a departure each day. Posting any of them a second time changes the row (the checks move into
// ceklog2/ceklog3, the departure resets early leave), so a repeat shows in the table.
QList<Punch> workDays(int staff, int days)
{
    QList<Punch> punches;
    for (int d = 0; d < days; ++d) {
        const QDate day = QDate(2024, 5, 6).addDays(d);
        for (int e = 0; e < staff; ++e) {
            const int enrolment = 101 + e;
            for (const QTime &t : {QTime(7, 40 + e % 15, e % 60), QTime(10, 10 + e % 20, 5),
                                   QTime(13, 20 + e % 30, 9), QTime(16, 30 + e % 25, 1)})
                punches.append({enrolment, QDateTime(day, t), 1});
        }
    }
    return punches;
}

QList<int> staffNumbers(int staff)
{
    QList<int> numbers;
    for (int e = 0; e < staff; ++e)
        numbers << 101 + e;
    return numbers;
}

using test::Counts;
using test::countsOf;

constexpr int kStaff = 60;
// Punches for two whole posting batches and part of a third, four a day per employee.
constexpr int kDays = PunchPoster::kBatchSize * 12 / 5 / (kStaff * 4);

} // namespace

class TestExactlyOnce : public QObject
{
    Q_OBJECT

    test::PullFixture m_fx{QStringLiteral("tst_exactly_once")};
    QTemporaryDir m_dir;
    int m_journals = 0;
    QStringList m_reference; // the table after one fault-free pull of workDays()

    QString newJournalPath() { return m_dir.filePath(QStringLiteral("journal-%1.sqlite").arg(++m_journals)); }

    ProgramRun pull(const QString &journalPath, const QList<std::pair<QString, QString>> &environment = {},
                    const QString &range = QStringLiteral("all"))
    {
        return test::runProgram(m_dir.path(), test::pullArguments(m_fx, range, journalPath), environment);
    }

    QString scalar(const QString &sql)
    {
        const QStringList rows = m_fx.select(sql);
        return rows.isEmpty() ? QString() : rows.first();
    }

    // Runs one statement (a trigger body may hold ";") on a connection of its own.
    bool runStatement(const QString &sql)
    {
        const QString name = QStringLiteral("tst_exactly_once-statement");
        bool ok = false;
        {
            QSqlDatabase db = m_fx.database().connect(name);
            QSqlQuery query(db);
            ok = db.isOpen() && query.exec(sql);
            if (!ok)
                qWarning() << query.lastError().text();
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }

    // Copies of the attendance table and the program's records, as a nightly dump holds them.
    bool backup()
    {
        return m_fx.database().execute(QStringLiteral(
            "DROP TABLE IF EXISTS bk_rows, bk_records; CREATE TABLE bk_rows LIKE tbRwKehadiran; "
            "INSERT INTO bk_rows SELECT * FROM tbRwKehadiran; CREATE TABLE bk_records LIKE kelvara_posted_punch; "
            "INSERT INTO bk_records SELECT * FROM kelvara_posted_punch"));
    }
    bool restore()
    {
        return m_fx.database().execute(QStringLiteral(
            "DELETE FROM tbRwKehadiran; INSERT INTO tbRwKehadiran SELECT * FROM bk_rows; "
            "DELETE FROM kelvara_posted_punch; INSERT INTO kelvara_posted_punch SELECT * FROM bk_records"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
        QVERIFY2(m_fx.startDatabase(), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.resetDatabase(staffNumbers(kStaff)), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(workDays(kStaff, kDays)), qPrintable(m_fx.error()));
        const ProgramRun reference = pull(newJournalPath());
        QVERIFY2(reference.exitCode == 0, qPrintable(reference.output));
        QCOMPARE(countsOf(reference.output).s, kStaff * kDays * 4);
        m_reference = m_fx.allRows(); // today's absence rows included
        QCOMPARE(m_fx.postedRows().size(), kStaff * kDays);
    }

    // Each fault, then one normal pull with the journal the program has by then.
    void faultThenOnePull_data()
    {
        QTest::addColumn<QString>("fault");          // KELVARA_TEST_FAULT of the first run
        QTest::addColumn<int>("faultExit");          // how the first run ends (-1: killed)
        QTest::addColumn<QString>("faultJournal");   // "same", "other" (a second PC), "unusable"
        QTest::addColumn<QString>("mustSay");        // in the first run's output

        QTest::newRow("killed between commit and journal")
            << "journal:1:kill" << -1 << "same" << QString();
        QTest::newRow("SIGTERM between commit and journal")
            << "journal:2:term" << 11 << "same" << "Dihentikan atas permintaan (sinyal 15)";
        QTest::newRow("the answer to a commit lost")
            << "commit:2:lose" << 8 << "same" << "data gagal diposting";
        QTest::newRow("a second PC with its own journal") << QString() << 0 << "other" << QString();
        QTest::newRow("a journal that cannot be opened") << QString() << 0 << "unusable" << QString();
    }

    void faultThenOnePull()
    {
        QFETCH(QString, fault);
        QFETCH(int, faultExit);
        QFETCH(QString, faultJournal);
        QFETCH(QString, mustSay);

        QVERIFY2(m_fx.resetDatabase(staffNumbers(kStaff)), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(workDays(kStaff, kDays)), qPrintable(m_fx.error()));
        const QString journalPath = newJournalPath();
        const QString firstJournal = faultJournal == u"same"  ? journalPath
                                     : faultJournal == u"other" ? newJournalPath()
                                                                : QStringLiteral("/proc/kelvara-none/j.sqlite");
        QList<std::pair<QString, QString>> environment;
        if (!fault.isEmpty())
            environment.append({QStringLiteral("KELVARA_TEST_FAULT"), fault});

        const ProgramRun first = pull(firstJournal, environment);
        QVERIFY2(first.exitCode == faultExit, qPrintable(first.output));
        QVERIFY2(first.output.contains(mustSay), qPrintable(first.output));
        if (!fault.isEmpty()) // the fault came after some punches were committed, before all were
            QVERIFY2(m_fx.allRows() != m_reference, "the fault came too late to matter");

        const ProgramRun second = pull(journalPath);
        QVERIFY2(second.exitCode == 0, qPrintable(second.output));
        QCOMPARE(m_fx.allRows(), m_reference);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM kelvara_posted_punch")),
                 QString::number(kStaff * kDays * 4));

        // The journal caught up with the database: a third pull finds every punch posted and writes
        // nothing.
        const ProgramRun third = pull(journalPath);
        QVERIFY2(third.exitCode == 0, qPrintable(third.output));
        QCOMPARE(countsOf(third.output).d, kStaff * kDays * 4);
        QCOMPARE(m_fx.allRows(), m_reference);
    }

    // A backup (day rows and records together), more pulls, the backup restored, one pull: the table
    // ends as if there had been no restore, without --repost-since and without deleting anything.
    void restoredDatabaseGetsWhatItLacks()
    {
        QVERIFY2(m_fx.resetDatabase(staffNumbers(kStaff)), qPrintable(m_fx.error()));
        const QList<Punch> all = workDays(kStaff, kDays);
        const QString journalPath = newJournalPath();
        // The backup is taken after the first three days were pulled.
        QVERIFY2(m_fx.startTerminal(all.mid(0, kStaff * 4 * 3)), qPrintable(m_fx.error()));
        QCOMPARE(pull(journalPath).exitCode, 0);
        QVERIFY(backup());
        QVERIFY2(m_fx.startTerminal(all), qPrintable(m_fx.error()));
        QCOMPARE(pull(journalPath).exitCode, 0);
        QCOMPARE(m_fx.allRows(), m_reference);

        QVERIFY(restore());
        QVERIFY(m_fx.allRows() != m_reference);
        const ProgramRun after = pull(journalPath);
        QVERIFY2(after.exitCode == 0, qPrintable(after.output));
        const Counts c = countsOf(after.output);
        QCOMPARE(c.s + c.g, kStaff * 4 * (kDays - 3)); // what the backup lacks, and only that
        QCOMPARE(c.g, 0);
        QCOMPARE(m_fx.allRows(), m_reference);
    }

    // Records no punch makes are rejected by the pull that finds them, once: they are counted under G
    // there, never again, and hold back none of the employee's real punches.
    void recordsNoPunchMakesAreRejectedOnce()
    {
        QVERIFY2(m_fx.resetDatabase({101, 102}), qPrintable(m_fx.error()));
        const QList<Punch> valid{test::punch(101, QStringLiteral("2024-05-06 07:45")),
                                 test::punch(102, QStringLiteral("2024-05-06 07:50")),
                                 test::punch(101, QStringLiteral("2024-05-07 07:41")),
                                 test::punch(101, QStringLiteral("2024-05-07 16:20")),
                                 test::punch(101, QStringLiteral("2024-05-09 07:39"))};
        QVERIFY2(m_fx.startTerminal(valid), qPrintable(m_fx.error()));
        // photo, enrolment, machine, verify mode, year, month, day, hour, minute, second
        const QList<qint32> poison{-1, 101, 1, 1, 2024, 5, 6, 0,  99, 0,  // minute 99
                                   -1, 101, 1, 1, 2024, 2, 30, 8, 0,  0,  // 30 February
                                   -1, 101, 1, 1, 2024, 13, 1, 8, 0,  0,  // month 13
                                   -1, 101, 1, 1, 2024, 5, 7,  25, 0, 0}; // hour 25
        const auto stored = testsupport::rawRequest(
            m_fx.terminal().tcpPort(), 1, 0, Op::ControlRecords,
            terminal::protocol::PayloadWriter().i32(qint32(LogSelection::AllGeneral)).array(poison).data());
        QVERIFY(stored && *stored == 0);

        const QString journalPath = newJournalPath();
        const ProgramRun first = pull(journalPath);
        QVERIFY2(first.exitCode == 0, qPrintable(first.output));
        Counts c = countsOf(first.output);
        QCOMPARE(c.read, int(valid.size()) + 4);
        QCOMPARE(c.g, 4);
        QCOMPARE(c.s + c.d, int(valid.size()));
        QVERIFY2(first.output.contains(QStringLiteral("4 data mesin ditolak")), qPrintable(first.output));
        // Employee 101's real punches are in, the morning of the 7th and the 9th included.
        QCOMPARE(m_fx.postedRows(),
                 QStringList({"101 2024-05-06 07:45 NULL", "102 2024-05-06 07:50 NULL",
                              "101 2024-05-07 07:41 16:20", "101 2024-05-09 07:39 NULL"}));

        const ProgramRun second = pull(journalPath);
        QVERIFY2(second.exitCode == 0, qPrintable(second.output));
        c = countsOf(second.output);
        QCOMPARE(c.g, 0);
        QCOMPARE(c.d, int(valid.size()));
        QVERIFY2(!second.output.contains(QStringLiteral("ditolak")), qPrintable(second.output));

        // The export shows why.
        const QString csv = m_dir.filePath(QStringLiteral("rejected.csv"));
        journal::PunchJournal reader(journalPath);
        reader.open();
        QCOMPARE(reader.exportCsv(csv), QString());
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()).count(QStringLiteral("Ditolak, bukan data absen yang sah")), 4);
    }

    // A punch that fails holds back every later punch of the employee in the pull, days later too (a
    // night shift books a morning on the day before, so no later day may be built first); the next pull
    // posts them in order and the table is the fault-free one.
    void failureHoldsTheEmployeesLaterDays()
    {
        QVERIFY2(m_fx.resetDatabase(staffNumbers(kStaff)), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(workDays(kStaff, kDays)), qPrintable(m_fx.error()));
        QVERIFY(runStatement(QStringLiteral("DROP TRIGGER IF EXISTS kelvara_test_refuse")));
        QVERIFY(runStatement(QStringLiteral(
            "CREATE TRIGGER kelvara_test_refuse BEFORE INSERT ON tbRwKehadiran FOR EACH ROW BEGIN "
            "IF NEW.id_contact = '101' AND NEW.tgl = '2024-05-07' THEN "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused (injected)'; END IF; END")));
        const QString journalPath = newJournalPath();
        const ProgramRun first = pull(journalPath);
        QVERIFY(runStatement(QStringLiteral("DROP TRIGGER kelvara_test_refuse")));
        QCOMPARE(first.exitCode, 8);
        // Employee 101 keeps the 6th and nothing later; everyone else has every day.
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(DATE_FORMAT(tgl, '%d') ORDER BY tgl) FROM "
                                       "tbRwKehadiran WHERE id_contact = '101' AND masuk IS NOT NULL")),
                 QStringLiteral("06"));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM tbRwKehadiran WHERE masuk IS NOT NULL")),
                 QString::number(kStaff * kDays - (kDays - 1)));
        QCOMPARE(countsOf(first.output).g, (kDays - 1) * 4);

        const ProgramRun second = pull(journalPath);
        QVERIFY2(second.exitCode == 0, qPrintable(second.output));
        QCOMPARE(countsOf(second.output).s, (kDays - 1) * 4);
        QCOMPARE(m_fx.allRows(), m_reference);
    }

    // The day's absence marking meets a deadlock: tried again, it succeeds; one that stays is a
    // failure the exit code says (the punches are posted all the same).
    void absenceMarkingMeetsADeadlock_data()
    {
        QTest::addColumn<bool>("always");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("absenceRows");
        QTest::newRow("once, then retried") << false << 0 << 3;
        QTest::newRow("on every try") << true << 12 << 0;
    }

    void absenceMarkingMeetsADeadlock()
    {
        QFETCH(bool, always);
        QFETCH(int, exitCode);
        QFETCH(int, absenceRows);
        QVERIFY2(m_fx.resetDatabase({101, 102, 103}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal({test::punch(101, QStringLiteral("2024-05-06 07:45"))}),
                 qPrintable(m_fx.error()));
        // A session variable outlives the rollback, so "once" means once per connection.
        const QString condition = always ? QStringLiteral("NEW.status = 'TK'")
                                         : QStringLiteral("NEW.status = 'TK' AND @kelvara_test_deadlock IS NULL");
        QVERIFY(runStatement(QStringLiteral("DROP TRIGGER IF EXISTS kelvara_test_deadlock")));
        QVERIFY(runStatement(QStringLiteral(
            "CREATE TRIGGER kelvara_test_deadlock BEFORE INSERT ON tbRwKehadiran FOR EACH ROW BEGIN "
            "IF %1 THEN SET @kelvara_test_deadlock = 1; "
            "SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found (injected)'; "
            "END IF; END").arg(condition)));
        const ProgramRun run = pull(newJournalPath());
        QVERIFY(runStatement(QStringLiteral("DROP TRIGGER kelvara_test_deadlock")));
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.output));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM tbRwKehadiran WHERE status = 'TK'")),
                 QString::number(absenceRows));
        QCOMPARE(m_fx.postedRows(), QStringList{"101 2024-05-06 07:45 NULL"});
        if (always)
            QVERIFY2(run.output.contains(QStringLiteral("Prepare Data :Deadlock found (injected)")),
                     qPrintable(run.output));
    }

    // An account that may not create tables: the pull posts as before, and says once what the
    // administrator runs.
    void accountThatMayNotCreateTheRecords()
    {
        QVERIFY2(m_fx.resetDatabase({101}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal({test::punch(101, QStringLiteral("2024-05-06 07:45"))}),
                 qPrintable(m_fx.error()));
        QStringList arguments = test::pullArguments(m_fx, QStringLiteral("all"), newJournalPath());
        arguments[arguments.indexOf(QStringLiteral("--db-user")) + 1] = m_fx.database().limitedUser();
        const ProgramRun run = test::runProgram(m_dir.path(), arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("kelvara --print-schema")), qPrintable(run.output));
        QCOMPARE(m_fx.postedRows(), QStringList{"101 2024-05-06 07:45 NULL"});

        // What --print-schema prints is what it takes: run by an administrator, the records are kept.
        const ProgramRun schema = test::runProgram(m_dir.path(), {QStringLiteral("--print-schema")});
        QCOMPARE(schema.exitCode, 0);
        QVERIFY(m_fx.database().execute(schema.output));
        QCOMPARE(scalar(QStringLiteral("SELECT value FROM kelvara_meta WHERE name = 'schema_version'")),
                 QString::number(posting::kPostingRecordsVersion));
    }
};

QTEST_MAIN(TestExactlyOnce)
#include "tst_exactly_once.moc"
