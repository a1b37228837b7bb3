// The pull as a component, driven as the main window and the headless pull drive it but by neither: the
// terminal's owner, the database connection and the journal handed in, what it shows kept by a progress
// of the test's own.

#include "journal/punchjournal.h"
#include "posting/attendancedatabase.h"
#include "pull/logtransfer.h"
#include "tests/shell/pullfixture.h"
#include "terminal/terminalaccess.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;
using kelvara::shell::test::punch;
using kelvara::shell::test::PullFixture;

namespace {

// What the pull showed, in order.
class KeptProgress : public pull::PullProgress, public pull::ProgressLog
{
public:
    QStringList messages;
    QStringList terminal;
    QStringList listed;
    bool wantLines = false;

    void message(const QString &text) override { messages << text; }
    void terminalStatus(bool, const QString &text, const QString &) override { terminal << text; }
    pull::ProgressLog *lines() override { return wantLines ? this : nullptr; }
    void AddLogItem(const QString &text) override { listed << text; }
    void SuspendLogDraw() override {}
    void FlushLogBatch() override {}
    void ClearLog() override { listed.clear(); }
};

} // namespace

class TestLogTransfer : public QObject
{
    Q_OBJECT

    PullFixture m_fx{QStringLiteral("tst_logtransfer")};
    QTemporaryDir m_dir;
    int m_journals = 0;

    struct Station
    {
        posting::AttendanceDatabase database;
        journal::PunchJournal journal;
        terminal::TerminalAccess access;
        std::unique_ptr<pull::LogTransfer> transfer;
        explicit Station(const QString &journalPath) : journal(journalPath) {}
    };

    std::unique_ptr<Station> station()
    {
        auto s = std::make_unique<Station>(m_dir.filePath(QStringLiteral("journal-%1.sqlite").arg(++m_journals)));
        testsupport::PrivateMariaDb &db = m_fx.database();
        if (!s->database.OpenDatabase(
                {db.host(), QString::number(db.port()), db.user(), db.password(), db.database()}))
            return nullptr;
        if (s->journal.open().refused)
            return nullptr;
        s->access.setRoute({QString(), QStringLiteral("127.0.0.1"), m_fx.terminal().tcpPort()});
        s->transfer = std::make_unique<pull::LogTransfer>(s->access, s->database, &s->journal);
        return s;
    }

    static pull::TransferParameters parameters()
    {
        pull::TransferParameters p;
        p.workUnits = QStringLiteral("1021");
        p.location = QStringLiteral("Kantor A");
        return p;
    }

