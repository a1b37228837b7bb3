// Judging the pull log without a database: durations as administrators write them, the state of each
// terminal, the order worst first, and the text and JSON that --status prints.

#include "status/statusreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using namespace kelvara;
using namespace kelvara::status;

namespace {

// Tests the status report without a database: parsing and writing durations, judging each
// terminal's state from its latest pull, ordering terminals worst first, and the text and JSON
// that --status prints. Each case builds a posting::PullLogSnapshot by hand, passes it to assess
// with a stale threshold in seconds, and then checks the StatusReport or its rendering. All ages
// are measured against this fixed UTC instant, which every entry is offset from and which the JSON
// "generated" field must echo. As a result every age is an exact whole number of seconds.
const QDateTime kNow(QDate(2024, 5, 6), QTime(12, 0), Qt::UTC);

// Builds an entry logged `secondsAgo` before kNow; a failed entry gets exit code 2 and the result
// text that the report's text line is expected to quote as "exit 2: terminal gone".
posting::PullLogEntry entry(const QString &terminal, qint64 secondsAgo, bool succeeded,
                            std::optional<qint32> drift = std::nullopt)
{
    posting::PullLogEntry e;
    e.terminal = terminal;
    e.loggedAt = kNow.addSecs(-secondsAgo);
    e.succeeded = succeeded;
    e.result = succeeded ? QStringLiteral("done") : QStringLiteral("terminal gone");
    e.exitCode = succeeded ? 0 : 2;
    e.clockDriftSeconds = drift;
    e.program = QStringLiteral("kelvara");
    e.host = QStringLiteral("pc1");
    return e;
}

} // namespace

class TestStatusReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesDurations_data()
    {
        QTest::addColumn<QString>("text");
        // value_or(-1) in the test turns a refused text into -1, so each refused row compares
        // equal to -1.
        QTest::addColumn<qint64>("seconds"); // -1: refused
        QTest::newRow("seconds") << "90s" << qint64(90);
        QTest::newRow("minutes") << "30m" << qint64(1800);
        QTest::newRow("hours") << "2h" << qint64(7200);
        QTest::newRow("days") << "1d" << qint64(86400);
        QTest::newRow("bare number") << "45" << qint64(45);
        QTest::newRow("combined") << "1h30m" << qint64(5400);
        QTest::newRow("upper case, blanks") << " 2H " << qint64(7200);
        // A zero duration is refused like a negative one, so a stale threshold can never be zero.
        QTest::newRow("zero") << "0m" << qint64(-1);
        QTest::newRow("negative") << "-5m" << qint64(-1);
        QTest::newRow("unknown unit") << "3w" << qint64(-1);
        QTest::newRow("unit first") << "h2" << qint64(-1);
        // Units must follow each other with no blank between them, although blanks around the
        // whole text are trimmed, as the " 2H " row shows.
        QTest::newRow("blank inside") << "1h 30m" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("fraction") << "1.5h" << qint64(-1);
        QTest::newRow("overflowing") << "99999999999999999999d" << qint64(-1);
        // 4000 days is 345,600,000 seconds, which fits in qint64 but is still refused; the
        // overflowing row before it must be refused rather than wrapping around.
        QTest::newRow("beyond ten years") << "4000d" << qint64(-1);
    }
    void parsesDurations()
    {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        QCOMPARE(parseDuration(text).value_or(-1), seconds);
    }

    void writesDurations_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // Zero still prints a unit, "0s", rather than an empty string.
        QTest::newRow("zero") << qint64(0) << "0s";
        QTest::newRow("seconds") << qint64(45) << "45s";
        QTest::newRow("minute and seconds") << qint64(90) << "1m 30s";
        QTest::newRow("whole hour") << qint64(3600) << "1h";
        // Only the largest unit and the unit directly below it are written: 2d 3h 0m 59s drops the
        // minutes and seconds.
        QTest::newRow("two largest units") << qint64(2 * 86400 + 3 * 3600 + 59) << "2d 3h";
        // 86400 + 60 seconds is 1d 0h 1m; the hour is the second unit and is zero, so it is
        // dropped and the minute is never reached.
        QTest::newRow("a unit skipped") << qint64(86400 + 60) << "1d";
        // The sign is written once in front: -125 becomes "-2m 5s", not "-2m -5s".
        QTest::newRow("negative") << qint64(-125) << "-2m 5s";
    }
    void writesDurations()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(durationText(seconds), text);
    }

    void driftTexts()
    {
        // A missing drift prints "-", and any known drift, zero included, carries an explicit
        // sign.
        QCOMPARE(driftText(std::nullopt), QStringLiteral("-"));
        QCOMPARE(driftText(75), QStringLiteral("+1m 15s"));
        QCOMPARE(driftText(-3), QStringLiteral("-3s"));
        QCOMPARE(driftText(0), QStringLiteral("+0s"));
    }

    // The state comes from the last pull alone; the order is the worst first, the longest silent first.
    void judgesAndOrders()
    {
        posting::PullLogSnapshot snapshot;
        snapshot.serverNow = kNow;
        // With the threshold of 3600 s, "edge" is exactly at the threshold and must still be OK,
        // so staleness needs an age strictly above it.
        snapshot.latest = {
            entry(QStringLiteral("fresh"), 60, true),        entry(QStringLiteral("old"), 7200, true),
            entry(QStringLiteral("broken-new"), 30, false),  entry(QStringLiteral("older"), 90000, true),
            entry(QStringLiteral("broken-old"), 600, false), entry(QStringLiteral("edge"), 3600, true)};
        // Only broken-old has an earlier success on record, a day ago, which feeds its
        // sinceSuccessSeconds.
        snapshot.lastSuccess = {{QStringLiteral("broken-old"), kNow.addSecs(-86400)}};
        const StatusReport report = assess(snapshot, 3600);
        QStringList order;
        for (const TerminalStatus &t : report.terminals)
            order << stateName(t.state) + u' ' + t.last.terminal;
        // Failed comes before stale, which comes before OK, and within each state the longer
        // silence comes first: broken-old (600 s) before broken-new (30 s), older (90000 s) before
        // old (7200 s), edge (3600 s) before fresh (60 s).
        QCOMPARE(order, (QStringList{"FAILED broken-old", "FAILED broken-new", "STALE older", "STALE old",
                                     "OK edge", "OK fresh"}));
        QCOMPARE(report.terminals.at(0).sinceSuccessSeconds, std::optional<qint64>(86400));
        // broken-new has no entry in lastSuccess, so its time since success stays empty instead of
        // being zero.
        QCOMPARE(report.terminals.at(1).sinceSuccessSeconds, std::nullopt);
        QCOMPARE(report.terminals.at(2).ageSeconds, qint64(90000));
        QVERIFY(!report.healthy());
        QCOMPARE(report.count(TerminalState::Stale), 2);
    }

    void healthyOnlyWhenEveryTerminalIsFine_data()
    {
        QTest::addColumn<qint64>("staleAfter");
        QTest::addColumn<bool>("secondFails");
        QTest::addColumn<bool>("healthy");
        QTest::newRow("both recent and good") << qint64(7200) << false << true;
        // With a 1800 s threshold, terminal "b", last pulled 3600 s ago, turns stale. That is
        // enough to make the report unhealthy even though its pull succeeded.
        QTest::newRow("one older than the threshold") << qint64(1800) << false << false;
        QTest::newRow("one failed") << qint64(7200) << true << false;
    }
    void healthyOnlyWhenEveryTerminalIsFine()
    {
        QFETCH(qint64, staleAfter);
        QFETCH(bool, secondFails);
        QFETCH(bool, healthy);
        posting::PullLogSnapshot snapshot;
        snapshot.serverNow = kNow;
        snapshot.latest = {entry(QStringLiteral("a"), 60, true),
                           entry(QStringLiteral("b"), 3600, !secondFails)};
        QCOMPARE(assess(snapshot, staleAfter).healthy(), healthy);
    }

    void anEmptyLogIsNotHealthy()
    {
        posting::PullLogSnapshot snapshot;
        snapshot.serverNow = kNow;
        const StatusReport report = assess(snapshot, 3600);
        // Zero terminals counts as unhealthy, so a log nobody writes to cannot pass as fine.
        QVERIFY(!report.healthy());
        QVERIFY(reportText(report).contains(QStringLiteral("No pull has been logged")));
    }

    void textListsOneAlignedLinePerTerminal()
    {
        posting::PullLogSnapshot snapshot;
        snapshot.serverNow = kNow;
        snapshot.latest = {entry(QStringLiteral("SN-A"), 60, true, 4),
                           entry(QStringLiteral("a-much-longer-name"), 120, false)};
        const QStringList lines = reportText(assess(snapshot, 3600)).split(u'\n', Qt::SkipEmptyParts);
        // SkipEmptyParts drops blank lines, leaving the summary, one line the test does not
        // inspect, and one line per terminal in worst-first order.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.at(0).contains(QStringLiteral("2 terminal(s), 1 failed, 0 stale, 1 ok")),
                 qPrintable(lines.at(0)));
        // The state column is padded to eight characters, so "FAILED" gets two blanks and "OK"
        // six.
        QVERIFY(lines.at(2).startsWith(QLatin1String("FAILED  a-much-longer-name")));
        QVERIFY(lines.at(3).startsWith(QLatin1String("OK      SN-A ")));
        // The columns line up: the age starts at the same place on every line.
        QCOMPARE(lines.at(2).indexOf(QLatin1String("2m ")), lines.at(3).indexOf(QLatin1String("1m ")));
        // A failed terminal with no recorded success ends its line with "[never pulled well]"
        // after its exit code and result.
        QVERIFY2(lines.at(2).contains(QStringLiteral("exit 2: terminal gone [never pulled well]")),
                 qPrintable(lines.at(2)));
        QVERIFY2(lines.at(3).contains(QStringLiteral("+4s")), qPrintable(lines.at(3)));
    }

    void jsonCarriesEveryTerminal()
    {
        posting::PullLogSnapshot snapshot;
        snapshot.serverNow = kNow;
        snapshot.latest = {entry(QStringLiteral("SN-A"), 60, true, -7),
                           entry(QStringLiteral("SN-B"), 120, false)};
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(reportJson(assess(snapshot, 3600)), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject root = doc.object();
        // The default of true makes a missing "healthy" key fail the comparison instead of
        // passing.
        QCOMPARE(root.value(QStringLiteral("healthy")).toBool(true), false);
        QCOMPARE(root.value(QStringLiteral("staleAfterSeconds")).toInteger(), 3600);
        QCOMPARE(root.value(QStringLiteral("generated")).toString(), QStringLiteral("2024-05-06T12:00:00Z"));
        const QJsonArray terminals = root.value(QStringLiteral("terminals")).toArray();
        QCOMPARE(terminals.size(), 2);
        // The JSON array keeps the same worst-first order as the text, so the failed SN-B comes
        // before SN-A.
        QCOMPARE(terminals.at(0)[QStringLiteral("terminal")].toString(), QStringLiteral("SN-B"));
        QCOMPARE(terminals.at(0)[QStringLiteral("state")].toString(), QStringLiteral("failed"));
        // An entry without drift writes JSON null, not 0, so a consumer can tell "unknown" from
        // "no drift".
        QVERIFY(terminals.at(0)[QStringLiteral("clockDriftSeconds")].isNull());
        QCOMPARE(terminals.at(0)[QStringLiteral("exitCode")].toInt(), 2);
        QCOMPARE(terminals.at(1)[QStringLiteral("clockDriftSeconds")].toInt(), -7);
        QCOMPARE(terminals.at(1)[QStringLiteral("ageSeconds")].toInteger(), 60);
        // lastPull is the entry's logged time in ISO form with a trailing Z: 60 s before kNow.
        QCOMPARE(terminals.at(1)[QStringLiteral("lastPull")].toString(),
                 QStringLiteral("2024-05-06T11:59:00Z"));
    }
};

QTEST_GUILESS_MAIN(TestStatusReport)
#include "tst_statusreport.moc"
