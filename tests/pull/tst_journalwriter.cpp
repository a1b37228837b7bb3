// The pull's journal writer, on the caller's thread and behind it on a connection of its own: every
// result given is in the journal once finish() returns, in the order given, and a journal that refuses
// a batch says so, at once or at the end.

#include "journal/punchjournal.h"
#include "pull/journalwriter.h"
#include "tests/journal/journaltestsupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;
using journal::PunchJournal;
using journal::PunchResult;
using pull::JournalWriter;

namespace {
const QString kTerminal = QStringLiteral("AEYU201160123");

// A statement on the journal's file through a connection of the test's own.
QString execOn(const QString &path, const QString &sql)
{
    const QString name = QStringLiteral("journalwriter-test");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery q(db);
        if (!db.open() || !q.exec(sql))
            error = db.lastError().text() + q.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}
} // namespace

class JournalWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void everyResultWritten_data();
    void everyResultWritten();
    void refusedBatchReported_data();
    void refusedBatchReported();
    void closedJournalStaysOnTheCaller();
};

// Both ways of writing, for the tests that run each.
void bothWays()
{
    QTest::addColumn<bool>("behind");
    QTest::newRow("on the caller's thread") << false;
    QTest::newRow("behind") << true;
}

void JournalWriterTest::everyResultWritten_data()
{
    bothWays();
}

void JournalWriterTest::everyResultWritten()
{
    QFETCH(bool, behind);
    QTemporaryDir dir;
    PunchJournal journal(dir.filePath(QStringLiteral("journal.sqlite")));
    QCOMPARE(journal.open().state, journal::JournalState::Open);

    // Three batches of 300, each read through the writer first as the pull does; in each, one punch
    // fails and one record is no punch at all. A later batch reports a success for an earlier failure:
    // that punch ends posted.
    QList<QList<posting::PunchRecord>> batches;
    for (int b = 0; b < 3; ++b) {
        QStringList texts;
        for (int i = 0; i < 300; ++i)
            texts << QStringLiteral("%1/1/2024-03-%2 07:%3:%4").arg(1000 + i).arg(5 + b, 2, 10, QChar(u'0'))
                         .arg(i % 60, 2, 10, QChar(u'0')).arg(b, 2, 10, QChar(u'0'));
        batches << journal::test::punches(texts);
    }
    {
        JournalWriter writer(journal, kTerminal);
        if (behind)
            QVERIFY(writer.writeBehind());
        for (const QList<posting::PunchRecord> &read : batches)
            writer.writeRead(read);
        for (int b = 0; b < 3; ++b) {
            QList<PunchResult> results, rejections;
            for (int i = 0; i < 300; ++i) {
                const QString text = i == 7 ? QStringLiteral("Gagal: Deadlock (Pos: 6)")
                                            : QStringLiteral("Sukses");
                if (i == 11)
                    rejections << PunchResult{batches[b][i], QStringLiteral("Gagal: Ditolak")};
                else
                    results << PunchResult{batches[b][i], text};
            }
            if (b == 2)
                results << PunchResult{batches[0][7], QStringLiteral("Sukses")};
            QCOMPARE(writer.write(results, rejections), QString());
        }
        QCOMPARE(writer.finish(), QString());
    }
    // Every punch read is journaled. Batches 1 and 2 keep their failed punch; batch 0's was posted by
    // the last batch; rejections are never counted as waiting.
    const PunchJournal::JournaledOutcome all =
        journal.journaledPunches(kTerminal, {}, {}, PunchJournal::Rejected::Included);
    QCOMPARE(all.punches.size(), 900);
    QCOMPARE(std::count_if(all.punches.cbegin(), all.punches.cend(),
                           [](const PunchJournal::JournaledPunch &p) { return p.rejected; }),
             3);
    const journal::CountOutcome waiting = journal.unpostedCount(kTerminal);
    QVERIFY(waiting.error.isEmpty());
    QCOMPARE(waiting.count, 2);
    const journal::UnpostedOutcome unposted = journal.unpostedPunches(kTerminal);
    QCOMPARE(unposted.punches, (QList<posting::PunchRecord>{batches[1][7], batches[2][7]}));
}

void JournalWriterTest::refusedBatchReported_data()
{
    bothWays();
}

void JournalWriterTest::refusedBatchReported()
{
    QFETCH(bool, behind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    PunchJournal journal(path);
    QCOMPARE(journal.open().state, journal::JournalState::Open);
    const QList<posting::PunchRecord> read = journal::test::punches(
        {QStringLiteral("12/1/2024-03-05 08:07:09"), QStringLiteral("13/1/2024-03-05 08:09:00")});
    QVERIFY(journal.recordRead(kTerminal, read).error.isEmpty());
    QCOMPARE(execOn(path, QStringLiteral("CREATE TRIGGER refused BEFORE UPDATE ON punch WHEN "
                                         "new.enrolment = '13' BEGIN SELECT RAISE(ABORT, 'disk full "
                                         "(injected)'); END")),
             QString());

    JournalWriter writer(journal, kTerminal);
    if (behind)
        QVERIFY(writer.writeBehind());
    const QString now = writer.write({{read[0], QStringLiteral("Sukses")}}, {});
    const QString refused = writer.write({{read[1], QStringLiteral("Sukses")}}, {});
    QCOMPARE(now, QString());
    // On the caller's thread the refusal comes at once; behind, from finish().
    QCOMPARE(refused.contains(QLatin1String("disk full (injected)")), !behind);
    QVERIFY(writer.finish().contains(QLatin1String("disk full (injected)")));
    // The batch before the refused one is written; the refused one left its punch waiting.
    QCOMPARE(journal.unpostedPunches(kTerminal).punches, QList<posting::PunchRecord>{read[1]});
}

void JournalWriterTest::closedJournalStaysOnTheCaller()
{
    PunchJournal never(QStringLiteral("/nonexistent-folder-for-this-test/journal.sqlite"));
    JournalWriter writer(never, kTerminal);
    QVERIFY(!writer.writeBehind());
    const posting::PunchRecord r = journal::test::punch(QStringLiteral("12/1/2024-03-05 08:07:09"));
    QCOMPARE(writer.write({{r, QStringLiteral("Sukses")}}, {}), QString());
    QCOMPARE(writer.finish(), QString());
}

QTEST_GUILESS_MAIN(JournalWriterTest)
#include "tst_journalwriter.moc"