    bool startThreeArrivals()
    {
        return m_fx.resetDatabase({101, 102, 103}) &&
               m_fx.startTerminal({punch(101, QStringLiteral("2024-05-06 07:45")),
                                   punch(102, QStringLiteral("2024-05-06 07:50")),
                                   punch(103, QStringLiteral("2024-05-06 07:40"))});
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_fx.startDatabase(), qPrintable(m_fx.error())); }

    // A pull claims the terminal, connects by the owner's route, posts, and shows itself through the
    // progress alone; the terminal is free again at its end.
    void pullPostsAndShowsItself()
    {
        QVERIFY2(startThreeArrivals(), qPrintable(m_fx.error()));
        auto s = station();
        QVERIFY(s);
        KeptProgress progress;
        progress.wantLines = true;
        const pull::TransferCounts counts =
            s->transfer->TransferGLogData(pull::PullRange::All, parameters(), QDate(2024, 5, 6), progress);
        QVERIFY(counts.completed);
        QCOMPARE(counts.success, 3);
        QVERIFY(counts.resumeScheduler);
        QCOMPARE(progress.terminal, QStringList{QStringLiteral("Koneksi FingerPrint : Sukses")});
        QVERIFY(progress.messages.contains(QStringLiteral("Getting...")));
        QCOMPARE(progress.messages.last(),
                 QStringLiteral("Proses Transfer SELESAI (3 data diproses)\r\n3/3 (S:3 D:0 G:0) - 100%"));
        QCOMPARE(progress.listed.size(), 3);
        QCOMPARE(m_fx.postedRows().size(), 3);
        QVERIFY(!s->access.isHeld());
        QVERIFY(!s->transfer->isRunning());
    }

    // "Lihat Data" is the same loop over the terminal as it is connected: every line listed, the
    // punches posted, no counters on the status line.
    void viewListsAndPosts()
    {
        QVERIFY2(startThreeArrivals(), qPrintable(m_fx.error()));
        auto s = station();
        QVERIFY(s);
        QVERIFY(s->access.control().ConnectByIP(1, QStringLiteral("127.0.0.1"), m_fx.terminal().tcpPort(), 0));
        KeptProgress progress, log;
        log.listed << QStringLiteral("an earlier line");
        const pull::ViewOutcome outcome = s->transfer->viewRecords(parameters(), progress, log);
        QVERIFY(outcome.ran);
        QVERIFY(outcome.refusal.isEmpty() && outcome.failure.isEmpty() && outcome.postingStopped.isEmpty());
        QVERIFY(outcome.posted);
        QCOMPARE(log.listed.size(), 3); // the earlier line went with the new listing
        for (const QString &line : std::as_const(log.listed))
            QVERIFY2(line.endsWith(QLatin1String("Sukses")), qPrintable(line));
        for (const QString &shown : std::as_const(progress.messages))
            QVERIFY2(!shown.startsWith(QLatin1String("Proses ID [")), qPrintable(shown));
        QCOMPARE(m_fx.postedRows().size(), 3);
        QVERIFY(!s->access.isHeld());
    }

    // Emptying goes through the check: unposted punches make it ask, and the answer decides.
    void emptyingAsksWhenPunchesWouldBeLost_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<qint32>("left");
        QTest::newRow("kept") << false << 3;
        QTest::newRow("emptied") << true << 0;
    }

    void emptyingAsksWhenPunchesWouldBeLost()
    {
        QFETCH(bool, answer);
        QFETCH(qint32, left);
        QVERIFY2(startThreeArrivals(), qPrintable(m_fx.error()));
        auto s = station();
        QVERIFY(s);
        QVERIFY(s->access.control().ConnectByIP(1, QStringLiteral("127.0.0.1"), m_fx.terminal().tcpPort(), 0));
        QStringList asked;
        const pull::EmptyingOutcome outcome = s->transfer->emptyTerminalLog([&](const QString &warning) {
            asked << warning;
            return answer;
        });
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(QStringLiteral("3 data absensi di mesin BELUM masuk")),
                 qPrintable(asked.first()));
        QCOMPARE(outcome.result, answer ? pull::EmptyingOutcome::Result::Emptied : pull::EmptyingOutcome::Result::Kept);
        QCOMPARE(m_fx.terminalStatus(6), left);
        // Emptied or not, the punches are in the journal for the next pull.
        QCOMPARE(s->journal.unpostedCount(QStringLiteral("KVEMU0000000001")).count, qint64(3));
        QVERIFY(!s->access.isHeld());
    }

    // While a tool window's command holds the terminal, the pull, "Lihat Data" and the emptying send
    // nothing and say who holds it.
    void refusedWhileTheTerminalIsHeld()
    {
        QVERIFY2(startThreeArrivals(), qPrintable(m_fx.error()));
        auto s = station();
        QVERIFY(s);
        const terminal::TerminalAccess::Claim held =
            s->access.claim(terminal::TerminalHolder::ToolWindow, QStringLiteral("Manage System Info"));
        QVERIFY(held);
        const QString refusal = s->transfer->refusal();
        QCOMPARE(refusal, QStringLiteral("Mesin sedang dipakai (Manage System Info); perintah ini tidak dikirim."));

        KeptProgress progress, log;
        const pull::TransferCounts counts =
            s->transfer->TransferGLogData(pull::PullRange::All, parameters(), QDate(2024, 5, 6), progress);
        QCOMPARE(counts.stop, pull::PullStop::TerminalBusy);
        QVERIFY(!counts.connected);
        QCOMPARE(progress.messages, QStringList{refusal});
        QVERIFY(progress.terminal.isEmpty());
        QCOMPARE(s->transfer->viewRecords(parameters(), progress, log).refusal, refusal);
        bool asked = false;
        const pull::EmptyingOutcome emptying = s->transfer->emptyTerminalLog([&](const QString &) {
            asked = true;
            return true;
        });
        QCOMPARE(emptying.result, pull::EmptyingOutcome::Result::Busy);
        QVERIFY(!asked);
        QVERIFY(!s->access.control().isConnected()); // not even connected
        QVERIFY(m_fx.postedRows().isEmpty());
        QCOMPARE(m_fx.terminalStatus(6), 3);
    }
};

QTEST_MAIN(TestLogTransfer)
#include "tst_logtransfer.moc"
