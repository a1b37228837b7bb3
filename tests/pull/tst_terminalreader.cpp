// The terminal reader against the emulator over a real socket and a punch journal on SQLite in a
// temporary folder: the name under which a terminal's punches are journaled stays the same when the
// terminal refuses its serial number for a moment, and a read that never ends is stopped at a bound.

#include "tests/support/connectedterminal.h"
#include "journal/punchjournal.h"
#include "tests/support/rawterminal.h"
#include "terminal/termctl.h"
#include "journal/terminalidentity.h"
#include "pull/terminallogguard.h"
#include "pull/terminalreader.h"

#include "terminal/errorcodes.h"
#include "terminal/protocol.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;
using namespace kelvara::pull;
using kelvara::terminal::protocol::Fault;
using kelvara::terminal::protocol::Op;

namespace {

constexpr qint32 kTerminal = 1;
constexpr qint32 kMadeUpEnrolment = 900; // the enrolment number of an endless read's made-up punches

} // namespace

class TestTerminalReader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;
    std::unique_ptr<testsupport::ConnectedTerminal> m_terminal;
    std::unique_ptr<journal::PunchJournal> m_journal;

    // A new emulator holding `held` records (enrolment 101 on, a minute apart), reached through a request
    // recorder, and an empty journal.
    bool start(int held)
    {
        const QString csv = m_dir.filePath(QStringLiteral("records-%1.csv").arg(++m_files));
        QFile file(csv);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QDateTime first(QDate(2024, 4, 1), QTime(7, 0));
        for (int i = 0; i < held; ++i)
            file.write(QStringLiteral("record,%1,%2\n")
                           .arg(101 + i % 40)
                           .arg(first.addSecs(qint64(i) * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                           .toUtf8());
        file.close();
        m_terminal = std::make_unique<testsupport::ConnectedTerminal>();
        if (!m_terminal->start(held > 0 ? QStringList{QStringLiteral("--import"), csv} : QStringList{})) {
            qWarning("%s", qPrintable(m_terminal->error()));
            return false;
        }
        m_journal = std::make_unique<journal::PunchJournal>(
            m_dir.filePath(QStringLiteral("journal-%1.sqlite").arg(m_files)));
        return m_journal->open().state == journal::JournalState::Open;
    }

    terminal::TermCtl &control() { return m_terminal->access().control(); }
    quint16 port() const { return m_terminal->requests().port(); }
    QString route(const QString &address) const
    {
        return journal::terminalIdentity(QString(), QString::number(kTerminal), address, port());
    }
    qsizetype serialAsks() { return m_terminal->requests().takeOps().count(quint16(Op::GetSerialNumber)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(testsupport::EmulatorProcess::isAvailable(), "the emulator is not built");
    }

    void cleanup()
    {
        m_journal.reset();
        m_terminal.reset();
    }

    // GetSerialNumber is asked again, a pause apart, before the terminal counts as not telling it; then
    // the serial last read at the same route names it, and only without one does the route.
    void identity_data()
    {
        QTest::addColumn<int>("refusals");         // GetSerialNumber calls refused; -1: every one
        QTest::addColumn<QString>("rememberedAt"); // the address an earlier pull read the serial at
        QTest::addColumn<bool>("withJournal");
        QTest::addColumn<bool>("bySerial"); // else by the route, with a warning
        QTest::addColumn<int>("asked");     // GetSerialNumber calls sent

        const int attempts = TerminalReader::kSerialAttempts;
        QTest::newRow("told at once") << 0 << QString() << true << true << 1;
        QTest::newRow("refused once") << 1 << QString() << true << true << 2;
        QTest::newRow("refused but the last time") << attempts - 1 << QString() << true << true << attempts;
        QTest::newRow("refused, remembered at this route")
            << -1 << QStringLiteral("127.0.0.1") << true << true << attempts;
        QTest::newRow("refused, nothing remembered") << -1 << QString() << true << false << attempts;
        QTest::newRow("refused, remembered at another route")
            << -1 << QStringLiteral("192.0.2.7") << true << false << attempts;
        QTest::newRow("refused, no journal") << -1 << QString() << false << false << attempts;
    }

    void identity()
    {
        QFETCH(int, refusals);
        QFETCH(QString, rememberedAt);
        QFETCH(bool, withJournal);
        QFETCH(bool, bySerial);
        QFETCH(int, asked);
        QVERIFY(start(0));
        QString serial;
        QVERIFY(control().GetSerialNumber(kTerminal, serial));
        QVERIFY(!serial.isEmpty());
        journal::PunchJournal *journal = withJournal ? m_journal.get() : nullptr;
        if (!rememberedAt.isEmpty()) {
            TerminalReader earlier(control(), journal);
            earlier.identifyTerminal(kTerminal, QString(), rememberedAt, port());
            QCOMPARE(earlier.identity(), serial);
        }
        if (refusals < 0)
            QVERIFY(
                m_terminal->setFault(Fault::RefuseOp, qint32(Op::GetSerialNumber), terminal::NonCarryOut));
        else if (refusals > 0)
            QVERIFY(m_terminal->setFault(Fault::RefuseOpTimes, qint32(Op::GetSerialNumber), refusals));
        serialAsks();

        TerminalReader reader(control(), journal);
        QList<int> pauses;
        reader.setPause([&pauses](int milliseconds) { pauses << milliseconds; });
        reader.identifyTerminal(kTerminal, QString(), QStringLiteral("127.0.0.1"), port());

        QCOMPARE(serialAsks(), asked);
        QCOMPARE(pauses, QList<int>(asked - 1, TerminalReader::kSerialRetryPauseMs));
        const QString byRoute = route(QStringLiteral("127.0.0.1"));
        QCOMPARE(reader.identity(), bySerial ? serial : byRoute);
        if (bySerial) {
            QCOMPARE(reader.identityWarning(), QString());
        } else {
            QVERIFY2(reader.identityWarning().contains(byRoute), qPrintable(reader.identityWarning()));
            QVERIFY2(reader.identityWarning().contains(terminal::TermCtl::ErrorText(terminal::NonCarryOut)),
                     qPrintable(reader.identityWarning()));
        }
        // What a later pull at this route falls back on.
        if (withJournal)
            QCOMPARE(m_journal->meta(TerminalReader::rememberedIdentityName(byRoute)),
                     bySerial ? serial : QString());
    }

    // The bound grows with the count the terminal told, by a tenth and at least kMinimumMargin; an
    // unknown count gets the fixed bound.
    void recordBound_data()
    {
        QTest::addColumn<int>("expected");
        QTest::addColumn<qint64>("bound");
        QTest::newRow("unknown") << -1 << qint64(1000000);
        QTest::newRow("empty") << 0 << qint64(1000);
        QTest::newRow("a few") << 5 << qint64(1005);
        QTest::newRow("where a tenth is the minimum") << 10000 << qint64(11000);
        QTest::newRow("a tenth") << 250000 << qint64(275000);
        QTest::newRow("the largest count")
            << std::numeric_limits<qint32>::max()
            << qint64(std::numeric_limits<qint32>::max()) + std::numeric_limits<qint32>::max() / 10;
    }

    void recordBound()
    {
        QFETCH(int, expected);
        QFETCH(qint64, bound);
        QCOMPARE(TerminalReader::recordBound(expected), bound);
    }

    // A read ends at the log's end however far it passes the count it was told, within the bound; a read
    // that never ends is broken off one record past the bound, with everything read journaled and the
    // terminal still answering.
    void boundedRead_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("expected"); // the count given to the reader
        QTest::addColumn<bool>("endless");
        QTest::addColumn<int>("read"); // records read
        QTest::addColumn<bool>("completes");

        QTest::newRow("as many as told") << 5 << 5 << false << 5 << true;
        QTest::newRow("punches during the read") << 30 << 10 << false << 30 << true;
        QTest::newRow("count unknown") << 5 << -1 << false << 5 << true;
        QTest::newRow("endless, a few held") << 5 << 5 << true << 1006 << false;
        QTest::newRow("endless, none held") << 0 << 0 << true << 1001 << false;
        QTest::newRow("endless, a tenth of margin") << 5 << 20000 << true << 22001 << false;
    }

    void boundedRead()
    {
        QFETCH(int, held);
        QFETCH(int, expected);
        QFETCH(bool, endless);
        QFETCH(int, read);
        QFETCH(bool, completes);
        QVERIFY(start(held));
        if (endless)
            QVERIFY(m_terminal->setFault(Fault::EndlessRead, kMadeUpEnrolment));

        TerminalReader reader(control(), m_journal.get());
        reader.identifyTerminal(kTerminal, QString(), QStringLiteral("127.0.0.1"), port());
        reader.setExpectedCount(expected);
        qint32 code = -1;
        QVERIFY(reader.prepare(kTerminal, code));
        qsizetype mostSeen = 0;
        const TerminalRead result = reader.fetchAll(
            kTerminal, [&mostSeen](const TerminalRead &sofar) { mostSeen = sofar.records.size(); });

        QCOMPARE(result.records.size(), qsizetype(read));
        QCOMPARE(mostSeen, qsizetype(read));
        QCOMPARE(result.completed(), completes);
        QCOMPARE(result.overrun, endless);
        QCOMPARE(result.journaled, QList<bool>(read, true));
        QCOMPARE(result.journalError, QString());
        for (int i = 0; i < read; ++i)
            QCOMPARE(result.records.at(i).enrolment.toInt() == kMadeUpEnrolment, i >= held);
        if (completes) {
            QCOMPARE(result.failureText(), QString());
        } else {
            QVERIFY2(result.failureText().contains(QStringLiteral("lebih banyak daripada yang disimpannya")),
                     qPrintable(result.failureText()));
            QVERIFY2(result.failureText().contains(QString::number(read)), qPrintable(result.failureText()));
            QVERIFY2(result.failureText().contains(QStringLiteral("menyimpan %1 data").arg(expected)),
                     qPrintable(result.failureText()));
        }
        // Every record read is journaled (none of them posted), the last one past the bound too.
        QCOMPARE(m_journal->unpostedCount(reader.identity()).count, qint64(read));
        // The terminal still answers: the pull can release it.
        QVERIFY(control().EnableDevice(kTerminal, 1));
    }

    // The read before the log is emptied is bounded by the terminal's count as well.
    void checkBeforeEmptyingIsBounded()
    {
        QVERIFY(start(5));
        QVERIFY(m_terminal->setFault(Fault::EndlessRead, kMadeUpEnrolment));
        const TerminalLogCheck check = pull::checkTerminalLog(control(), m_journal.get(), kTerminal,
                                                              {QString(), QStringLiteral("127.0.0.1"), port()});
        QVERIFY(check.reachable);
        QVERIFY(!check.complete);
        QCOMPARE(check.records, qint32(TerminalReader::recordBound(5) + 1));
        QCOMPARE(check.unposted, qint64(check.records));
        QVERIFY2(check.error.contains(QStringLiteral("lebih banyak daripada yang disimpannya")),
                 qPrintable(check.error));
        QVERIFY2(pull::unpostedWarning(check).contains(check.error), qPrintable(pull::unpostedWarning(check)));
        QVERIFY(control().EnableDevice(kTerminal, 1));
    }
};

QTEST_GUILESS_MAIN(TestTerminalReader)
#include "tst_terminalreader.moc"
