// The punch journal seen from the outside: the main window's own buttons and the headless pull of the
// program itself, against the terminal emulator over a real socket and a private MariaDB server. A punch
// reaches the database once however often it is pulled, a failed posting is made good by the next pull,
// the terminal's log is not emptied over punches the database lacks without the operator being told,
// and nothing read is lost to a restart, a cut connection or a damaged journal file.

#include "seams/clock.h"
#include "seams/dialogs.h"
#include "terminal/errorcodes.h"
#include "shell/mainwindow.h"
#include "shell/progresslogwindow.h"
#include "tests/shell/pullfixture.h"
#include "journal/punchjournal.h"
#include "tests/support/requestrecorder.h"
#include "terminal/termctl.h"
#include "journal/terminalidentity.h"
#include "pull/terminalreader.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;
using namespace kelvara::shell;
using namespace kelvara::pull;
using namespace kelvara::seams;
using kelvara::shell::test::punch;
using kelvara::shell::test::Punch;
using kelvara::terminal::protocol::Fault;
using kelvara::terminal::protocol::Op;

namespace {

const QString kConfirmTitle = QStringLiteral("Konfirmasi Hapus Log Mesin");
const QString kSkipped = QStringLiteral("Duplicate/Dilewati");

// "101 2024-05-06 07:45" per punch, which keeps the data tables readable.
QList<Punch> punches(const QStringList &lines)
{
    QList<Punch> result;
    for (const QString &line : lines) {
        const QStringList parts = line.split(u' ');
        result << punch(parts.at(0).toInt(), parts.at(1) + u' ' + parts.at(2));
    }
    return result;
}

QStringList lines(const QListWidget *list, int last)
{
    QStringList result;
    for (int i = std::max(0, list->count() - last); i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

// "ID:  101 ->  [ 2024-05-06 ]  ->  16:05  ->  Sukses" without its result.
QString resultOf(const QString &logLine)
{
    return logLine.section(QStringLiteral("  ->  "), 2);
}

using test::Counts;
using test::countsOf;

// The shortfall line: how many were read of how many the terminal holds, and how many were left.
struct Shortfall
{
    int read = -1, held = -1, left = -1;
};

Shortfall shortfallOf(const QString &message)
{
    static const QRegularExpression re(QStringLiteral(
        R"(PERINGATAN: hanya (\d+) dari (\d+) data di mesin terbaca; (\d+) data belum ditarik\.)"));
    const auto m = re.match(message);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
}

QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != u'"')
                field += c;
            else if (i + 1 < text.size() && text.at(i + 1) == u'"')
                field += text.at(++i);
            else
                quoted = false;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n') {
            row << field;
            field.clear();
            rows << row;
            row.clear();
        } else if (c != u'\r') {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

// A journal export as "enrolment punch_time posted" lines, sorted; "<...>" when it cannot be read.
QStringList journalExportLines(const QString &csvPath)
{
    QFile file(csvPath);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no export: %1>").arg(file.errorString())};
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(file.readAll()));
    if (rows.isEmpty())
        return {QStringLiteral("<empty export>")};
    const QStringList header = rows.first();
    const qsizetype enrolment = header.indexOf(QStringLiteral("enrolment"));
    const qsizetype time = header.indexOf(QStringLiteral("punch_time"));
    const qsizetype posted = header.indexOf(QStringLiteral("posted"));
    if (enrolment < 0 || time < 0 || posted < 0)
        return {QStringLiteral("<header: %1>").arg(header.join(u','))};
    QStringList result;
    for (const QStringList &row : rows.mid(1)) {
        if (row.size() != header.size())
            return {QStringLiteral("<row: %1>").arg(row.join(u','))};
        result << row.at(enrolment) + u' ' + row.at(time) + u' ' + row.at(posted);
    }
    result.sort();
    return result;
}

// The distinct terminal names of a journal export, sorted; "<...>" when it cannot be read.
QStringList journalTerminals(const QString &csvPath)
{
    QFile file(csvPath);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no export: %1>").arg(file.errorString())};
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(file.readAll()));
    const qsizetype terminal = rows.isEmpty() ? -1 : rows.first().indexOf(QStringLiteral("terminal"));
    if (terminal < 0)
        return {QStringLiteral("<no terminal column>")};
    QStringList result;
    for (const QStringList &row : rows.mid(1))
        result << row.value(terminal);
    result.sort();
    result.removeDuplicates();
    return result;
}

// What a journal should hold for these punches: "enrolment punch_time posted", sorted.
QStringList expectedJournal(const QList<Punch> &punches, const std::function<bool(const Punch &)> &posted)
{
    QStringList result;
    for (const Punch &p : punches)
        result << QStringLiteral("%1 %2 %3")
                      .arg(p.enrolment)
                      .arg(p.time.toString(Qt::ISODate))
                      .arg(posted(p) ? 1 : 0);
    result.sort();
    result.removeDuplicates();
    return result;
}

QMap<QString, qint64> difference(const QMap<QString, qint64> &after, const QMap<QString, qint64> &before)
{
    QMap<QString, qint64> result;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        result.insert(it.key(), it.value() - before.value(it.key()));
    return result;
}

using test::ProgramRun;

} // namespace

class TestJournalPull : public QObject
{
    Q_OBJECT

    test::PullFixture m_fx{QStringLiteral("tst_journal_pull")};
    QTemporaryDir m_dir;
    int m_journals = 0;

    // A journal file of its own for each use.
    QString newJournalPath() { return m_dir.filePath(QStringLiteral("journal-%1.sqlite").arg(++m_journals)); }

    // The whole journal as an export written by this process, through a journal of its own on the file;
    // its punches, or the names of the terminals they were read from.
    QStringList journalLines(const QString &path, bool terminals = false)
    {
        journal::PunchJournal reader(path);
        const journal::OpenOutcome opened = reader.open();
        if (!reader.isOpen() || !opened.message.isEmpty())
            return {QStringLiteral("<journal not open: %1>").arg(opened.message)};
        const QString csv = m_dir.filePath(QStringLiteral("export-%1.csv").arg(++m_journals));
        if (const QString error = reader.exportCsv(csv); !error.isEmpty())
            return {QStringLiteral("<export failed: %1>").arg(error)};
        return terminals ? journalTerminals(csv) : journalExportLines(csv);
    }

    // The serial number the terminal tells, asked on a connection of the test's own.
    QString terminalSerial()
    {
        terminal::TermCtl control;
        QString serial;
        if (!control.ConnectByIP(1, QStringLiteral("127.0.0.1"), m_fx.terminal().tcpPort(), 0) ||
            !control.GetSerialNumber(1, serial))
            serial = QStringLiteral("<no serial>");
        control.Disconnect();
        return serial;
    }

    // The program itself, as cron would run it; its settings and data folders are this test's own.
    ProgramRun runProgram(const QStringList &arguments) { return test::runProgram(m_dir.path(), arguments); }

    QStringList pullArguments(const QString &range, const QString &journalPath)
    {
        return test::pullArguments(m_fx, range, journalPath);
    }

