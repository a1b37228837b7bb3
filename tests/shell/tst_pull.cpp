// One pull from the terminal into the attendance database, driven through the main window's own buttons
// against the terminal emulator over a real socket and a private MariaDB server.

#include "seams/clock.h"
#include "seams/dialogs.h"
#include "terminal/errorcodes.h"
#include "shell/mainwindow.h"
#include "shell/progresslogwindow.h"
#include "tests/support/unusedport.h"
#include "tests/shell/pullfixture.h"
#include "terminal/termctl.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace kelvara;
using namespace kelvara::shell;
using namespace kelvara::pull;
using namespace kelvara::seams;
using kelvara::shell::test::punch;
using kelvara::shell::test::Punch;
using kelvara::terminal::protocol::Fault;
using kelvara::terminal::protocol::Op;
using kelvara::testsupport::unusedPort;

namespace {

// "101 2024-05-06 07:45" per punch, which keeps the data tables readable.
QList<Punch> punches(const QStringList &lines)
{
    // Each line must hold exactly three space-separated fields. "101 2024-05-06 07:45" becomes
    // punch(101, "2024-05-06 07:45"), keeping the terminal order the lines are given in.
    QList<Punch> result;
    for (const QString &line : lines) {
        const QStringList parts = line.split(u' ');
        result << punch(parts.at(0).toInt(), parts.at(1) + u' ' + parts.at(2));
    }
    return result;
}

// The range includes both ends: employees(101, 110) gives ten numbers, employees(101, 101) gives
// {101}, and first > last gives an empty list.
QList<int> employees(int first, int last)
{
    QList<int> list;
    for (int e = first; e <= last; ++e)
        list << e;
    return list;
}

// Row texts in order; an empty list gives an empty QStringList.
QStringList lines(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

// The counters of a progress or final text's second line.
struct Counts
{
    // -1 in every field marks a message the pattern did not match.
    int read = -1, total = -1, s = -1, d = -1, g = -1, percent = -1;
};

Counts countsOf(const QString &message)
{
    // Matches the second line only: it must follow "\r\n" and end the text or be followed by
    // another "\r\n". From "…\r\n7/7 (S:7 D:0 G:0) - 100%" it yields read 7, total 7, s 7, d 0, g
    // 0, percent 100. The pattern is static so it is compiled once.
    static const QRegularExpression re(
        QStringLiteral(R"(\r\n(\d+)/(\d+) \(S:(\d+) D:(\d+) G:(\d+)\) - (\d+)%(\r\n|$))"));
    const auto m = re.match(message);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
            m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()};
}

// Every distinct text lblMessage shows while events run, in order: what the operator gets to see.
class MessageRecorder
{
public:
    // A zero-interval timer fires on every pass of the event loop, so the label is sampled
    // whenever the pull lets events run. A text that is set and replaced without the loop running
    // in between is never seen.
    explicit MessageRecorder(const QLabel *label)
    {
        m_timer.setInterval(0);
        // The lambda reads the label on every tick, so the label must outlive the recorder. A text
        // equal to the last one recorded is skipped, so each shown text appears once per run of
        // showings.
        QObject::connect(&m_timer, &QTimer::timeout, [this, label] {
            if (seen.isEmpty() || seen.last() != label->text())
                seen << label->text();
        });
        m_timer.start();
    }
    // Keeps only the per-record progress texts, dropping "Getting..." and the final result.
    QStringList progress() const
    {
        QStringList result;
        for (const QString &text : seen) {
            if (text.startsWith(QLatin1String("Proses ID [")))
                result << text;
        }
        return result;
    }
    QStringList seen;

private:
    // Owned by the recorder, so sampling stops when the recorder is destroyed.
    QTimer m_timer;
};

} // namespace

// Each test resets the database, starts its own emulator and builds a fresh main window. The fixed
// clock is cleared around every test, so dates only matter where a test sets them.
class TestPull : public QObject
{
    Q_OBJECT

    test::PullFixture m_fx{QStringLiteral("tst_pull")};

