// The status window on a private MariaDB: the table of every terminal, failed and stale marked and
// first, sortable by value, and the chart of the selected terminal drawn from the database.

#include "frame/toolcontext.h"
#include "posting/postingrecords.h"
#include "posting/pulllog.h"
#include "status/pullchart.h"
#include "status/statusmodel.h"
#include "status/statuswindow.h"
#include "tests/support/privatemariadb.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

using namespace kelvara;
using namespace kelvara::status;

namespace {
// Tests the status window against a private MariaDB started for this test. The fixture writes
// pull-log entries through posting::PullLog and inserts posted punches with plain SQL. It then
// opens the window through createStatusWindow and reads the table, summary label, chart and
// message label by their object names. initTestCase starts the database and creates the posting
// schema once. init drops the pull log and empties the punches before each test, so each case
// starts from a known database. The connection name below is shared by the fixture's own queries
// and the window's ToolContext.
const QString kConnection = QStringLiteral("status-window");

// Fills every column of a log entry; a failed pull leaves all 12 read punches unposted and carries
// exit code 2.
posting::PullLogEntry entry(const QString &terminal, bool succeeded,
                            std::optional<qint32> drift = std::nullopt)
{
    posting::PullLogEntry e;
    e.terminal = terminal;
    e.serialNumber = terminal;
    e.address = QStringLiteral("10.0.0.1:4370");
    e.terminalNumber = 1;
    e.program = QStringLiteral("site-") + terminal.toLower();
    e.host = QStringLiteral("pc-") + terminal.toLower();
    e.started = QDateTime::currentDateTimeUtc().addSecs(-5);
    e.ended = QDateTime::currentDateTimeUtc();
    e.range = QStringLiteral("today");
    e.read = 12;
    e.success = succeeded ? 12 : 0;
    e.unposted = succeeded ? 0 : 12;
    e.succeeded = succeeded;
    e.exitCode = succeeded ? 0 : 2;
    e.result =
        succeeded ? QStringLiteral("the pull completed") : QStringLiteral("the terminal cannot be reached");
    e.clockDriftSeconds = drift;
    e.version = QStringLiteral("0.1");
    return e;
}
} // namespace

class TestStatusWindow : public QObject
{
    Q_OBJECT

    testsupport::PrivateMariaDb m_db;
    terminal::TerminalAccess m_access;