    // One pull by a button of the main window; the statements the server ran meanwhile.
    QMap<QString, qint64> pullCounting(QPushButton *button)
    {
        const QMap<QString, qint64> before = m_fx.statementCounters();
        QTest::mouseClick(button, Qt::LeftButton);
        return difference(m_fx.statementCounters(), before);
    }

    // The data rows of a test run once through the main window and once through the headless program.
    static void windowAndHeadless()
    {
        QTest::addColumn<bool>("headless");
        QTest::newRow("main window") << false;
        QTest::newRow("headless") << true;
    }

    static bool finished(const QLabel *message)
    {
        return message->text().startsWith(QLatin1String("Proses Transfer SELESAI ("));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(qEnvironmentVariable("KELVARA_BUILD_DIR") + QStringLiteral("/shell/kelvara")),
                 "the program is not built");
        QVERIFY2(m_fx.startDatabase(), qPrintable(m_fx.error()));
        QVERIFY(!m_fx.statementCounters().isEmpty());
    }

    void init()
    {
        seams::Dialogs::setTestMode(true);
        Clock::setFixed(QDateTime());
    }

    void cleanup() { Clock::setFixed(QDateTime()); }

    // The posting rules are not idempotent: a midday check posted again takes the departure time into
    // ceklog2, and a departure posted again after a later one lowers the overtime. The scheduler pulls
    // today's records again and again; the day row must stay as the first pull wrote it.
    void repeatedPullsKeepTheDay_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("ceklog2");
        QTest::addColumn<QString>("lembur");

        // Departure 15:30: 17:10 is 100 minutes of overtime, 16:40 only 70.
        QTest::newRow("arrival, midday check, two departures")
            << QStringList{"101 2024-05-06 07:45", "101 2024-05-06 12:10", "101 2024-05-06 16:40",
                           "101 2024-05-06 17:10"}
            << "12:10"
            << "100";
        QTest::newRow("arrival and two departures")
            << QStringList{"101 2024-05-06 07:45", "101 2024-05-06 16:40", "101 2024-05-06 17:10"} << "NULL"
            << "100";
    }

    void repeatedPullsKeepTheDay()
    {
        QFETCH(QStringList, records);
        QFETCH(QString, ceklog2);
        QFETCH(QString, lembur);
        const int n = int(records.size());

        QVERIFY2(m_fx.resetDatabase({101, 102}), qPrintable(m_fx.error()));
        QVERIFY(m_fx.database().execute(QStringLiteral(
            "UPDATE tbPegawai SET k1='15:30', k2='15:30', k3='15:30', k4='15:30', k5='15:30', k6='15:30', "
            "k7='15:30'")));
        QVERIFY2(m_fx.startTerminal(punches(records)), qPrintable(m_fx.error()));
        const QString dayRow = QStringLiteral(
            "SELECT masuk, keluar, ceklog2, lembur FROM tbRwKehadiran WHERE id_contact = '101' AND tgl = "
            "'2024-05-06'");
        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(17, 20)));
        auto w = m_fx.window();
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);

        const QMap<QString, qint64> firstSent = pullCounting(test::form(w).Command4);
        QVERIFY2(finished(test::form(w).lblMessage), qPrintable(test::form(w).lblMessage->text()));
        const Counts first = countsOf(test::form(w).lblMessage->text());
        QCOMPARE(first.read, n);
        QCOMPARE(first.s + first.g, n);
        const QStringList posted = m_fx.select(dayRow);
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.first().section(u' ', 2), ceklog2 + u' ' + lembur);
        const QStringList table = m_fx.allRows();

        // What a pull sends when it keeps no record at all: the day's absence marking, nothing else.
        Clock::setFixed(QDateTime(QDate(2024, 5, 7), QTime(10, 0)));
        const QMap<QString, qint64> markingOnly = pullCounting(test::form(w).Command4);
        QVERIFY2(finished(test::form(w).lblMessage), qPrintable(test::form(w).lblMessage->text()));
        QCOMPARE(countsOf(test::form(w).lblMessage->text()).s + countsOf(test::form(w).lblMessage->text()).d, 0);
        QVERIFY(firstSent != markingOnly); // the counters do show postings

        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(17, 20)));
        for (int pull = 2; pull <= 3; ++pull) {
            const QMap<QString, qint64> sent = pullCounting(test::form(w).Command4);
            QVERIFY2(finished(test::form(w).lblMessage), qPrintable(test::form(w).lblMessage->text()));
            const Counts c = countsOf(test::form(w).lblMessage->text());
            QCOMPARE(c.read, n);
            QCOMPARE(c.s, 0);
            QCOMPARE(c.d, n);
            QCOMPARE(c.g, 0);
            for (const QString &line : lines(test::logForm(log).List1, n))
                QCOMPARE(resultOf(line), kSkipped);
            // Not one statement for the records but the one read of what the database has recorded:
            // nothing written, nothing locked.
            QMap<QString, qint64> expected = markingOnly;
            expected[QStringLiteral("Com_select")] += 1;
            QCOMPARE(sent, expected);
            QCOMPARE(m_fx.select(dayRow), posted);
            QCOMPARE(m_fx.allRows(), table);
        }
    }

    // The server dies in the middle of a posting batch and stays down, or only the posting's connection
    // is dropped there and one reconnect brings it back. Either way the batch's transaction never
    // commits: nothing of it is in the table, every punch of it waits in the journal, and the next pull
    // leaves the table exactly as a pull that never failed. A server that stays down shows on the window
    // as a lost database until that pull connects again.
    void databaseKilledMidPull_data()
    {
        QTest::addColumn<bool>("serverStaysDown");
        QTest::newRow("server killed") << true;
        QTest::newRow("connection dropped") << false;
    }

    void databaseKilledMidPull()
    {
        QFETCH(bool, serverStaysDown);
        // Eight employees with an arrival, a midday check and two departures each.
        QStringList records;
        for (int e = 0; e < 8; ++e) {
            const int id = 101 + e;
            records << QStringLiteral("%1 2024-05-06 07:%2").arg(id).arg(30 + e)
                    << QStringLiteral("%1 2024-05-06 12:%2").arg(id).arg(10 + e)
                    << QStringLiteral("%1 2024-05-06 16:%2").arg(id).arg(40 + e)
                    << QStringLiteral("%1 2024-05-06 17:%2").arg(id).arg(10 + e);
        }
        const int n = int(records.size());
        QVERIFY2(m_fx.resetDatabase({101, 102, 103, 104, 105, 106, 107, 108}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(punches(records)), qPrintable(m_fx.error()));
        auto w = m_fx.window();
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);

        test::MidBatchFault fault(m_fx.database(),
                                  serverStaysDown ? test::MidBatchFault::Kind::KillServer
                                                  : test::MidBatchFault::Kind::DropConnection,
                                  QStringLiteral("2024-05-06"));
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QVERIFY(fault.happened());
        const QStringList logged = lines(test::logForm(log).List1, n);
        QCOMPARE(logged.size(), n);
        for (const QString &line : logged)
            QVERIFY2(resultOf(line).startsWith(QLatin1String("Gagal: ")), qPrintable(line));
        if (serverStaysDown) {
            QCOMPARE(
                test::form(w).lblMessage->text(),
                QStringLiteral("Proses Transfer TERHENTI (32 data diproses): Koneksi MySQL Terputus, coba "
                               "lagi.\r\n32/32 (S:0 D:0 G:32) - 100%\r\n32 data belum diposting; tarikan "
                               "berikutnya mempostingnya."));
            QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Gagal"));
            QVERIFY(!test::databaseOpen());
            QVERIFY(test::form(w).Timer1->isActive());
            QVERIFY2(m_fx.database().start(), qPrintable(m_fx.database().error()));
            QVERIFY(test::MidBatchFault::dropFaultTrigger(m_fx.database()));
        } else {
            QVERIFY2(
                test::form(w).lblMessage->text().startsWith(QLatin1String("Proses Transfer SELESAI (32 data diproses)")),
                qPrintable(test::form(w).lblMessage->text()));
            QVERIFY(test::databaseOpen());
        }
        QCOMPARE(m_fx.select(QStringLiteral("SELECT id FROM tbRwKehadiran WHERE tgl = '2024-05-06'")),
                 QStringList()); // nothing of the batch half-written

        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QVERIFY2(finished(test::form(w).lblMessage), qPrintable(test::form(w).lblMessage->text()));
        QCOMPARE(countsOf(test::form(w).lblMessage->text()).g, 0);
        QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Sukses")); // the pull reconnected
        QVERIFY(test::databaseOpen());
        const QStringList recovered = m_fx.allRows();

        // The same terminal pulled once into an empty database, by a program with an empty journal.
        w.reset();
        QVERIFY2(m_fx.emptyAttendance(), qPrintable(m_fx.error()));
        w = m_fx.window();
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QVERIFY2(finished(test::form(w).lblMessage), qPrintable(test::form(w).lblMessage->text()));
        QCOMPARE(countsOf(test::form(w).lblMessage->text()).d, 0);
        QCOMPARE(m_fx.allRows(), recovered);
    }

    // Emptying the terminal's log: the window's own warning first, then, only when punches on the
    // terminal have not reached the database, a second question that names how many.
    void emptyingAsksAboutUnpostedPunches_data()
    {
        QTest::addColumn<QString>("window");   // where the emptying button is
        QTest::addColumn<QString>("pull");     // the pull before emptying
        QTest::addColumn<int>("punchedAfter"); // punches made on the terminal after the pull
        QTest::addColumn<int>("unposted");     // named by the second question; 0: no second question
        QTest::addColumn<QMessageBox::StandardButton>("secondAnswer");

        for (const char *window : {"frmMain", "FrmLog2"}) {
            const QString name = QString::fromLatin1(window);
            QTest::addRow("%s: after a complete pull", window)
                << name << "Command1" << 0 << 0 << QMessageBox::Yes;
            QTest::addRow("%s: punches after the pull, No", window)
                << name << "Command1" << 2 << 2 << QMessageBox::No;
            QTest::addRow("%s: punches after the pull, Yes", window)
                << name << "Command1" << 2 << 2 << QMessageBox::Yes;
            // Today's pull reads yesterday's punch too, but does not post it.
            QTest::addRow("%s: a record outside today's pull, No", window)
                << name << "Command4" << 0 << 1 << QMessageBox::No;
            QTest::addRow("%s: a record outside today's pull, Yes", window)
                << name << "Command4" << 0 << 1 << QMessageBox::Yes;
        }
    }

    void emptyingAsksAboutUnpostedPunches()
    {
        QFETCH(QString, window);
        QFETCH(QString, pull);
        QFETCH(int, punchedAfter);
        QFETCH(int, unposted);
        QFETCH(QMessageBox::StandardButton, secondAnswer);

        QVERIFY2(m_fx.resetDatabase({101, 102}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(
                     punches({"101 2024-05-06 07:45", "101 2024-05-06 16:10", "102 2024-05-05 07:50"})),
                 qPrintable(m_fx.error()));
        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(17, 0)));
        auto w = m_fx.window();
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        QTest::mouseClick(w->findChild<QPushButton *>(pull), Qt::LeftButton);
        QVERIFY2(finished(test::form(w).lblMessage), qPrintable(test::form(w).lblMessage->text()));
        for (int i = 0; i < punchedAfter; ++i)
            QVERIFY2(m_fx.terminal().punch(201 + i, 1), qPrintable(m_fx.terminal().error()));
        const qint32 held = m_fx.terminalStatus(6);
        QCOMPARE(held, 3 + punchedAfter);

        QWidget *owner = window == QLatin1String("FrmLog2") ? static_cast<QWidget *>(log) : w.get();
        test::form(w).lblMessage->setText(QStringLiteral("-"));
        seams::Dialogs::takeShown();
        seams::Dialogs::queueAnswer(QMessageBox::Yes);
        if (unposted > 0)
            seams::Dialogs::queueAnswer(secondAnswer);
        QTest::mouseClick(owner->findChild<QPushButton *>(QStringLiteral("Command2")), Qt::LeftButton);

        QList<seams::Dialogs::Shown> questions;
        for (const seams::Dialogs::Shown &shown : seams::Dialogs::takeShown()) {
            if (shown.title == kConfirmTitle)
                questions << shown;
        }
        QCOMPARE(questions.size(), unposted > 0 ? 2 : 1);
        // The window's own warning comes first and is not changed.
        QVERIFY2(questions.first().text.startsWith(window == QLatin1String("FrmLog2")
                                                       ? QLatin1String("Yakin untuk")
                                                       : QLatin1String("PERHATIAN:")),
                 qPrintable(questions.first().text));
        if (unposted > 0) {
            const seams::Dialogs::Shown &second = questions.at(1);
            QVERIFY2(second.text.startsWith(
                         QStringLiteral("%1 data absensi di mesin BELUM masuk ke database").arg(unposted)),
                     qPrintable(second.text));
            QCOMPARE(second.buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(second.defaultButton, QMessageBox::No);
        }
        const bool emptied = unposted == 0 || secondAnswer == QMessageBox::Yes;
        QCOMPARE(m_fx.terminalStatus(6), emptied ? 0 : held);
        if (window == QLatin1String("frmMain"))
            QCOMPARE(test::form(w).lblMessage->text(),
                     emptied ? QStringLiteral("EmptyLogData OK") : QStringLiteral("-"));
        else
            QCOMPARE(test::form(w).lblMessage->text(), QStringLiteral("-"));

        // What emptying took from the terminal unposted is still in the journal: the next pull posts it.
        if (emptied && unposted > 0) {
            const qsizetype rowsBefore = m_fx.postedRows().size();
            QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
            QVERIFY2(finished(test::form(w).lblMessage), qPrintable(test::form(w).lblMessage->text()));
            const Counts c = countsOf(test::form(w).lblMessage->text());
            QCOMPARE(c.read, 0);
            QCOMPARE(c.s, unposted);
            QCOMPARE(m_fx.postedRows().size(), rowsBefore + unposted);
        }
    }

    // The read before an emptying breaks off: the second question says the log could not be read
    // whole, how many records were read and how many of those have not reached the database, and what
    // was read is journaled.
    void emptyingAfterABrokenCheck_data()
    {
        QTest::addColumn<QString>("window"); // where the emptying button is
        QTest::addColumn<QMessageBox::StandardButton>("secondAnswer");

        for (const char *window : {"frmMain", "FrmLog2"}) {
            QTest::addRow("%s, No", window) << QString::fromLatin1(window) << QMessageBox::No;
            QTest::addRow("%s, Yes", window) << QString::fromLatin1(window) << QMessageBox::Yes;
        }
    }

    void emptyingAfterABrokenCheck()
    {
        QFETCH(QString, window);
        QFETCH(QMessageBox::StandardButton, secondAnswer);
        // More than one transfer batch of the terminal, a minute of its own for each punch.
        QList<Punch> held;
        const QDateTime start(QDate(2024, 4, 1), QTime(6, 0));
        for (int i = 0; i < 1300; ++i)
            held << Punch{2000 + i % 50, start.addSecs(qint64(i) * 7 * 60), 1};
        QVERIFY2(m_fx.resetDatabase({}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(held), qPrintable(m_fx.error()));
        const QString journalPath = newJournalPath();
        auto w = m_fx.window(journalPath);
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QVERIFY(w->terminalConnected());
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        QVERIFY(m_fx.setFault(Fault::DropAfter, 1100));

        QWidget *owner = window == QLatin1String("FrmLog2") ? static_cast<QWidget *>(log) : w.get();
        seams::Dialogs::takeShown();
        seams::Dialogs::queueAnswer(QMessageBox::Yes);
        seams::Dialogs::queueAnswer(secondAnswer);
        QTest::mouseClick(owner->findChild<QPushButton *>(QStringLiteral("Command2")), Qt::LeftButton);

        QList<seams::Dialogs::Shown> questions;
        for (const seams::Dialogs::Shown &shown : seams::Dialogs::takeShown()) {
            if (shown.title == kConfirmTitle)
                questions << shown;
        }
        QCOMPARE(questions.size(), 2);
        static const QRegularExpression warning(QStringLiteral(
            R"(^Data absensi di mesin tidak dapat dibaca seluruhnya untuk diperiksa \((.+)\); (\d+) data )"
            R"(terbaca, (\d+) di antaranya belum masuk ke database\.\n\nTetap KOSONGKAN data di mesin )"
            R"(fingerprint\?$)"));
        const QRegularExpressionMatch m = warning.match(questions.at(1).text);
        QVERIFY2(m.hasMatch(), qPrintable(questions.at(1).text));
        QVERIFY2(!m.captured(1).isEmpty() && m.captured(1) != terminal::TermCtl::ErrorText(terminal::LogEnd),
                 qPrintable(m.captured(1)));
        const int read = m.captured(2).toInt();
        QVERIFY2(read > 0 && read < 1300, qPrintable(questions.at(1).text));
        QCOMPARE(m.captured(3).toInt(), read); // nothing of it was ever posted
        QCOMPARE(questions.at(1).buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(questions.at(1).defaultButton, QMessageBox::No);

        // The broken read took the connection with it: whatever the answer, nothing is emptied.
        QCOMPARE(m_fx.terminalStatus(6), 1300);
        QCOMPARE(test::form(w).lblMessage->text(), window == QLatin1String("frmMain") && secondAnswer == QMessageBox::Yes
                                            ? QStringLiteral("No Device")
                                            : QString());
        for (const seams::Dialogs::Shown &shown : seams::Dialogs::takeShown())
            QVERIFY2(!shown.text.contains(QLatin1String("berhasil dihapus")), qPrintable(shown.text));
        QVERIFY(m_fx.postedRows().isEmpty());
        w.reset();
        QCOMPARE(journalLines(journalPath),
                 expectedJournal(held.mid(0, read), [](const Punch &) { return false; }));
    }

    // The journal starts failing in the middle of a pull (its disk fills up): the operator is told, and
    // the posting goes on, since the database records what it posts in the same transaction; the next
    // pull, once the journal works again, finds every punch recorded, rewrites nothing, and the journal
    // catches up with the database.
    void journalFailingDuringAPull()
    {
        QList<Punch> held;
        QList<int> staff;
        for (int e = 101; e <= 110; ++e)
            staff << e;
        // Two chunks and a half: the journal fills up during the second.
        const int days = (TerminalReader::kChunkSize * 5 / 2) / int(staff.size());
        for (int day = 0; day < days; ++day) {
            for (int e : staff)
                held << Punch{e, QDateTime(QDate(2024, 3, 1).addDays(day), QTime(7, 30 + e % 20)), 1};
        }
        const auto pull = [this](const QString &journalPath) {
            auto w = m_fx.window(journalPath);
            QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
            return test::form(w).lblMessage->text();
        };

        QVERIFY2(m_fx.resetDatabase(staff), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(held), qPrintable(m_fx.error()));
        QVERIFY(pull(newJournalPath()).startsWith(QLatin1String("Proses Transfer SELESAI (")));
        const QStringList faultFree = m_fx.allRows();
        QCOMPARE(m_fx.postedRows().size(), held.size());

        const QString journalPath = newJournalPath();
        QCOMPARE(journal::PunchJournal(journalPath).open().state, journal::JournalState::Open);
        const auto injectDiskFull = [&journalPath](bool on) {
            const QString name = QStringLiteral("inject-disk-full");
            bool ok = false;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(journalPath);
                QSqlQuery q(db);
                ok = db.open() &&
                     q.exec(
                         on ? QStringLiteral("CREATE TRIGGER injected_disk_full BEFORE INSERT ON punch WHEN "
                                             "(SELECT count(*) FROM punch) >= %1 BEGIN "
                                             "SELECT RAISE(ABORT, 'disk full (injected)'); END")
                                  .arg(TerminalReader::kChunkSize + 50)
                            : QStringLiteral("DROP TRIGGER injected_disk_full"));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
            return ok;
        };
        QVERIFY(injectDiskFull(true));
        QVERIFY2(m_fx.resetDatabase(staff), qPrintable(m_fx.error()));

        const QString report = pull(journalPath);
        QVERIFY2(report.startsWith(QLatin1String("Proses Transfer SELESAI (")), qPrintable(report));
        QVERIFY2(report.contains(QLatin1String("Jurnal lokal: ")) &&
                     report.contains(QLatin1String("disk full (injected)")),
                 qPrintable(report));
        // The first chunk was journaled; the rest could not be, and was posted all the same. Whether the
        // full journal took the results of its chunk depends on where it filled up; the database's record
        // decides either way.
        const int kept = TerminalReader::kChunkSize;
        const auto withoutFlags = [](const QStringList &lines) {
            QStringList punches;
            for (const QString &line : lines)
                punches << line.section(u' ', 0, 1);
            return punches;
        };
        const Counts c = countsOf(report);
        QCOMPARE(c.read, int(held.size()));
        QCOMPARE(c.s, int(held.size()));
        QCOMPARE(c.g, 0);
        QCOMPARE(m_fx.allRows(), faultFree);
        QCOMPARE(withoutFlags(journalLines(journalPath)),
                 withoutFlags(expectedJournal(held.mid(0, kept), [](const Punch &) { return false; })));

        QVERIFY(injectDiskFull(false));
        const QString again = pull(journalPath);
        QVERIFY2(again.startsWith(QLatin1String("Proses Transfer SELESAI (")), qPrintable(again));
        QCOMPARE(countsOf(again).d, int(held.size()));
        QCOMPARE(m_fx.allRows(), faultFree);
        QCOMPARE(journalLines(journalPath), expectedJournal(held, [](const Punch &) { return true; }));
    }

    // The journal outlives the program: a second window on the same file, and then the headless pull,
    // find every punch posted already and rewrite nothing.
    void journalSurvivesARestart()
    {
        const QStringList records{"101 2024-05-06 07:45", "102 2024-05-06 07:50", "101 2024-05-06 12:10",
                                  "101 2024-05-06 16:05", "102 2024-05-07 07:40", "102 2024-05-07 16:30"};
        const int n = int(records.size());
        const QString journalPath = newJournalPath();
        QVERIFY2(m_fx.resetDatabase({101, 102}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(punches(records)), qPrintable(m_fx.error()));

        auto a = m_fx.window(journalPath);
        QTest::mouseClick(test::form(a).Command1, Qt::LeftButton);
        QVERIFY2(finished(test::form(a).lblMessage), qPrintable(test::form(a).lblMessage->text()));
        QCOMPARE(countsOf(test::form(a).lblMessage->text()).s + countsOf(test::form(a).lblMessage->text()).g, n);
        a.reset();
        const QStringList table = m_fx.allRows();

        auto b = m_fx.window(journalPath);
        QCOMPARE(test::form(b).lblMessage->text(), QString()); // the journal opened as it is
        ProgressLogWindow *log = test::openProgressLog(*b);
        QVERIFY(log);
        QTest::mouseClick(test::form(b).Command1, Qt::LeftButton);
        QVERIFY2(finished(test::form(b).lblMessage), qPrintable(test::form(b).lblMessage->text()));
        const Counts c = countsOf(test::form(b).lblMessage->text());
        QCOMPARE(c.read, n);
        QCOMPARE(c.d, n);
        QCOMPARE(test::logForm(log).List1->count(), n);
        for (const QString &line : lines(test::logForm(log).List1, n))
            QCOMPARE(resultOf(line), kSkipped);
        QCOMPARE(m_fx.allRows(), table);
        b.reset();

        const ProgramRun run = runProgram(pullArguments(QStringLiteral("all"), journalPath));
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("Proses Transfer SELESAI (%1 data diproses)").arg(n)),
                 qPrintable(run.output));
        const Counts h = countsOf(run.output);
        QCOMPARE(h.read, n);
        QCOMPARE(h.d, n);
        QCOMPARE(m_fx.allRows(), table);
        QCOMPARE(journalLines(journalPath),
                 expectedJournal(punches(records), [](const Punch &) { return true; }));
    }

    // The terminal cuts the connection in the middle of the read: the operator and the administrator
    // are told how many records were left behind, and those read before the cut are journaled.
    void connectionDroppedMidRead_data() { windowAndHeadless(); }

    void connectionDroppedMidRead()
    {
        QFETCH(bool, headless);
        // More than one transfer batch of the terminal, each punch at a minute of its own, none of them
        // in today's range: nothing is posted, everything read is journaled.
        QList<Punch> held;
        const QDateTime start(QDate(2024, 4, 1), QTime(6, 0));
        for (int i = 0; i < 1300; ++i)
            held << Punch{2000 + i % 50, start.addSecs(qint64(i) * 7 * 60), 1};
        QVERIFY2(m_fx.resetDatabase({}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(held), qPrintable(m_fx.error()));
        QVERIFY(m_fx.setFault(Fault::DropAfter, 1100));
        Clock::setFixed(QDateTime(QDate(2020, 1, 1), QTime(10, 0)));
        const QString journalPath = newJournalPath();

        QString report;
        if (headless) {
            const ProgramRun run = runProgram(pullArguments(QStringLiteral("today"), journalPath));
            QVERIFY2(run.exitCode == 5 || run.exitCode == 6, qPrintable(run.output));
            report = run.output;
        } else {
            auto w = m_fx.window(journalPath);
            QTest::mouseClick(test::form(w).Command4, Qt::LeftButton);
            report = test::form(w).lblMessage->text();
            QVERIFY2(report.startsWith(QLatin1String("Proses Transfer TERHENTI (")), qPrintable(report));
        }
        const Shortfall shortfall = shortfallOf(report);
        QVERIFY2(shortfall.read > 0, qPrintable(report));
        QVERIFY(shortfall.read < 1300);
        QCOMPARE(shortfall.held, 1300);
        QCOMPARE(shortfall.read + shortfall.left, 1300);
        QCOMPARE(countsOf(report).read, shortfall.read);
        QCOMPARE(journalLines(journalPath),
                 expectedJournal(held.mid(0, shortfall.read), [](const Punch &) { return false; }));
    }

    // A damaged journal file of the program's own is moved aside as it is, the operator is told, and the
    // pull posts anyway. A file named for the window is not the program's to move: when it is not a
    // journal it stays exactly as it is, the operator is told why, and the pull posts without a journal.
    void unreadableJournalFile_data()
    {
        QTest::addColumn<bool>("own");
        QTest::newRow("the program's own journal") << true;
        QTest::newRow("a file named for the window") << false;
    }

    void unreadableJournalFile()
    {
        QFETCH(bool, own);
        const QString journalPath = own ? journal::PunchJournal::defaultPath() : newJournalPath();
        const QFileInfo journalFile(journalPath);
        const QStringList journalFiles{journalFile.fileName() + u'*'};
        const auto removeJournalFiles = [&] {
            for (const QString &name : journalFile.dir().entryList(journalFiles, QDir::Files))
                QFile::remove(journalFile.dir().filePath(name));
        };
        const auto cleanUp = qScopeGuard(removeJournalFiles);
        removeJournalFiles(); // the program's own journal outlives a test run
        QVERIFY(QDir().mkpath(journalFile.absolutePath()));
        QByteArray garbage(8192, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(garbage.data()),
                                              garbage.size() / qsizetype(sizeof(quint32)));
        {
            QFile file(journalPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(garbage), garbage.size());
        }
        const QStringList records{"101 2024-05-06 07:45", "102 2024-05-06 07:50", "101 2024-05-06 16:05"};
        QVERIFY2(m_fx.resetDatabase({101, 102}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(punches(records)), qPrintable(m_fx.error()));

        auto w = m_fx.window(own ? test::PullFixture::kOwnJournal : journalPath);
        const QStringList setAside = journalFile.dir().entryList(
            {journalFile.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
        const auto bytesOf = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        };
        if (own) {
            QCOMPARE(setAside.size(), 1);
            const QString movedPath = journalFile.dir().filePath(setAside.first());
            QCOMPARE(bytesOf(movedPath), garbage);
            QVERIFY2(test::form(w).lblMessage->text().contains(movedPath), qPrintable(test::form(w).lblMessage->text()));
        } else {
            QVERIFY(setAside.isEmpty());
            QCOMPARE(bytesOf(journalPath), garbage);
            QCOMPARE(journalFile.dir().entryList(journalFiles, QDir::Files),
                     QStringList{journalFile.fileName()});
            QVERIFY2(test::form(w).lblMessage->text().contains(journalPath), qPrintable(test::form(w).lblMessage->text()));
            QVERIFY2(test::form(w).lblMessage->text().contains(QLatin1String("never moved or changed")),
                     qPrintable(test::form(w).lblMessage->text()));
        }

        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QVERIFY2(finished(test::form(w).lblMessage), qPrintable(test::form(w).lblMessage->text()));
        const Counts c = countsOf(test::form(w).lblMessage->text());
        QCOMPARE(c.s + c.g, int(records.size()));
        QCOMPARE(m_fx.postedRows(), (QStringList{"101 2024-05-06 07:45 16:05", "102 2024-05-06 07:50 NULL"}));
        w.reset();
        if (own) {
            // The new journal keeps this pull's punches.
            QCOMPARE(journalLines(journalPath),
                     expectedJournal(punches(records), [](const Punch &) { return true; }));
        } else {
            QCOMPARE(bytesOf(journalPath), garbage);
            QCOMPARE(journalFile.dir().entryList(journalFiles, QDir::Files),
                     QStringList{journalFile.fileName()});
        }
    }

    // A record outside the pull's range is journaled without being marked posted, so the wider pull
    // that keeps it later posts it; the export then lists every punch as posted.
    void recordsOutsideTheRangeArePostedLater()
    {
        const QList<Punch> held =
            punches({"101 2024-05-15 07:45", "102 2024-05-02 07:40", "103 2024-04-30 07:50",
                     "104 2023-05-15 07:35", "101 2024-05-15 16:10"});
        const QString journalPath = newJournalPath();
        QVERIFY2(m_fx.resetDatabase({101, 102, 103, 104}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(held), qPrintable(m_fx.error()));
        const QDate today(2024, 5, 15);
        Clock::setFixed(QDateTime(today, QTime(17, 0)));
        auto w = m_fx.window(journalPath);

        struct Step
        {
            QPushButton *button;
            std::function<bool(const Punch &)> kept;
        };
        const auto isToday = [today](const Punch &p) { return p.time.date() == today; };
        const auto isThisMonth = [today](const Punch &p) {
            return p.time.date().year() == today.year() && p.time.date().month() == today.month();
        };
        const QList<Step> steps{{test::form(w).Command4, isToday},
                                {test::form(w).Command5, isThisMonth},
                                {test::form(w).Command1, [](const Punch &) { return true; }}};
        std::function<bool(const Punch &)> postedBefore = [](const Punch &) { return false; };
        for (const Step &step : steps) {
            QTest::mouseClick(step.button, Qt::LeftButton);
            QVERIFY2(finished(test::form(w).lblMessage), qPrintable(test::form(w).lblMessage->text()));
            const Counts c = countsOf(test::form(w).lblMessage->text());
            int newlyKept = 0, keptBefore = 0;
            for (const Punch &p : held) {
                if (step.kept(p))
                    ++(postedBefore(p) ? keptBefore : newlyKept);
            }
            QCOMPARE(c.s + c.g, newlyKept);
            QCOMPARE(c.d, keptBefore);
            QCOMPARE(journalLines(journalPath), expectedJournal(held, step.kept));
            postedBefore = step.kept;
        }
        QStringList days;
        for (const QString &row : m_fx.postedRows())
            days << row.section(u' ', 0, 1);
        days.sort();
        QCOMPARE(days, (QStringList{"101 2024-05-15", "102 2024-05-02", "103 2024-04-30", "104 2023-05-15"}));
        w.reset();

        // The audit export of the program itself.
        const QString csv = m_dir.filePath(QStringLiteral("audit.csv"));
        const ProgramRun run =
            runProgram({QStringLiteral("--journal-export"), csv, QStringLiteral("--journal"), journalPath});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QCOMPARE(journalExportLines(csv), expectedJournal(held, [](const Punch &) { return true; }));
    }

    // "Lihat Data" posts what it reads through the same journal as the pull: whichever comes second
    // finds the punches posted already.
    void viewingDataSharesTheJournal()
    {
        const QStringList records{"101 2024-05-06 07:45", "102 2024-05-06 07:50", "101 2024-05-06 16:05"};
        const int n = int(records.size());
        const QString journalPath = newJournalPath();
        QVERIFY2(m_fx.resetDatabase({101, 102}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(punches(records)), qPrintable(m_fx.error()));
        auto w = m_fx.window(journalPath);
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QVERIFY(w->terminalConnected());
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);

        QTest::mouseClick(test::logForm(log).Command1, Qt::LeftButton);
        QCOMPARE(test::logForm(log).List1->count(), n);
        for (const QString &line : lines(test::logForm(log).List1, n))
            QVERIFY2(resultOf(line) != kSkipped && !resultOf(line).startsWith(QLatin1String("Gagal")),
                     qPrintable(line));
        // The pull adds today's absence rows as well; the day of the punches must stay as it is.
        const QString dayRows = QStringLiteral(
            "SELECT id_contact, masuk, keluar, terlambat, pulang_awal, lembur, status, lokasi, "
            "lokasi_keluar, "
            "ceklog2, ceklog3 FROM tbRwKehadiran WHERE tgl = '2024-05-06' ORDER BY id_contact");
        const QStringList table = m_fx.select(dayRows);
        QCOMPARE(table.size(), 2);
        QCOMPARE(journalLines(journalPath),
                 expectedJournal(punches(records), [](const Punch &) { return true; }));

        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QVERIFY2(finished(test::form(w).lblMessage), qPrintable(test::form(w).lblMessage->text()));
        QCOMPARE(countsOf(test::form(w).lblMessage->text()).d, n);
        QTest::mouseClick(test::logForm(log).Command1, Qt::LeftButton);
        QCOMPARE(test::logForm(log).List1->count(), n);
        for (const QString &line : lines(test::logForm(log).List1, n))
            QCOMPARE(resultOf(line), kSkipped);
        QCOMPARE(m_fx.select(dayRows), table);
    }

    // A work-unit list that would smuggle SQL is refused before the terminal is read: the operator or the
    // administrator's script is told why, nothing is read into the journal and no statement is sent.
    void refusedWorkUnitList_data() { windowAndHeadless(); }

    void refusedWorkUnitList()
    {
        QFETCH(bool, headless);
        const QString refused = QStringLiteral("1021) OR 1=1 -- ");
        QVERIFY2(m_fx.resetDatabase({101}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(punches({"101 2024-05-06 07:45", "101 2024-05-06 16:05"})),
                 qPrintable(m_fx.error()));
        const QString journalPath = newJournalPath();
        // What asking for the counters costs by itself.
        const QMap<QString, qint64> first = m_fx.statementCounters();
        QMap<QString, qint64> before = m_fx.statementCounters();
        QMap<QString, qint64> ownCost = difference(before, first);
        QString told;
        if (headless) {
            QStringList arguments = pullArguments(QStringLiteral("all"), journalPath);
            arguments[arguments.indexOf(QStringLiteral("--skpd")) + 1] = refused;
            const ProgramRun run = runProgram(arguments);
            QVERIFY2(run.exitCode == 1, qPrintable(run.output));
            told = run.output;
        } else {
            auto w = m_fx.window(journalPath);
            // The window checks its database connection around a pull; a pull whose terminal cannot be
            // reached sends nothing of its own, so that is what the check costs (once the connection is
            // open: the first click opens it).
            const QString terminalPort = test::form(w).txtPortNo->text();
            test::typeInto(test::form(w).txtPortNo, QStringLiteral("1"));
            for (int click = 0; click < 2; ++click) {
                before = m_fx.statementCounters();
                QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
                QCOMPARE(test::form(w).lblFinger->text(), QStringLiteral("Koneksi FingerPrint : Gagal"));
                ownCost = difference(m_fx.statementCounters(), before);
            }
            // Less its row in the pull log (one insert, one prune), which a pull that never began does
            // not write.
            ownCost[QStringLiteral("Com_insert")] -= 1;
            ownCost[QStringLiteral("Com_delete")] -= 1;
            test::typeInto(test::form(w).txtPortNo, terminalPort);
            before = m_fx.statementCounters();

            test::typeInto(test::form(w).txtSkpd, refused);
            test::form(w).lblFinger->setText(QStringLiteral("-"));
            QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
            told = test::form(w).lblMessage->text();
            QCOMPARE(test::form(w).lblFinger->text(), QStringLiteral("-")); // the terminal was not even connected
            QVERIFY(test::form(w).Timer1->isActive());
        }
        QVERIFY2(told.contains(QStringLiteral("Daftar ID Satuan Kerja ditolak: ")), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("1=1")), qPrintable(told)); // the reason names the list
        QCOMPARE(journalLines(journalPath), QStringList());
        QCOMPARE(difference(m_fx.statementCounters(), before), ownCost);
        QCOMPARE(m_fx.terminalStatus(6), 2);
    }

    // After the attendance table is restored from a backup that lacks the last days, the journal still
    // has their punches as posted, so an ordinary pull brings nothing back. Posting again from the first
    // day the backup lacks restores the table as it was.
    void repostAfterRestore_data() { windowAndHeadless(); }

    void repostAfterRestore()
    {
        QFETCH(bool, headless);
        const QStringList records{"101 2024-05-06 07:45", "102 2024-05-06 07:50", "101 2024-05-06 16:05",
                                  "101 2024-05-07 07:40", "102 2024-05-07 12:10", "102 2024-05-07 07:55",
                                  "101 2024-05-07 16:40", "101 2024-05-07 17:10", "102 2024-05-08 07:35",
                                  "102 2024-05-08 16:20"};
        const QString journalPath = newJournalPath();
        QVERIFY2(m_fx.resetDatabase({101, 102}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(punches(records)), qPrintable(m_fx.error()));
        const ProgramRun first = runProgram(pullArguments(QStringLiteral("all"), journalPath));
        QVERIFY2(first.exitCode == 0, qPrintable(first.output));
        const QStringList table = m_fx.allRows();

        // The backup was taken at the end of 6 May.
        const QString restore = QStringLiteral("DELETE FROM tbRwKehadiran WHERE tgl >= '2024-05-07'");
        QVERIFY(m_fx.database().execute(restore));
        const ProgramRun ordinary = runProgram(pullArguments(QStringLiteral("all"), journalPath));
        QVERIFY2(ordinary.exitCode == 0, qPrintable(ordinary.output));
        QCOMPARE(countsOf(ordinary.output).d, int(records.size()));
        QVERIFY(m_fx.allRows() != table);
        QVERIFY(m_fx.database().execute(restore));

        if (headless) {
            QStringList arguments = pullArguments(QStringLiteral("all"), journalPath);
            arguments.replace(0, QStringLiteral("--repost-since"));
            arguments.replace(1, QStringLiteral("2024-05-07"));
            const ProgramRun repost = runProgram(arguments);
            QVERIFY2(repost.exitCode == 0, qPrintable(repost.output));
            const Counts c = countsOf(repost.output);
            QCOMPARE(c.s + c.g, 7); // the punches of 7 and 8 May, and only those
            QCOMPARE(c.d, 0);
        } else {
            auto w = m_fx.window(journalPath);
            ProgressLogWindow *log = test::openProgressLog(*w);
            QVERIFY(log);
            test::logForm(log).dtpRepost->setDate(QDate(2024, 5, 7));
            seams::Dialogs::takeShown();
            seams::Dialogs::queueAnswer(QMessageBox::Yes);
            QTest::mouseClick(test::logForm(log).cmdRepost, Qt::LeftButton);
            const QList<seams::Dialogs::Shown> asked = seams::Dialogs::takeShown();
            QCOMPARE(asked.size(), 1);
            QVERIFY2(asked.first().text.contains(QStringLiteral("07-05-2024")),
                     qPrintable(asked.first().text));
            QCOMPARE(asked.first().defaultButton, QMessageBox::No);
            QVERIFY2(finished(test::form(w).lblMessage), qPrintable(test::form(w).lblMessage->text()));
            QCOMPARE(test::logForm(log).List1->count(), 7);
        }
        QCOMPARE(m_fx.allRows(), table);
        QCOMPARE(journalLines(journalPath),
                 expectedJournal(punches(records), [](const Punch &) { return true; }));
    }

    // The terminal refuses its serial number at the pull's first ask, or at every ask: the journal still
    // knows it by the serial, asked again or remembered for its route, so the punches an earlier pull
    // posted stay posted and nothing is sent for them again. Asked again, it needs nothing remembered:
    // the journal of a program that remembered no serials has none.
    void refusedSerialKeepsTheTerminal_data()
    {
        QTest::addColumn<bool>("headless");
        QTest::addColumn<bool>("everyTime");
        QTest::newRow("refused once, main window") << false << false;
        QTest::newRow("refused once, headless") << true << false;
        QTest::newRow("refused every time, headless") << true << true;
    }

    void refusedSerialKeepsTheTerminal()
    {
        QFETCH(bool, headless);
        QFETCH(bool, everyTime);
        const QStringList records{"101 2024-05-06 07:45", "102 2024-05-06 07:50", "101 2024-05-06 16:05"};
        const int n = int(records.size());
        const QString journalPath = newJournalPath();
        QVERIFY2(m_fx.resetDatabase({101, 102}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(punches(records)), qPrintable(m_fx.error()));
        const QString serial = terminalSerial();
        const ProgramRun first = runProgram(pullArguments(QStringLiteral("all"), journalPath));
        QVERIFY2(first.exitCode == 0, qPrintable(first.output));
        QCOMPARE(countsOf(first.output).s + countsOf(first.output).g, n);
        const QStringList table = m_fx.allRows();
        if (!everyTime) {
            const QString name = QStringLiteral("forget-identities");
            bool forgotten = false;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(journalPath);
                QSqlQuery q(db);
                forgotten = db.open() &&
                            q.exec(QStringLiteral("DELETE FROM meta WHERE name LIKE 'identity@%'")) &&
                            q.numRowsAffected() == 1;
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
            QVERIFY(forgotten);
        }

        QVERIFY(everyTime ? m_fx.setFault(Fault::RefuseOp, qint32(Op::GetSerialNumber), terminal::NonCarryOut)
                          : m_fx.setFault(Fault::RefuseOpTimes, qint32(Op::GetSerialNumber), 1));
        QString report;
        if (headless) {
            const ProgramRun again = runProgram(pullArguments(QStringLiteral("all"), journalPath));
            QVERIFY2(again.exitCode == 0, qPrintable(again.output));
            report = again.output;
        } else {
            auto w = m_fx.window(journalPath);
            ProgressLogWindow *log = test::openProgressLog(*w);
            QVERIFY(log);
            QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
            report = test::form(w).lblMessage->text();
            QVERIFY2(finished(test::form(w).lblMessage), qPrintable(report));
            for (const QString &line : lines(test::logForm(log).List1, n))
                QCOMPARE(resultOf(line), kSkipped);
        }
        const Counts c = countsOf(report);
        QCOMPARE(c.read, n);
        QCOMPARE(c.s, 0);
        QCOMPARE(c.g, 0);
        QCOMPARE(c.d, n);
        QVERIFY2(!report.contains(QLatin1String("nomor seri")), qPrintable(report));
        QCOMPARE(m_fx.allRows(), table);
        QCOMPARE(journalLines(journalPath, true), QStringList{serial});
        QCOMPARE(journalLines(journalPath),
                 expectedJournal(punches(records), [](const Punch &) { return true; }));
    }

    // A terminal that never tells its serial number, at a route no pull has read one at: its punches are
    // journaled under device id, address and port, and the operator is told so; the pull itself completes.
    void noSerialAndNothingRemembered_data() { windowAndHeadless(); }

    void noSerialAndNothingRemembered()
    {
        QFETCH(bool, headless);
        const QStringList records{"101 2024-05-06 07:45", "101 2024-05-06 16:05"};
        const QString journalPath = newJournalPath();
        QVERIFY2(m_fx.resetDatabase({101}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(punches(records)), qPrintable(m_fx.error()));
        QVERIFY(m_fx.setFault(Fault::RefuseOp, qint32(Op::GetSerialNumber), terminal::NonCarryOut));
        const QString route =
            journal::terminalIdentity(QString(), QStringLiteral("1"), QStringLiteral("127.0.0.1"),
                                      m_fx.terminal().tcpPort());

        QString report;
        if (headless) {
            const ProgramRun run = runProgram(pullArguments(QStringLiteral("all"), journalPath));
            QVERIFY2(run.exitCode == 0, qPrintable(run.output));
            report = run.output;
        } else {
            auto w = m_fx.window(journalPath);
            QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
            report = test::form(w).lblMessage->text();
            QVERIFY2(finished(test::form(w).lblMessage), qPrintable(report));
        }
        QCOMPARE(countsOf(report).s + countsOf(report).g, int(records.size()));
        QVERIFY2(report.contains(QStringLiteral("PERINGATAN: mesin tidak memberi nomor serinya (%1)")
                                     .arg(terminal::TermCtl::ErrorText(terminal::NonCarryOut))),
                 qPrintable(report));
        QVERIFY2(report.contains(route), qPrintable(report));
        QCOMPARE(journalLines(journalPath, true), QStringList{route});
    }

    // A terminal whose read never ends: the pull stops it a margin past the count the terminal told,
    // says why, journals everything it read, releases the terminal, and the headless pull exits as for
    // a broken read. The records kept never pass that bound, so neither does the memory they take.
    void endlessRead_data() { windowAndHeadless(); }

    void endlessRead()
    {
        QFETCH(bool, headless);
        const QList<Punch> held =
            punches({"101 2024-04-01 06:00", "102 2024-04-01 06:07", "101 2024-04-01 06:14"});
        const int madeUpEnrolment = 2000;
        // The count of 3, its margin, and the one record past the bound that shows the terminal ran on.
        const int read = int(TerminalReader::recordBound(3)) + 1;
        QList<Punch> expected = held;
        for (int i = 1; expected.size() < read; ++i)
            expected << Punch{madeUpEnrolment, held.last().time.addSecs(i), 1};
        QVERIFY2(m_fx.resetDatabase({101, 102}), qPrintable(m_fx.error()));
        QVERIFY2(m_fx.startTerminal(held), qPrintable(m_fx.error()));
        QVERIFY(m_fx.setFault(Fault::EndlessRead, madeUpEnrolment));
        Clock::setFixed(QDateTime(QDate(2020, 1, 1), QTime(10, 0)));
        const QString journalPath = newJournalPath();

        QString report;
        if (headless) {
            testsupport::RequestRecorder recorder;
            QVERIFY(recorder.start(m_fx.terminal().tcpPort()));
            QStringList arguments = pullArguments(QStringLiteral("today"), journalPath);
            arguments[arguments.indexOf(QStringLiteral("--port")) + 1] = QString::number(recorder.port());
            const ProgramRun run = runProgram(arguments);
            QVERIFY2(run.exitCode == 5,
                     qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.output)));
            report = run.output;
            // The terminal was released after the read: an EnableDevice with flag 1 after the last fetch.
            const QList<testsupport::RequestRecorder::Request> sent = recorder.takeRequests();
            qsizetype lastFetch = -1;
            for (qsizetype i = 0; i < sent.size(); ++i) {
                if (sent.at(i).op == quint16(Op::FetchLog))
                    lastFetch = i;
            }
            QVERIFY(lastFetch >= 0);
            bool released = false;
            for (qsizetype i = lastFetch + 1; i < sent.size(); ++i) {
                terminal::protocol::PayloadReader values(sent.at(i).payload);
                if (sent.at(i).op == quint16(Op::EnableDevice) && values.i32() == 1 && values.i32() == 1)
                    released = true;
            }
            QVERIFY(released);
        } else {
            auto w = m_fx.window(journalPath);
            QTest::mouseClick(test::form(w).Command4, Qt::LeftButton);
            report = test::form(w).lblMessage->text();
            QVERIFY(w->terminalConnected());
            // Released: another client can lock it while the window stays connected.
            terminal::TermCtl other;
            QVERIFY(other.ConnectByIP(1, QStringLiteral("127.0.0.1"), m_fx.terminal().tcpPort(), 0));
            QVERIFY(other.EnableDevice(1, 0));
            QVERIFY(other.EnableDevice(1, 1));
        }
        QVERIFY2(report.contains(QStringLiteral("Proses Transfer TERHENTI (%1 data diproses): mesin terus "
                                                "mengirim data, lebih banyak daripada yang disimpannya "
                                                "(mesin menyimpan 3 data)")
                                     .arg(read)),
                 qPrintable(report));
        QCOMPARE(countsOf(report).read, read);
        QCOMPARE(shortfallOf(report).read, -1); // more read than held is no shortfall
        QCOMPARE(m_fx.terminalStatus(6), 3);
        QCOMPARE(journalLines(journalPath), expectedJournal(expected, [](const Punch &) { return false; }));
    }

    void cleanupTestCase() { Clock::setFixed(QDateTime()); }
};

QTEST_MAIN(TestJournalPull)
#include "tst_journal_pull.moc"