    static QPushButton *button(QWidget *w, const char *name)
    {
        return w->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    static QLabel *label(QWidget *w, const char *name)
    {
        return w->findChild<QLabel *>(QString::fromLatin1(name));
    }
    // What every finished pull leaves behind, whatever it read.
    void checkEnding(MainWindow &w)
    {
        QCOMPARE(label(&w, "lblFinger")->text(), QStringLiteral("Koneksi FingerPrint : Sukses"));
        QVERIFY(w.terminalConnected());
        QVERIFY(test::form(w).Timer1->isActive());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!w.pullRunning());
        QCOMPARE(w.lastError(), QString());
        // The terminal is released: another client can lock it.
        terminal::TermCtl other;
        // A second client proves the release: it can connect and lock the device (EnableDevice 0),
        // then unlock it (EnableDevice 1).
        QVERIFY(other.ConnectByIP(1, QStringLiteral("127.0.0.1"), m_fx.terminal().tcpPort(), 0));
        QVERIFY(other.EnableDevice(1, 0));
        QVERIFY(other.EnableDevice(1, 1));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(m_fx.startDatabase(), qPrintable(m_fx.error()));
    }

    void init()
    {
        seams::Dialogs::setTestMode(true);
        // A null QDateTime clears any fixed time, so a date set by one test, as in rangeFilters,
        // cannot reach the next one.
        Clock::setFixed(QDateTime());
    }

    void cleanup() { Clock::setFixed(QDateTime()); }

    void fullPull_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("logLines");
        QTest::addColumn<QStringList>("progress");
        QTest::addColumn<QString>("final");
        QTest::addColumn<QStringList>("rows");

        // In the first row, the read reports progress every fifth record in terminal order, so the
        // fifth record, 105, shows "5/7". Posting then goes in time order (102, 104, 101, 105,
        // 103), so its fifth is 103. Five of 7 is 71.4%, shown as 71. 101's two punches on 6 May
        // become one row with a departure, and 106 on 7 May gets its own row.
        QTest::newRow("seven new records")
            << "Kantor A"
            << QStringList{"101 2024-05-06 07:45", "102 2024-05-06 07:20", "103 2024-05-06 08:10",
                           "104 2024-05-06 07:30", "105 2024-05-06 07:55", "101 2024-05-06 16:05",
                           "106 2024-05-07 07:35"}
            // Posted in the order they were made, whatever the terminal's order.
            << QStringList{"ID:  102 ->  [ 2024-05-06 ]  ->  07:20  ->  Sukses",
                           "ID:  104 ->  [ 2024-05-06 ]  ->  07:30  ->  Sukses",
                           "ID:  101 ->  [ 2024-05-06 ]  ->  07:45  ->  Sukses",
                           "ID:  105 ->  [ 2024-05-06 ]  ->  07:55  ->  Sukses",
                           "ID:  103 ->  [ 2024-05-06 ]  ->  08:10  ->  Sukses",
                           "ID:  101 ->  [ 2024-05-06 ]  ->  16:05  ->  Sukses",
                           "ID:  106 ->  [ 2024-05-07 ]  ->  07:35  ->  Sukses"}
            // First the read (nothing posted yet), then the posting.
            << QStringList{"Proses ID [105] \r\n5/7 (S:0 D:0 G:0) - 71%",
                           "Proses ID [103] \r\n5/7 (S:5 D:0 G:0) - 71%"}
            << "Proses Transfer SELESAI (7 data diproses)\r\n7/7 (S:7 D:0 G:0) - 100%"
            << QStringList{"101 2024-05-06 07:45 16:05", "102 2024-05-06 07:20 NULL",
                           "103 2024-05-06 08:10 NULL",  "104 2024-05-06 07:30 NULL",
                           "105 2024-05-06 07:55 NULL",  "106 2024-05-07 07:35 NULL"};