    // Prints the failing statement with the database error and returns false, so the calling
    // QVERIFY stops the test with the reason already in the output.
    bool exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(kConnection));
        if (!q.exec(sql)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return false;
        }
        return true;
    }

    // `count` posted punches of `terminal` on the day `daysAgo` before the server's today.
    bool posted(const QString &terminal, int daysAgo, int count)
    {
        // Each punch falls at 420 + i minutes after midnight, starting at 07:00, with a distinct
        // enrolment of 1000 + i, so all `count` rows stay on the same day.
        for (int i = 0; i < count; ++i) {
            if (!exec(QStringLiteral(
                          "INSERT INTO kelvara_posted_punch (punch_time, enrolment, verify_mode, terminal, "
                          "result) VALUES (CURDATE() - INTERVAL %1 DAY + INTERVAL %2 MINUTE, '%3', '1', "
                          "'%4', 'Sukses')")
                          .arg(daysAgo)
                          .arg(420 + i)
                          .arg(1000 + i)
                          .arg(terminal)))
                return false;
        }
        return true;
    }

    std::unique_ptr<StatusWindow> window()
    {
        frame::ToolContext context(m_access);
        context.databaseConnection = kConnection;
        // createStatusWindow returns a plain QWidget; the cast is what gives the test access to
        // model() and chart().
        return std::unique_ptr<StatusWindow>(static_cast<StatusWindow *>(createStatusWindow(context)));
    }

    static QStringList column(QTableView *view, int column)
    {
        QStringList texts;
        // Reads display text in the view's current row order, so the result follows any sorting
        // applied through the view.
        for (int r = 0; r < view->model()->rowCount(); ++r)
            texts << view->model()->index(r, column).data().toString();
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode keeps any settings the window saves out of the user's real locations.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(m_db.start(), qPrintable(m_db.error()));
        QVERIFY(m_db.connect(kConnection).isOpen());
        for (const QString &statement : posting::postingRecordsSchema())
            QVERIFY(exec(statement));
    }

    void init()
    {
        // Dropping the pull log table, not just emptying it, is what lets the "no pull log yet"
        // row find no table at all.
        QVERIFY(exec(QStringLiteral("DROP TABLE IF EXISTS kelvara_pull_log")));
        QVERIFY(exec(QStringLiteral("DELETE FROM kelvara_posted_punch")));
    }

    void showsEveryTerminalWorstFirstAndItsChart()
    {
        const posting::PullLog log(kConnection);
        // SN-A: pulled well three times today; SN-B: failed last; SN-C: fine, but three hours ago.
        for (int i = 0; i < 3; ++i)
            QVERIFY(!log.write(entry(QStringLiteral("SN-A"), true, 3)));
        QVERIFY(!log.write(entry(QStringLiteral("SN-B"), true)));
        QVERIFY(!log.write(entry(QStringLiteral("SN-B"), false)));
        QVERIFY(!log.write(entry(QStringLiteral("SN-C"), true, -400)));
        // SN-C's only pull is moved three hours back, which the window's initial threshold counts
        // as stale.
        QVERIFY(
            exec(QStringLiteral("UPDATE kelvara_pull_log SET logged_at = logged_at - INTERVAL 3 HOUR WHERE "
                                "terminal = 'SN-C'")));
        // Only SN-A's two oldest rows move back five hours, so its latest pull stays recent and
        // all three pulls remain inside the chart's last day.
        QVERIFY(
            exec(QStringLiteral("UPDATE kelvara_pull_log SET logged_at = logged_at - INTERVAL %1 HOUR WHERE "
                                "terminal = 'SN-A' ORDER BY id LIMIT 2")
                     .arg(5)));
        QVERIFY(posted(QStringLiteral("SN-A"), 0, 4));
        QVERIFY(posted(QStringLiteral("SN-A"), 3, 7));
        // Posted punches from 40 days back lie before the chart's days, and SN-B's punches belong
        // to another terminal. Neither kind may reach SN-A's counts.
        QVERIFY(posted(QStringLiteral("SN-A"), 40, 9)); // before the chart's days
        QVERIFY(posted(QStringLiteral("SN-B"), 1, 5));  // another terminal's

        auto w = window();
        // The tester checks the model's signals and indexes against Qt's item-model rules for as
        // long as the test runs, failing through QtTest.
        QAbstractItemModelTester tester(w->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *table = w->findChild<QTableView *>(QStringLiteral("grdTerminals"));
        QVERIFY(table);
        QCOMPARE(column(table, StatusModel::Terminal), (QStringList{"SN-B", "SN-C", "SN-A"}));
        QCOMPARE(column(table, StatusModel::State), (QStringList{"FAILED", "STALE", "OK"}));
        // SN-B's latest entry has no drift, SN-C's -400 s becomes "-6m 40s", and SN-A's 3 s
        // becomes "+3s".
        QCOMPARE(column(table, StatusModel::Drift), (QStringList{"-", "-6m 40s", "+3s"}));
        QVERIFY(table->model()->index(0, StatusModel::Result).data(Qt::BackgroundRole).isValid());
        // The failed row is marked in its Result cell and the stale row in its Unposted cell,
        // while the OK row has no background at all.
        QVERIFY(table->model()->index(1, StatusModel::Unposted).data(Qt::BackgroundRole).isValid());
        QVERIFY(!table->model()->index(2, StatusModel::Result).data(Qt::BackgroundRole).isValid());
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblSummary"))->text(),
                 QStringLiteral("3 mesin: 1 gagal, 1 terlambat, 1 baik"));

        // Sorted by age, by its seconds and not its text ("3h" before "10s" as text).
        table->sortByColumn(StatusModel::Age, Qt::DescendingOrder);
        QCOMPARE(column(table, StatusModel::Terminal), (QStringList{"SN-C", "SN-B", "SN-A"}));
        table->sortByColumn(StatusModel::Drift, Qt::DescendingOrder);
        // Sorting drift in descending order puts SN-C (-400 s) ahead of SN-A (+3 s). This expected
        // order only holds if drift sorts by its size regardless of sign, with a missing drift
        // lowest.
        QCOMPARE(column(table, StatusModel::Terminal), (QStringList{"SN-C", "SN-A", "SN-B"}));

        // The selected terminal's chart: its punches per day, its pulls of the last day.
        const int rowA = int(column(table, StatusModel::Terminal).indexOf(QStringLiteral("SN-A")));
        table->setCurrentIndex(table->model()->index(rowA, 0));
        PullChart *chart = w->chart();
        // The last day slot is today, with 4 punches, and slot kDays - 4 is three days ago, with 7
        // punches; every other day stays 0.
        QList<qint32> expected(PullChart::kDays, 0);
        expected[PullChart::kDays - 1] = 4;
        expected[PullChart::kDays - 4] = 7;
        QCOMPARE(chart->dailyCounts(), expected);
        QCOMPARE(chart->history().pulls.size(), 3);

        table->sortByColumn(StatusModel::State, Qt::AscendingOrder);
        w->resize(1000, 640);
        // Resizing before the grab gives the saved screenshot a predictable size.
        const QImage shot = w->grab().toImage();
        QVERIFY(!shot.isNull());
        // The chart's bars are painted in their colour.
        const QImage chartShot = chart->grab().toImage();
        bool barSeen = false;
        // Scans the chart's own image pixel by pixel until it finds the exact bar colour, stopping
        // at the first match.
        for (int y = 0; y < chartShot.height() && !barSeen; ++y)
            for (int x = 0; x < chartShot.width() && !barSeen; ++x)
                barSeen = chartShot.pixelColor(x, y) == QColor(0x3b, 0x6e, 0xa8);
        QVERIFY(barSeen);
        // The screenshot is saved only when this environment variable names a file, so normal runs
        // write nothing.
        const QString target = qEnvironmentVariable("KELVARA_STATUS_SCREENSHOT");
        if (!target.isEmpty())
            QVERIFY(shot.save(target));

        // A refresh keeps the selection, and a threshold past SN-C's pull clears its mark.
        auto *staleAfter = w->findChild<QComboBox *>(QStringLiteral("cboStaleAfter"));
        staleAfter->setCurrentText(QStringLiteral("4h"));
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("cmdRefresh")), Qt::LeftButton);
        // With a 4h threshold SN-C's three-hour-old pull is no longer stale, leaving SN-A and SN-C
        // OK and SN-B still failed.
        QCOMPARE(column(table, StatusModel::State).count(QStringLiteral("OK")), 2);
        // The selection is compared by terminal name, since refreshing may rebuild and re-sort the
        // rows.
        QCOMPARE(table->currentIndex().siblingAtColumn(StatusModel::Terminal).data().toString(),
                 QStringLiteral("SN-A"));
        QCOMPARE(chart->dailyCounts(), expected);
    }

    void saysWhatIsMissing_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("staleAfter");
        QTest::addColumn<QString>("message");
        // init has just dropped the pull log table, so the window finds nothing to read.
        QTest::newRow("no pull log yet") << kConnection << "1h"
                                         << "Log tarikan tidak dapat dibaca";
        // "soon" is not a duration the window can parse, so it shows an error naming the
        // threshold.
        QTest::newRow("bad threshold") << kConnection << "soon"
                                       << "bukan lama waktu";
        // An empty connection name gives the window no database at all.
        QTest::newRow("no database") << QString() << "1h"
                                     << "Tidak ada koneksi database";
    }
    void saysWhatIsMissing()
    {
        QFETCH(QString, connection);
        QFETCH(QString, staleAfter);
        QFETCH(QString, message);
        frame::ToolContext context(m_access);
        context.databaseConnection = connection;
        std::unique_ptr<QWidget> w(createStatusWindow(context));
        w->findChild<QComboBox *>(QStringLiteral("cboStaleAfter"))->setCurrentText(staleAfter);
        w->show();
        const QString shown = w->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
        QVERIFY2(shown.contains(message), qPrintable(shown));
    }
};

QTEST_MAIN(TestStatusWindow)
#include "tst_statuswindow.moc"