        // A repeat within five minutes on a row that already has its location changes nothing.
        QTest::newRow("a repeat is a duplicate")
            << "Kantor A"
            << QStringList{"101 2024-05-06 07:45", "102 2024-05-06 07:20", "101 2024-05-06 07:50",
                           "103 2024-05-06 07:31", "104 2024-05-06 07:32", "105 2024-05-06 07:33",
                           "106 2024-05-06 07:34", "107 2024-05-06 07:36", "108 2024-05-06 07:37",
                           "109 2024-05-06 07:38", "110 2024-05-06 07:39"}
            << QStringList{"ID:  102 ->  [ 2024-05-06 ]  ->  07:20  ->  Sukses",
                           "ID:  103 ->  [ 2024-05-06 ]  ->  07:31  ->  Sukses",
                           "ID:  104 ->  [ 2024-05-06 ]  ->  07:32  ->  Sukses",
                           "ID:  105 ->  [ 2024-05-06 ]  ->  07:33  ->  Sukses",
                           "ID:  106 ->  [ 2024-05-06 ]  ->  07:34  ->  Sukses",
                           "ID:  107 ->  [ 2024-05-06 ]  ->  07:36  ->  Sukses",
                           "ID:  108 ->  [ 2024-05-06 ]  ->  07:37  ->  Sukses",
                           "ID:  109 ->  [ 2024-05-06 ]  ->  07:38  ->  Sukses",
                           "ID:  110 ->  [ 2024-05-06 ]  ->  07:39  ->  Sukses",
                           "ID:  101 ->  [ 2024-05-06 ]  ->  07:45  ->  Sukses",
                           "ID:  101 ->  [ 2024-05-06 ]  ->  07:50  ->  Duplicate/Dilewati"}
            << QStringList{"Proses ID [104] \r\n5/11 (S:0 D:0 G:0) - 45%",
                           "Proses ID [109] \r\n10/11 (S:0 D:0 G:0) - 90%",
                           "Proses ID [106] \r\n5/11 (S:5 D:0 G:0) - 45%",
                           "Proses ID [101] \r\n10/11 (S:10 D:0 G:0) - 90%"}
            << "Proses Transfer SELESAI (11 data diproses)\r\n11/11 (S:10 D:1 G:0) - 100%"
            << QStringList{"101 2024-05-06 07:45 NULL", "102 2024-05-06 07:20 NULL",
                           "103 2024-05-06 07:31 NULL", "104 2024-05-06 07:32 NULL",
                           "105 2024-05-06 07:33 NULL", "106 2024-05-06 07:34 NULL",
                           "107 2024-05-06 07:36 NULL", "108 2024-05-06 07:37 NULL",
                           "109 2024-05-06 07:38 NULL", "110 2024-05-06 07:39 NULL"};

        // A terminal that holds a record twice holds one punch: posting the copy again would take the
        // early-leave minutes of the departure away.
        QTest::newRow("a record held twice is one punch")
            << "Kantor A"
            << QStringList{"101 2024-05-06 07:45", "101 2024-05-06 15:30", "101 2024-05-06 07:45"}
            << QStringList{"ID:  101 ->  [ 2024-05-06 ]  ->  07:45  ->  Sukses",
                           "ID:  101 ->  [ 2024-05-06 ]  ->  15:30  ->  Sukses"}
            << QStringList{} << "Proses Transfer SELESAI (3 data diproses)\r\n3/3 (S:2 D:0 G:0) - 100%"
            << QStringList{"101 2024-05-06 07:45 15:30"};

        // Punches of the same moment go by enrolment number, as numbers.
        QTest::newRow("the same minute")
            << "Kantor A" << QStringList{"101 2024-05-06 07:45", "99 2024-05-06 07:45"}
            << QStringList{"ID:  99 ->  [ 2024-05-06 ]  ->  07:45  ->  Sukses",
                           "ID:  101 ->  [ 2024-05-06 ]  ->  07:45  ->  Sukses"}
            << QStringList{} << "Proses Transfer SELESAI (2 data diproses)\r\n2/2 (S:2 D:0 G:0) - 100%"
            << QStringList{"99 2024-05-06 07:45 NULL", "101 2024-05-06 07:45 NULL"};

        // Without a location the repeat fills the row's empty location: an update, counted with the others.
        QTest::newRow("an update counts under G")
            << "" << QStringList{"101 2024-05-06 07:45", "101 2024-05-06 07:47"}
            << QStringList{"ID:  101 ->  [ 2024-05-06 ]  ->  07:45  ->  Sukses",
                           "ID:  101 ->  [ 2024-05-06 ]  ->  07:47  ->  Update (Lokasi)"}
            << QStringList{} << "Proses Transfer SELESAI (2 data diproses)\r\n2/2 (S:1 D:0 G:1) - 100%"
            << QStringList{"101 2024-05-06 07:45 NULL"};
    }

    // "a repeat is a duplicate": 101's 07:50 comes five minutes after its 07:45 and is counted
    // under D. 10 of 11 is 90.9% but shows 90, so the fraction is dropped. "a record held twice"
    // reads 3 but posts 2. "the same minute" puts 99 before 101 where text order would not. Rows
    // with fewer than five records have no progress texts.
    void fullPull()
    {
        QFETCH(QString, location);
        QFETCH(QStringList, records);
        QFETCH(QStringList, logLines);
        QFETCH(QStringList, progress);
        QFETCH(QString, final);
        QFETCH(QStringList, rows);

        // Employees 101 to 110 exist before the terminal is started with the row's punches.
        QVERIFY2(m_fx.resetDatabase(employees(101, 110)), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(punches(records)), qPrintable(m_fx.error()));
        auto w = m_fx.window();
        // The location is typed as an operator would. In the "an update counts under G" row it
        // stays empty, which is what turns 101's 07:47 repeat into "Update (Lokasi)".
        test::typeInto(test::form(w).txtLokasi, location);
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);

        // Created before the click so it samples the label while the pull runs.
        MessageRecorder recorder(test::form(w).lblMessage);
        QTest::mouseClick(button(w.get(), "Command1"), Qt::LeftButton);

        QCOMPARE(test::form(w).lblMessage->text(), final);
        QCOMPARE(recorder.progress(), progress);
        QVERIFY(recorder.seen.contains(QStringLiteral("Getting...")));
        QCOMPARE(lines(test::logForm(log).List1), logLines);
        QVERIFY(test::logForm(log).List1->updatesEnabled()); // the last batch was flushed
        // The last log line is current, so the newest outcome is the one in view.
        QCOMPARE(test::logForm(log).List1->currentRow(), test::logForm(log).List1->count() - 1);
        QCOMPARE(m_fx.postedRows(), rows);
        checkEnding(*w);
    }

    // The log window is only hidden. The pull still posts both rows, but none of its lines go to
    // the hidden list.
    void closedLogWindowGetsNoLines()
    {
        QVERIFY2(m_fx.resetDatabase(employees(101, 102)), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(punches({"101 2024-05-06 07:45", "102 2024-05-06 07:50"})),
                 qPrintable(m_fx.error()));
        auto w = m_fx.window();
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        log->close(); // hidden, not gone
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QCOMPARE(test::form(w).lblMessage->text(),
                 QStringLiteral("Proses Transfer SELESAI (2 data diproses)\r\n2/2 (S:2 D:0 G:0) - 100%"));
        QCOMPARE(test::logForm(log).List1->count(), 0);
        QCOMPARE(m_fx.postedRows().size(), 2);
    }

    // A terminal that does not tell its record count: the total is taken as the record limit.
    void terminalReportingNoCount()
    {
        // The emulator generates 120 records. The check before the fault shows the count is there,
        // and refusing GetDeviceStatus then hides it from the window.
        QVERIFY2(m_fx.resetDatabase({}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal({}, {QStringLiteral("--generate"), QStringLiteral("120")}),
                 qPrintable(m_fx.error()));
        QCOMPARE(m_fx.terminalStatus(6), 120);
        QVERIFY(m_fx.setFault(Fault::RefuseOp, qint32(Op::GetDeviceStatus), terminal::NonCarryOut));
        auto w = m_fx.window();
        MessageRecorder recorder(test::form(w).lblMessage);
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);

        const QString text = test::form(w).lblMessage->text();
        // With no count reported, the total shown is 30000. 120/30000 is 0.4%, shown as 0.
        QVERIFY2(
            text.startsWith(QStringLiteral("Proses Transfer SELESAI (120 data diproses)\r\n120/30000 (S:")),
            qPrintable(text));
        const Counts c = countsOf(text);
        QCOMPARE(c.percent, 0);
        QCOMPARE(c.s + c.d + c.g, 120); // every record was kept and posted
        QVERIFY(c.s > 0);
        // The read against the assumed total, then the posting of the 120 against their own number.
        const QStringList progress = recorder.progress();
        // The 120 reads give 24 progress texts (every fifth record), all against 30000 and so all
        // at 0%. Posting then gives another 24 against 120, the first being at(24) "5/120" and the
        // last 120/120 at 100%.
        QCOMPARE(progress.size(), 48);
        QVERIFY2(progress.first().contains(QStringLiteral("\r\n5/30000 (S:")), qPrintable(progress.first()));
        for (const QString &p : progress.mid(0, 24))
            QCOMPARE(countsOf(p).percent, 0);
        QVERIFY2(progress.at(24).contains(QStringLiteral("\r\n5/120 (S:")), qPrintable(progress.at(24)));
        QCOMPARE(countsOf(progress.last()).percent, 100);
    }

    // Each row clicks one button against the same six punches, with the clock at 15 May 2024
    // 10:00.
    void rangeFilters_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("logLines");
        QTest::addColumn<QStringList>("progress");
        QTest::addColumn<QString>("final");
        QTest::addColumn<QStringList>("posted");

        // Today is Wednesday 15 May 2024 by the PC clock; the terminal holds records of other days,
        // months and years too.
        QTest::newRow("all records")
            << "Command1" << QStringList{"ID:  104 ->  [ 2023-05-15 ]  ->  07:35  ->  Sukses",
                                         "ID:  103 ->  [ 2024-04-30 ]  ->  07:50  ->  Sukses",
                                         "ID:  102 ->  [ 2024-05-02 ]  ->  07:40  ->  Sukses",
                                         "ID:  101 ->  [ 2024-05-15 ]  ->  07:45  ->  Sukses",
                                         "ID:  106 ->  [ 2024-05-15 ]  ->  16:10  ->  Sukses",
                                         "ID:  105 ->  [ 2024-06-15 ]  ->  07:55  ->  Sukses"}
            << QStringList{"Proses ID [105] \r\n5/6 (S:0 D:0 G:0) - 83%",
                           "Proses ID [106] \r\n5/6 (S:5 D:0 G:0) - 83%"}
            << "Proses Transfer SELESAI (6 data diproses)\r\n6/6 (S:6 D:0 G:0) - 100%"
            << QStringList{"101 2024-05-15", "102 2024-05-02", "103 2024-04-30",
                           "104 2023-05-15", "105 2024-06-15", "106 2024-05-15"};
        // "this month" keeps the three May 2024 punches. It drops 2023-05-15 and 2024-06-15, which
        // share the month or the day but not both month and year. All six are still read, hence
        // "6/6" with S:3. Posting three gives no fifth record, so only the read's progress text
        // shows.
        QTest::newRow("this month") << "Command5"
                                    << QStringList{"ID:  102 ->  [ 2024-05-02 ]  ->  07:40  ->  Sukses",
                                                   "ID:  101 ->  [ 2024-05-15 ]  ->  07:45  ->  Sukses",
                                                   "ID:  106 ->  [ 2024-05-15 ]  ->  16:10  ->  Sukses"}
                                    << QStringList{"Proses ID [105] \r\n5/6 (S:0 D:0 G:0) - 83%"}
                                    << "Proses Transfer SELESAI (6 data diproses)\r\n6/6 (S:3 D:0 G:0) - 100%"
                                    << QStringList{"101 2024-05-15", "102 2024-05-02", "106 2024-05-15"};
        // "today" keeps only the two punches of 2024-05-15. 2023-05-15 has the same day and month
        // but another year and is dropped.
        QTest::newRow("today") << "Command4"
                               << QStringList{"ID:  101 ->  [ 2024-05-15 ]  ->  07:45  ->  Sukses",
                                              "ID:  106 ->  [ 2024-05-15 ]  ->  16:10  ->  Sukses"}
                               << QStringList{"Proses ID [105] \r\n5/6 (S:0 D:0 G:0) - 83%"}
                               << "Proses Transfer SELESAI (6 data diproses)\r\n6/6 (S:2 D:0 G:0) - 100%"
                               << QStringList{"101 2024-05-15", "106 2024-05-15"};
    }

    void rangeFilters()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, logLines);
        QFETCH(QStringList, progress);
        QFETCH(QString, final);
        QFETCH(QStringList, posted);

        QVERIFY2(m_fx.resetDatabase(employees(101, 106)), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(
                     punches({"101 2024-05-15 07:45", "102 2024-05-02 07:40", "103 2024-04-30 07:50",
                              "104 2023-05-15 07:35", "105 2024-06-15 07:55", "106 2024-05-15 16:10"})),
                 qPrintable(m_fx.error()));
        // Fixed before the click so the today and this-month filters measure against this date
        // rather than the machine's.
        Clock::setFixed(QDateTime(QDate(2024, 5, 15), QTime(10, 0)));
        auto w = m_fx.window();
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        MessageRecorder recorder(test::form(w).lblMessage);
        QTest::mouseClick(button == QLatin1String("Command1")   ? test::form(w).Command1
                          : button == QLatin1String("Command4") ? test::form(w).Command4
                                                                : test::form(w).Command5,
                          Qt::LeftButton);

        QCOMPARE(test::form(w).lblMessage->text(), final);
        QCOMPARE(recorder.progress(), progress);
        QCOMPARE(lines(test::logForm(log).List1), logLines);
        // Exactly the kept records reached the database.
        QStringList rows;
        // section keeps "employee date" and drops the times. Both lists are sorted, so posting
        // order does not matter here.
        for (const QString &row : m_fx.postedRows())
            rows << row.section(u' ', 0, 1);
        rows.sort();
        posted.sort();
        QCOMPARE(rows, posted);
        checkEnding(*w);
    }

    // An empty terminal reports 0 records, so the total shown is the record limit.
    void emptyTerminal()
    {
        // Only employee 101 exists, and the emulator holds no records at all.
        QVERIFY2(m_fx.resetDatabase(employees(101, 101)), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal({}), qPrintable(m_fx.error()));
        QCOMPARE(m_fx.terminalStatus(6), 0);
        auto w = m_fx.window();
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        // 0 records read against the 30000 limit gives 0/30000 and 0%, and the ending is the same
        // as after any pull.
        QCOMPARE(test::form(w).lblMessage->text(),
                 QStringLiteral("Proses Transfer SELESAI (0 data diproses)\r\n0/30000 (S:0 D:0 G:0) - 0%"));
        checkEnding(*w);
    }

    // A 15-character id goes through the relay, so connecting depends on the relay knowing the id.
    // A 16-character id or an empty one connects by address. A 16-character id pointed at the
    // relay's port therefore fails, because no terminal answers there directly.
    void connectionKinds_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<bool>("relayPort"); // the port field holds the relay's port, else the terminal's
        QTest::addColumn<bool>("connected");

        QTest::newRow("15 characters: through the relay") << "KLV000000000001" << true << true;
        QTest::newRow("15 characters, unknown to the relay") << "KLV999999999999" << true << false;
        QTest::newRow("16 characters: by address") << "KLV0000000000001" << false << true;
        QTest::newRow("16 characters never reach the relay") << "KLV0000000000001" << true << false;
        QTest::newRow("no device id: by address") << "" << false << true;
    }

    void connectionKinds()
    {
        QFETCH(QString, deviceId);
        QFETCH(bool, relayPort);
        QFETCH(bool, connected);
        QVERIFY2(m_fx.resetDatabase(employees(101, 101)), qPrintable(m_fx.error()));
        // The direct address the relay hands out is unreachable, so a known id must go through the relay.
        QVERIFY2(m_fx.startTerminal(punches({"101 2024-05-06 07:45"}),
                                    {QStringLiteral("--relay-port"), QStringLiteral("0"),
                                     QStringLiteral("--p2p-id"), QStringLiteral("KLV000000000001"),
                                     QStringLiteral("--p2p-direct"), QStringLiteral("127.0.0.1:1")}),
                 qPrintable(m_fx.error()));
        // The emulator runs a relay on its own port that knows only KLV000000000001.
        auto w = m_fx.window();
        test::form(w).txtDevId->setText(deviceId); // a hidden field: set as the stored design value would be
        // The port field decides where the connection goes: the relay's port or the terminal's TCP
        // port.
        test::typeInto(test::form(w).txtPortNo,
                       QString::number(relayPort ? m_fx.terminal().relayPort() : m_fx.terminal().tcpPort()));
        if (deviceId.size() == 15)
            (*test::named<terminal::TerminalAccess>(*w, "terminalAccess")).setMachineNumber(-1); // the relay's answer replaces it
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);

        QCOMPARE(w->terminalConnected(), connected);
        QCOMPARE(test::form(w).lblFinger->text(), connected ? QStringLiteral("Koneksi FingerPrint : Sukses")
                                                 : QStringLiteral("Koneksi FingerPrint : Gagal"));
        // After a relay attempt the machine number is non-zero exactly when the connection
        // succeeded. A direct connection leaves it at 1.
        if (deviceId.size() == 15)
            QCOMPARE(w->machineNumber() != 0, connected); // the relay's answer
        else
            QCOMPARE(w->machineNumber(), 1); // a direct pull keeps the number it connected with
        QCOMPARE(test::form(w).lblMessage->text().startsWith(QLatin1String("Proses Transfer SELESAI (1 data diproses)")),
                 connected);
        // Only a connected row posts 101's single punch. In every row Timer1 runs again
        // afterwards.
        QCOMPARE(m_fx.postedRows().size(), connected ? 1 : 0);
        QVERIFY(test::form(w).Timer1->isActive());
    }

    void readRefused()
    {
        QVERIFY2(m_fx.resetDatabase(employees(101, 101)), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(punches({"101 2024-05-06 07:45"})), qPrintable(m_fx.error()));
        // The read's PrepareLog step is refused with the Memory code. The label shows that code's
        // ErrorText, nothing is posted, and the ending checked by checkEnding is still reached.
        QVERIFY(m_fx.setFault(Fault::RefuseOp, qint32(Op::PrepareLog), terminal::Memory));
        auto w = m_fx.window();
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QCOMPARE(test::form(w).lblMessage->text(), terminal::TermCtl::ErrorText(terminal::Memory));
        QCOMPARE(m_fx.postedRows(), QStringList());
        checkEnding(*w);
    }

    // Every record is read, however many the terminal holds: today's punches after the 30000th are
    // posted like the others.
    void moreRecordsThanOnceLimited()
    {
        QList<Punch> many;
        const QDateTime start(QDate(2024, 4, 1), QTime(7, 0));
        for (int i = 0; i < 29999; ++i)
            many << Punch{2000 + i % 300, start.addSecs(qint64(i) * 60), 1};
        many << punch(101, QStringLiteral("2024-05-15 07:45"))
             << punch(102, QStringLiteral("2024-05-15 07:50"));
        QVERIFY2(m_fx.resetDatabase(employees(101, 102)), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(many), qPrintable(m_fx.error()));
        Clock::setFixed(QDateTime(QDate(2024, 5, 15), QTime(10, 0)));
        auto w = m_fx.window();
        QTest::mouseClick(test::form(w).Command4, Qt::LeftButton);

        // All 30001 are read, yet only the two of 15 May pass the "today" filter of Command4.
        QCOMPARE(test::form(w).lblMessage->text(),
                 QStringLiteral(
                     "Proses Transfer SELESAI (30001 data diproses)\r\n30001/30001 (S:2 D:0 G:0) - 100%"));
        QCOMPARE(m_fx.postedRows(), (QStringList{QStringLiteral("101 2024-05-15 07:45 NULL"),
                                                 QStringLiteral("102 2024-05-15 07:50 NULL")}));
        checkEnding(*w);
    }

    // A read the terminal breaks off is not reported as finished.
    void brokenRead()
    {
        QVERIFY2(m_fx.resetDatabase({}), qPrintable(m_fx.error()));
        // 1500 generated records, with the emulator set to break the connection partway through
        // the read.
        QVERIFY2(m_fx.startTerminal({}, {QStringLiteral("--generate"), QStringLiteral("1500")}),
                 qPrintable(m_fx.error()));
        QVERIFY(m_fx.setFault(Fault::DropAfter, 1200));
        // The clock is fixed so that no record passes the "today" filter, and only the read itself
        // is tested.
        Clock::setFixed(
            QDateTime(QDate(2020, 1, 1), QTime(10, 0))); // no record of that day: nothing is posted
        auto w = m_fx.window();
        QTest::mouseClick(test::form(w).Command4, Qt::LeftButton);

        const QString text = test::form(w).lblMessage->text();
        static const QRegularExpression re(
            QStringLiteral(R"(^Proses Transfer TERHENTI \((\d+) data diproses\): (.*)\r\n)"));
        const auto m = re.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        QCOMPARE(m.captured(2), terminal::TermCtl::ErrorText(terminal::ReadFail));
        const Counts c = countsOf(text);
        QCOMPARE(c.read, m.captured(1).toInt());
        QVERIFY(c.read < 1500);
        QCOMPARE(c.total, 1500);
        QVERIFY(test::form(w).Timer1->isActive());
        QVERIFY(!QApplication::overrideCursor());
    }

    void terminalThatCannotBeLocked_data()
    {
        QTest::addColumn<int>("code");
        // Both rows refuse the EnableDevice lock, with MultiUser or with NonCarryOut.
        QTest::newRow("held by another PC") << int(terminal::MultiUser);
        QTest::newRow("refused") << int(terminal::NonCarryOut);
    }

    void terminalThatCannotBeLocked()
    {
        QFETCH(int, code);
        QVERIFY2(m_fx.resetDatabase(employees(101, 101)), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(punches({"101 2024-05-06 07:45"})), qPrintable(m_fx.error()));
        QVERIFY(m_fx.setFault(Fault::RefuseOp, qint32(Op::EnableDevice), code));
        auto w = m_fx.window();
        // Timer1 is active before the click, so the later check shows the failed lock is what
        // turned it off.
        QVERIFY(test::form(w).Timer1->isActive());
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);

        QCOMPARE(test::form(w).lblMessage->text(), terminal::TermCtl::ErrorText(code));
        // The connection itself succeeded; only the lock failed, so the connection label still
        // reads "Sukses".
        QCOMPARE(test::form(w).lblFinger->text(), QStringLiteral("Koneksi FingerPrint : Sukses"));
        QVERIFY(!test::form(w).Timer1->isActive()); // left off on this path
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!w->pullRunning());
        QCOMPARE(m_fx.postedRows(), QStringList());
        // The refusal is cleared before the test ends.
        QVERIFY(m_fx.setFault(Fault::None));
    }

    void unreachableTerminal()
    {
        QVERIFY2(m_fx.resetDatabase(employees(101, 101)), qPrintable(m_fx.error()));
        auto w = m_fx.window();
        // A port with nothing listening, so the connection attempt fails at once.
        const int port = unusedPort();
        test::typeInto(test::form(w).txtPortNo, QString::number(port));
        test::form(w).lblMessage->setText(QStringLiteral("before"));
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);

        QCOMPARE(test::form(w).lblFinger->text(), QStringLiteral("Koneksi FingerPrint : Gagal"));
        QVERIFY(!w->terminalConnected());
        // The last result made way for the reason of this one.
        QCOMPARE(test::form(w).lblMessage->text(),
                 QStringLiteral("Mesin tidak terjangkau di 127.0.0.1:%1 (ERR_COMPORT_ERROR)").arg(port));
        QVERIFY(test::form(w).Timer1->isActive()); // the ending still runs
        QVERIFY(!QApplication::overrideCursor());
    }

    // A location longer than the site's column is refused in the message before the terminal is touched
    // or a row written; the scheduler stays on and refuses it again until it is corrected.
    void tooLongLocation()
    {
        // The column is shrunk to 12 characters, so the 13-character "Kantor Cabang" is too long
        // for it.
        QVERIFY2(m_fx.resetDatabase(employees(101, 101)), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(punches({"101 2024-05-06 07:45"})), qPrintable(m_fx.error()));
        QVERIFY(m_fx.database().execute(
            QStringLiteral("ALTER TABLE tbRwKehadiran MODIFY lokasi_keluar VARCHAR(12) NULL")));
        auto w = m_fx.window();
        test::typeInto(test::form(w).txtLokasi, QStringLiteral("Kantor Cabang"));
        // Preset so an unchanged "-" shows the connection label was never rewritten.
        test::form(w).lblFinger->setText(QStringLiteral("-"));
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        // The message is read and the column restored before any comparison. A failing QCOMPARE
        // returns from the test, and the column would otherwise stay at 12 for the tests after it.
        const QString message = test::form(w).lblMessage->text();
        QVERIFY(m_fx.database().execute(
            QStringLiteral("ALTER TABLE tbRwKehadiran MODIFY lokasi_keluar VARCHAR(100) NULL")));

        QCOMPARE(message,
                 QStringLiteral("Lokasi terlalu panjang: 13 karakter, kolom lokasi_keluar menampung 12. "
                                "Tidak ada data yang ditarik."));
        QCOMPARE(test::form(w).lblFinger->text(), QStringLiteral("-")); // the terminal was not even connected
        QVERIFY(test::form(w).Timer1->isActive());
        QVERIFY(!w->pullRunning());
        // No attendance row was written.
        QCOMPARE(m_fx.select(QStringLiteral("SELECT COUNT(*) FROM tbRwKehadiran")), QStringList{"0"});
    }

    // Clears the fixed clock once all tests have run.
    void cleanupTestCase() { Clock::setFixed(QDateTime()); }
};

// QTEST_MAIN supplies main(). The .moc include is needed because TestPull, a Q_OBJECT class, is
// declared in this .cpp.
QTEST_MAIN(TestPull)
#include "tst_pull.moc"
