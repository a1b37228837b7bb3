// frmLog against the emulator, built from a context alone (no main window, no database), with a punch
// journal of its own. A request recorder between the control and the emulator shows what was sent.

#include "tests/support/connectedterminal.h"
#include "frame/toolcontext.h"
#include "journal/punchjournal.h"
#include "journal/terminalidentity.h"
#include "logs/loggridmodel.h"
#include "logs/logwindow.h"
#include "tests/support/rawterminal.h"
#include "tests/support/windowprobe.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

using namespace kelvara;
using kelvara::logs::LogWindow;
using namespace kelvara::testsupport;
using kelvara::terminal::protocol::Fault;
using kelvara::terminal::protocol::LogSelection;
using kelvara::terminal::protocol::Op;
using kelvara::terminal::protocol::PayloadWriter;

namespace {

// Drives LogWindow against an emulated terminal behind a ConnectedTerminal, whose request recorder
// lists the ops sent since the last sent() call. Before each test, init opens a fresh punch
// journal in a temporary folder. start() launches the emulator, optionally with --generate N
// records, and builds the context on it with that journal and scripted message box answers;
// store() puts exact records in. Each test builds windows on the context, clicks buttons, then
// reads the status label, the three grids, the recorded ops, the questions asked and the journal's
// unposted count. attendanceHeld checks the terminal's own count, outside the window.
QString text(QWidget &window, const QString &label)
{
    return child<QLabel>(window, label)->text();
}

// The three grids in order; i must be 0, 1 or 2.
QTableView *grid(QWidget &window, int i)
{
    static const char *const names[] = {"gridSLogData", "gridSLogData1", "gridSLogData2"};
    return child<QTableView>(window, QString::fromLatin1(names[i]));
}

// Reads through the view's model, so it sees what the grid shows, including the running number in
// column 0.
QString cell(QWidget &window, int g, int row, int column)
{
    return grid(window, g)->model()->index(row, column).data().toString();
}

QStringList rowOf(QWidget &window, int g, int row)
{
    QStringList cells;
    // 9 is the column count of both record kinds.
    for (int c = 0; c < 9; ++c)
        cells << cell(window, g, row, c);
    return cells;
}

QStringList headersOf(QWidget &window, int g)
{
    QStringList headers;
    for (int c = 0; c < 9; ++c)
        headers << grid(window, g)->model()->headerData(c, Qt::Horizontal).toString();
    return headers;
}

// Encodes a plain 24 by 24 image as JPEG in memory, giving real photo bytes without any file.
QByteArray smallJpeg()
{
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

} // namespace

class TestLogsWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::ConnectedTerminal> m_terminal;
    // Holds the journal's file; reset after the journal so the file is closed before its folder
    // goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<journal::PunchJournal> m_journal;
    // Built on the terminal's access, with the journal set on it; every LogWindow here is made
    // from it.
    std::unique_ptr<frame::ToolContext> m_context;
    // Queues answers for the questions windows ask, used in order, and records each question
    // asked, read back with takeAsked().
    MessageBoxes m_boxes;

    // Takes the ops recorded since the last call, so a bare sent() discards what earlier steps
    // sent before the step under test.
    OpList sent() { return m_terminal->requests().takeOps(); }
    terminal::TermCtl &control() { return m_terminal->access().control(); }

    // A new emulator each time; arguments such as --generate N go to it. The message boxes are
    // reset and installed on the new context, so no answer queued in an earlier test carries over.
    bool start(const QStringList &arguments = {})
    {
        m_terminal = std::make_unique<testsupport::ConnectedTerminal>();
        if (!m_terminal->start(arguments)) {
            qWarning("%s", qPrintable(m_terminal->error()));
            return false;
        }
        m_context = std::make_unique<frame::ToolContext>(m_terminal->access());
        // The journal comes from init, which runs before each test.
        m_context->journal = m_journal.get();
        m_boxes = MessageBoxes();
        m_boxes.install(*m_context);
        return true;
    }

    // Stores records as given (ControlRecords): 10 values an attendance record, 13 a management record.
    bool store(LogSelection which, const QList<qint32> &values)
    {
        // Goes over a raw connection to the emulator's port, not through the control, so it leaves
        // no ops for sent() to find; status 0 means the records were taken.
        const auto status =
            testsupport::rawRequest(m_terminal->emulator().tcpPort(), 1, 0, Op::ControlRecords,
                                    PayloadWriter().i32(qint32(which)).array(values).data());
        return status && *status == 0;
    }

    // Counts attendance records on the terminal itself, locking it with EnableDevice(1, 0) around
    // the status query and unlocking with -1. Its ops are discarded, and the count starts at -1 so
    // a failed query cannot pass as a count.
    qint32 attendanceHeld()
    {
        qint32 count = -1;
        control().EnableDevice(1, 0);
        control().GetDeviceStatus(1, 6, count);
        control().EnableDevice(1, -1);
        sent();
        return count;
    }

    QString identity() { return journal::terminalIdentity(QStringLiteral("KVEMU0000000001"), {}, {}, 0); }

    // Clicks the middle of the row's column 2 cell, selecting the row as a user would.
    static void clickRow(QTableView *view, int row)
    {
        const QRect rect = view->visualRect(view->model()->index(row, 2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

private Q_SLOTS:
    // Points QStandardPaths at test locations, so nothing the window saves lands in the user's own
    // folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // A fresh journal for each test: punches left by an earlier one would change the unposted
        // counts.
        m_dir = std::make_unique<QTemporaryDir>();
        m_journal =
            std::make_unique<journal::PunchJournal>(m_dir->filePath(QStringLiteral("journal.sqlite")));
        QCOMPARE(m_journal->open().state, journal::JournalState::Open);
    }

    void cleanup()
    {
        // The context is built on the terminal's access, so it goes before the terminal; the
        // journal goes before the folder holding its file.
        m_context.reset();
        m_terminal.reset();
        m_journal.reset();
        m_dir.reset();
    }

    void controlsAndCaptions()
    {
        QVERIFY(start());
        LogWindow w(*m_context);
        w.show();
        QCOMPARE(w.objectName(), QStringLiteral("frmLog"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Manage Log Data"));
        // Each entry is an object name, =, and the expected text, read through the text property
        // that labels, buttons and check boxes share.
        const QStringList controls{"cmdGlogData=Read GLogData",
                                   "cmdAllGLogData=Read All GLogData",
                                   "cmdSLogData=Read SLogData",
                                   "cmdAllSLogData=Read All SLogData",
                                   "cmdEmptyGLog=Empty GLogData",
                                   "cmdEmptySLog=Empty SLogData",
                                   "cmdExit=Exit",
                                   "chkReadMark=ReadMark",
                                   "chkAndDelete=and Delete",
                                   "chkShowGLogPhoto=Show Glog Photo",
                                   "chkUseSearchRange=Use Search Range",
                                   "lblStartTime=Start:",
                                   "lblEndTime=End:",
                                   "cmdGLogSearchRange=Set Range",
                                   "lblEnrollData=Log Data :",
                                   "LabelTotal=Total :",
                                   "lblMessage=Message"};
        for (const QString &entry : controls) {
            // section splits at the first = only, so a caption may itself hold one.
            const QString name = entry.section(u'=', 0, 0);
            const QString caption = entry.section(u'=', 1);
            QWidget *c = child(w, name);
            QVERIFY2(c, qPrintable(name));
            QCOMPARE(c->property("text").toString(), caption);
        }
        for (const char *name : {"Frame1", "dtGLogSearchStartTime", "dtGLogSearchEndTime", "imgGlogPhoto",
                                 "gridSLogData", "gridSLogData1", "gridSLogData2"})
            QVERIFY2(child(w, QString::fromLatin1(name)), name);
        // Loaded: ReadMark checked and set on the terminal control, one grid on show.
        QVERIFY(child<QCheckBox>(w, QStringLiteral("chkReadMark"))->isChecked());
        // ReadMark is a property of the control, set from the check box when the window loads.
        QCOMPARE(control().ReadMark(), 1);
        QTest::mouseClick(child<QCheckBox>(w, QStringLiteral("chkReadMark")), Qt::LeftButton);
        QCOMPARE(control().ReadMark(), 0);
        QCOMPARE(sent(), OpList()); // a property of the control: nothing goes to the terminal
        // Only the first grid shows until a read needs more.
        QVERIFY(grid(w, 0)->isVisible() && !grid(w, 1)->isVisible() && !grid(w, 2)->isVisible());
        saveScreenshot(w, QStringLiteral("frmLog"));
    }

    // Each read of an empty log, with the ops it sends, its message and the grid headers. Every
    // read but the full attendance read is lock, prepare, one fetch, unlock.
    void emptyLog_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<OpList>("requests");
        QTest::addColumn<QString>("completion");
        QTest::addColumn<QStringList>("headers");
        const QStringList glog{"", "PhotoNo", "EnrollNo", "EMachineNo", "VeriMode", "DateTime"};
        QTest::newRow("Read GLogData")
            << "cmdGlogData" << ops({Op::EnableDevice, Op::PrepareLog, Op::FetchLog, Op::EnableDevice})
            << "ReadGeneralLogData OK" << (glog + QStringList{"DaiGong", "", ""});
        // The full read asks the serial number first: the journal keeps the terminal's punches under it.
        QTest::newRow("Read All GLogData")
            << "cmdAllGLogData"
            << ops({Op::EnableDevice, Op::GetSerialNumber, Op::PrepareLog, Op::FetchLog, Op::EnableDevice})
            << "ReadAllGLogData OK" << (glog + QStringList{"Daigong", "", ""});
        // Both management reads share one header set, unlike attendance, whose column 6 differs.
        const QStringList slog{"",     "TMNo",         "SEnlNo", "SMNo",    "GEnlNo",
                               "GMNo", "Manipulation", "FpNo",   "DateTime"};
        QTest::newRow("Read SLogData")
            << "cmdSLogData" << ops({Op::EnableDevice, Op::PrepareLog, Op::FetchLog, Op::EnableDevice})
            << "ReadSuperLogData OK" << slog;
        QTest::newRow("Read All SLogData")
            << "cmdAllSLogData" << ops({Op::EnableDevice, Op::PrepareLog, Op::FetchLog, Op::EnableDevice})
            << "ReadAllSLogData OK" << slog;
    }

    void emptyLog()
    {
        QFETCH(QString, button);
        QFETCH(OpList, requests);
        QFETCH(QString, completion);
        QFETCH(QStringList, headers);
        QVERIFY(start());
        LogWindow w(*m_context);
        w.show();
        click(w, button);
        // A prepared read of nothing ends at the first fetch, which finds the log's end.
        QCOMPARE(sent(), requests);
        QCOMPARE(message(w), completion);
        // The total is left with nothing after the colon.
        QCOMPARE(text(w, QStringLiteral("LabelTotal")), QStringLiteral("Total : "));
        // One row of nine empty cells stays under the headers.
        QCOMPARE(grid(w, 0)->model()->rowCount(), 1);
        QCOMPARE(rowOf(w, 0, 0), QStringList(9, QString()));
        QCOMPARE(headersOf(w, 0), headers);
    }

    // Five records with chosen packed modes go in through store; a full read shows their texts and
    // files all of them in the journal.
    void verifyModes()
    {
        QVERIFY(start());
        const QList<qint32> records{
            -1, 1001, 1, 852225,      2024, 3,  5,  8,  7,  9, // the example
            -1, 1002, 1, 8 + 0x20000, 2024, 3,  5,  9,  0,  0, // kind 8, anti-passback 2
            -1, 1003, 1, -852225,     2024, 3,  5,  10, 0,  0, // negative
            -1, 1004, 1, 22 + 0x300,  2024, 12, 31, 23, 59, 0, // an alarm kind: no in/out suffix
            -1, 1005, 1, 153 + 0x400, 999,  1,  2,  3,  4,  0, // Password_GoIn, a year as delivered
        };
        QVERIFY(store(LogSelection::AllGeneral, records));
        LogWindow w(*m_context);
        w.show();
        click(w, QStringLiteral("cmdAllGLogData"));
        QCOMPARE(message(w), QStringLiteral("ReadAllGLogData OK"));
        QCOMPARE(text(w, QStringLiteral("LabelTotal")), QStringLiteral("Total : 5"));
        // Running numbers start at 1, photo -1 is No Photo, and the work code 3 of 852225 fills
        // column 6.
        QCOMPARE(rowOf(w, 0, 0), (QStringList{"1", "No Photo", "1001", "1", "FP_DutyOff(AP_In)",
                                              "2024/03/05 08:07", "3", "", ""}));
        QCOMPARE(cell(w, 0, 1, 4), QStringLiteral("--(AP_Out)"));
        QCOMPARE(cell(w, 0, 1, 6), QString());
        // -852225 splits into negative parts, so its text is -- and its work code -3.
        QCOMPARE(cell(w, 0, 2, 4), QStringLiteral("--"));
        QCOMPARE(cell(w, 0, 2, 6), QStringLiteral("-3"));
        // 22 + 0x300 is kind 22 with in/out 3, which an alarm kind leaves out.
        QCOMPARE(cell(w, 0, 3, 4), QStringLiteral("Duress alarm"));
        // 153 + 0x400 is in/out 4, read as GoIn.
        QCOMPARE(rowOf(w, 0, 4),
                 (QStringList{"5", "No Photo", "1005", "1", "Password_GoIn", "999/01/02 03:04", "", "", ""}));
        // The full read is the pull's data: every record went into the journal, none of it posted yet.
        QCOMPARE(m_journal->unpostedCount(identity()).count, qint64(5));
    }

    // Only whether a height is above 0 is checked; the share each grid gets is worked out from the
    // area below.
    void gridOverflow_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QList<int>>("gridRows");    // records in each grid
        QTest::addColumn<QList<int>>("gridHeights"); // 0: hidden
        QTest::addColumn<QString>("completion");
        QTest::newRow("30000: the second grid shows, empty")
            << 30000 << "cmdAllGLogData" << 30000 << QList<int>{30000, 0, 0} << QList<int>{160, 160, 0}
            << "ReadAllGLogData OK";
        QTest::newRow("30001") << 30001 << "cmdGlogData" << 30001 << QList<int>{30000, 1, 0}
                               << QList<int>{160, 160, 0} << "ReadGeneralLogData OK";
        // 60005 are held, but a new-records read stops at 60000, filling two grids.
        QTest::newRow("the new records: at most 60000")
            << 60005 << "cmdGlogData" << 60000 << QList<int>{30000, 30000, 0} << QList<int>{160, 160, 0}
            << "ReadGeneralLogData OK";
        // A full read puts the 5 records after 60000 into the third grid.
        QTest::newRow("all records: the third grid")
            << 60005 << "cmdAllGLogData" << 60005 << QList<int>{30000, 30000, 5} << QList<int>{106, 106, 106}
            << "ReadAllGLogData OK";
    }

    void gridOverflow()
    {
        QFETCH(int, held);
        QFETCH(QString, button);
        QFETCH(int, shown);
        QFETCH(QList<int>, gridRows);
        QFETCH(QList<int>, gridHeights);
        QFETCH(QString, completion);
        // --generate makes the emulator hold that many attendance records.
        QVERIFY(start({QStringLiteral("--generate"), QString::number(held)}));
        LogWindow w(*m_context);
        w.show();
        click(w, button);
        QCOMPARE(message(w), completion);
        QCOMPARE(text(w, QStringLiteral("LabelTotal")), QStringLiteral("Total : %1").arg(shown));
        for (int g = 0; g < 3; ++g) {
            QCOMPARE(w.gridModel(g)->recordCount(), qint64(gridRows[g]));
            QCOMPARE(grid(w, g)->isVisible(), gridHeights[g] > 0);
            // The grids on show share the display area equally, filling it.
            const int visible =
                int(std::count_if(gridHeights.begin(), gridHeights.end(), [](int h) { return h > 0; }));
            // Within a pixel, for the remainder when the area's height does not divide evenly.
            if (gridHeights[g] > 0)
                QVERIFY(qAbs(grid(w, g)->height() - grid(w, g)->parentWidget()->height() / visible) <= 1);
        }
        // The running number goes on across the grids.
        QCOMPARE(cell(w, 0, 29999, 0), QStringLiteral("30000"));
        // A grid holding nothing keeps only its empty row, whose number cell is blank.
        if (gridRows[1] > 0)
            QCOMPARE(cell(w, 1, 0, 0), QStringLiteral("30001"));
        // The last row of the third grid carries the total, 60005.
        if (gridRows[2] > 0)
            QCOMPARE(cell(w, 2, gridRows[2] - 1, 0), QString::number(shown));
        // Whatever the read did in between, it must leave every grid repainting and no wait
        // cursor.
        QVERIFY(grid(w, 0)->updatesEnabled() && grid(w, 1)->updatesEnabled() && grid(w, 2)->updatesEnabled());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // The button, whether every punch is already posted, the answer queued for the question, and
    // whether the log ends up empty.
    void readAndDelete_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("posted"); // the journal has every punch as posted
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("nothing posted, Yes") << "cmdGlogData" << false << QMessageBox::Yes << true;
        QTest::newRow("nothing posted, No: the log stays")
            << "cmdAllGLogData" << false << QMessageBox::No << false;
        // With all punches posted no question is asked, so the queued No is never used and the log
        // is emptied.
        QTest::newRow("all posted: no question") << "cmdAllGLogData" << true << QMessageBox::No << true;
    }

    void readAndDelete()
    {
        QFETCH(QString, button);
        QFETCH(bool, posted);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, emptied);
        QVERIFY(start({QStringLiteral("--generate"), QStringLiteral("250")}));
        if (posted) {
            // As a pull would leave it: read and posted.
            LogWindow reader(*m_context);
            // A full read in a window never shown files the 250 punches, and its grid gives each
            // punch's fields back.
            click(reader, QStringLiteral("cmdAllGLogData"));
            QList<journal::PunchResult> results;
            for (int i = 0; i < 250; ++i) {
                const logs::AttendanceRecord *r = reader.gridModel(0)->attendanceAt(i);
                // Each result names a punch by enrolment, verify mode and time, with a result text
                // that leaves it posted, as the zero unposted count below shows.
                results.append({{QString::number(r->enrolment), QString::number(r->verifyMode), r->year,
                                 r->month, r->day, r->hour, r->minute, r->second},
                                QStringLiteral("Sukses")});
            }
            // An empty string means every result was recorded.
            QCOMPARE(m_journal->recordResults(identity(), results), QString());
        }
        m_boxes.answer(answer);
        LogWindow w(*m_context);
        w.show();
        // and Delete starts unchecked; a click checks it.
        QTest::mouseClick(child<QCheckBox>(w, QStringLiteral("chkAndDelete")), Qt::LeftButton);
        // Drops whatever loading the window sent.
        sent();
        click(w, button);
        const QStringList asked = m_boxes.takeAsked();
        if (posted) {
            QCOMPARE(asked, QStringList());
        } else {
            QCOMPARE(asked.size(), 1);
            // The question gives the count of records not yet in the database.
            QVERIFY2(asked.first().startsWith(QStringLiteral(
                         "250 attendance records on the terminal are NOT yet in the database")),
                     qPrintable(asked.first()));
        }
        // Every punch is in the journal before anything is emptied, and the prepared records are shown.
        QCOMPARE(m_journal->unpostedCount(identity()).count, posted ? qint64(0) : qint64(250));
        QCOMPARE(w.gridModel(0)->recordCount(), qint64(250));
        QCOMPARE(text(w, QStringLiteral("LabelTotal")), QStringLiteral("Total : 250"));
        const OpList requests = sent();
        // Emptying sends one EmptyGeneralLog op, or none when the answer kept the log.
        QCOMPARE(requests.count(quint16(Op::EmptyGeneralLog)), emptied ? 1 : 0);
        // Checked on the terminal, not through the window.
        QCOMPARE(attendanceHeld(), emptied ? 0 : 250);
    }

    // The first answer confirms emptying. Only after a Yes are the punches read into the journal
    // and a second question asked about those not yet posted.
    void emptyAttendanceLog_data()
    {
        QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("emptied");
        QTest::addColumn<QString>("shown");
        // With No at once nothing is read or sent, the journal stays empty and the status label
        // keeps its text from loading.
        QTest::newRow("first No: nothing sent") << QList{QMessageBox::No} << 1 << false << "Message";
        QTest::newRow("Yes, then No to the unposted punches")
            << QList{QMessageBox::Yes, QMessageBox::No} << 2 << false
            << "Nothing was emptied: the terminal keeps its attendance log.";
        QTest::newRow("Yes and Yes") << QList{QMessageBox::Yes, QMessageBox::Yes} << 2 << true
                                     << "EmptyGeneralLogData OK";
    }

    void emptyAttendanceLog()
    {
        QFETCH(QList<QMessageBox::StandardButton>, answers);
        QFETCH(int, questions);
        QFETCH(bool, emptied);
        QFETCH(QString, shown);
        QVERIFY(start({QStringLiteral("--generate"), QStringLiteral("40")}));
        for (QMessageBox::StandardButton a : answers)
            m_boxes.answer(a);
        LogWindow w(*m_context);
        w.show();
        click(w, QStringLiteral("cmdEmptyGLog"));
        const QStringList asked = m_boxes.takeAsked();
        QCOMPARE(asked.size(), questions);
        if (questions == 2)
            QVERIFY(asked.at(1).startsWith(
                QStringLiteral("40 attendance records on the terminal are NOT yet in the database")));
        QCOMPARE(message(w), shown);
        const OpList requests = sent();
        // Only the first No leaves no requests; after a Yes the log has been read.
        QCOMPARE(requests.isEmpty(), questions == 1);
        // The read before the second question puts the 40 punches in the journal, whatever that
        // answer is.
        QCOMPARE(m_journal->unpostedCount(identity()).count, questions == 1 ? qint64(0) : qint64(40));
        QCOMPARE(attendanceHeld(), emptied ? 0 : 40);
    }

    void emptyManagementLog()
    {
        QVERIFY(start());
        // One management record: 13 values.
        QVERIFY(store(LogSelection::AllSuper, {1, 0, 0, 1001, 1, 3, 0, 2024, 1, 1, 0, 0, 0}));
        LogWindow w(*m_context);
        w.show();
        click(w, QStringLiteral("cmdEmptySLog"));
        QCOMPARE(m_boxes.takeAsked(), QStringList()); // the management log is no punch
        // Lock, empty, unlock: no read and no question come before emptying the management log.
        QCOMPARE(sent(), ops({Op::EnableDevice, Op::EmptySuperLog, Op::EnableDevice}));
        QCOMPARE(message(w), QStringLiteral("EmptySuperLogData OK"));
        click(w, QStringLiteral("cmdAllSLogData"));
        // The following full read finds the log empty.
        QCOMPARE(w.gridModel(0)->recordCount(), qint64(0));
    }

    // An attendance read with photos on comes first, so the management read after it must replace
    // the grid, the headers and the photo behaviour.
    void managementRead()
    {
        QVERIFY(start());
        QVERIFY(store(LogSelection::AllGeneral, {-1, 1001, 1, 1, 2024, 3, 5, 8, 7, 0}));
        QList<qint32> values;
        // Action and backup per record: 13 with 10 (Password), 14 (unknown) with 11, 3 with 12,
        // and 5 with 0.
        const QList<std::pair<qint32, qint32>> actions{{13, 10}, {14, 11}, {3, 12}, {5, 0}};
        for (const auto &[action, backup] : actions)
            values << 1 << 1001 << 1 << 1002 << 1 << action << backup << 2024 << 3 << 5 << 8 << 7 << 30;
        QVERIFY(store(LogSelection::AllSuper, values));
        LogWindow w(*m_context);
        w.show();
        child<QCheckBox>(w, QStringLiteral("chkShowGLogPhoto"))->setChecked(true);
        click(w, QStringLiteral("cmdAllGLogData"));
        click(w, QStringLiteral("cmdSLogData"));
        QCOMPARE(message(w), QStringLiteral("ReadSuperLogData OK"));
        QCOMPARE(text(w, QStringLiteral("LabelTotal")), QStringLiteral("Total : 4"));
        QCOMPARE(rowOf(w, 0, 0),
                 (QStringList{"1", "1", "1001", "1", "1002", "1", "13--Modify Timezone Setting", "Password",
                              "2024/03/05 08:07"}));
        QCOMPARE(cell(w, 0, 1, 6), QStringLiteral("--Unknown--"));
        QCOMPARE(cell(w, 0, 1, 7), QStringLiteral("Card"));
        QCOMPARE(cell(w, 0, 2, 7), QStringLiteral("Card"));
        QCOMPARE(cell(w, 0, 3, 7), QStringLiteral("0"));
        // A single grid takes the whole area.
        QCOMPARE(grid(w, 0)->height(), grid(w, 0)->parentWidget()->height());
        QVERIFY(!grid(w, 1)->isVisible() && !grid(w, 2)->isVisible());
        // Photos are off for management records: a click sends nothing.
        sent();
        clickRow(grid(w, 0), 0);
        QCOMPARE(sent(), OpList());

        // ReadMark marks what was fetched: the next new-records read finds nothing.
        click(w, QStringLiteral("cmdSLogData"));
        QCOMPARE(w.gridModel(0)->recordCount(), qint64(0));
        // "and Delete" empties the management log after the prepare; the prepared records still show.
        QTest::mouseClick(child<QCheckBox>(w, QStringLiteral("chkAndDelete")), Qt::LeftButton);
        click(w, QStringLiteral("cmdAllSLogData"));
        // Four records: a full read ignores the read mark.
        QCOMPARE(w.gridModel(0)->recordCount(), qint64(4));
        QCOMPARE(m_boxes.takeAsked(), QStringList());
        // Unchecked again, so the next read only checks that the log was emptied.
        QTest::mouseClick(child<QCheckBox>(w, QStringLiteral("chkAndDelete")), Qt::LeftButton);
        click(w, QStringLiteral("cmdAllSLogData"));
        QCOMPARE(w.gridModel(0)->recordCount(), qint64(0));
    }

    void photos()
    {
        QVERIFY(start());
        const QByteArray jpeg = smallJpeg();
        QVERIFY(jpeg.size() > 100 && jpeg.size() < 8192);
        // A user with a photo: the emulator keeps a copy of it with each of the user's punches.
        QVERIFY(control().SetEnrollData(1, 1001, 1, 10, 0, {}, 0x32));
        QString xml;
        // Builds the SetUserPhotoData request element by element; PhotoData carries the JPEG bytes
        // and their length.
        control().XmlAddString(xml, QStringLiteral("REQUEST"), QStringLiteral("SetUserPhotoData"));
        control().XmlAddString(xml, QStringLiteral("MSGTYPE"), QStringLiteral("request"));
        control().XmlAddInt(xml, QStringLiteral("MachineID"), 1);
        control().XmlAddInt(xml, QStringLiteral("UserID"), 1001);
        control().XmlAddBytes(
            xml, QStringLiteral("PhotoData"),
            std::span(reinterpret_cast<const quint8 *>(jpeg.constData()), size_t(jpeg.size())),
            qint32(jpeg.size()));
        QVERIFY(control().ExecuteXmlCommand(xml));
        m_terminal->emulator().setCredentials(1, 0);
        // Three punches: rows 0 and 2 are user 1001 with the photo, row 1 is user 1002 without.
        // 257 packs kind 1 and in/out 1.
        QVERIFY(m_terminal->emulator().punch(1001, 1));
        QVERIFY(m_terminal->emulator().punch(1002, 1));
        QVERIFY(m_terminal->emulator().punch(1001, 257));
        LogWindow w(*m_context);
        w.show();
        click(w, QStringLiteral("cmdAllGLogData"));
        QCOMPARE(cell(w, 0, 1, 1), QStringLiteral("No Photo"));
        // A row with a photo shows its photo number instead.
        QVERIFY(cell(w, 0, 0, 1) != u"No Photo");
        auto *picture = child<QLabel>(w, QStringLiteral("imgGlogPhoto"));
        QTableView *view = grid(w, 0);
        sent();

        clickRow(view, 0); // photos not asked for yet
        QCOMPARE(sent(), OpList());
        // Photos are fetched only with Show Glog Photo checked, one ExecuteXml per click under the
        // lock.
        child<QCheckBox>(w, QStringLiteral("chkShowGLogPhoto"))->setChecked(true);
        clickRow(view, 0);
        QCOMPARE(sent(), ops({Op::EnableDevice, Op::ExecuteXml, Op::EnableDevice}));
        QCOMPARE(message(w), QStringLiteral("GetGLogPhotoData OK"));
        QVERIFY(!picture->pixmap().isNull());
        // The file is the whole photo buffer, in the program's own temporary folder.
        QCOMPARE(QFileInfo(w.photoFilePath()).size(), 8192);
        QVERIFY(w.photoFilePath().startsWith(QDir::tempPath()));
        // The file's folder is a subfolder of the temporary path, not that path itself.
        QVERIFY(QFileInfo(w.photoFilePath()).dir().dirName() != QFileInfo(QDir::tempPath()).fileName());
        // Clicking the row whose photo is shown sends nothing.
        clickRow(view, 0); // the same row again
        QCOMPARE(sent(), OpList());

        clickRow(view, 1); // "No Photo": cleared, nothing sent
        QCOMPARE(sent(), OpList());
        QVERIFY(picture->pixmap().isNull());

        // A reply without "PhotoData" (the fourth element, after the reply's header).
        QVERIFY(m_terminal->setFault(Fault::OmitXmlElement, 3));
        // Row 2 has a photo number, so a request goes out, and its reply lacks the photo.
        clickRow(view, 2);
        QCOMPARE(sent(), ops({Op::EnableDevice, Op::ExecuteXml, Op::EnableDevice}));
        QCOMPARE(message(w), QStringLiteral("GetGLogPhotoData - XML Parse Error!"));
        QVERIFY(picture->pixmap().isNull());

        // A refused request shows the terminal's error and no earlier photo.
        QVERIFY(m_terminal->setFault(Fault::None));
        // Row 0 shows a photo again, so the next step proves a refusal clears it.
        clickRow(view, 0);
        QVERIFY(!picture->pixmap().isNull());
        // Photo 77 is not one the emulator holds, so asking for it is refused.
        QVERIFY(store(LogSelection::AllGeneral, {77, 1001, 1, 1, 2024, 3, 5, 8, 7, 0}));
        // The full read lists the three punches again, with the stored record as row 3.
        click(w, QStringLiteral("cmdAllGLogData"));
        clickRow(view, 3);
        QCOMPARE(message(w), QStringLiteral("ERR_NON_CARRYOUT"));
        QVERIFY(picture->pixmap().isNull());
    }

    // Each opening shows the window as it loads: empty grids, ReadMark checked, no total, "Message".
    void reopensInLoadState()
    {
        QVERIFY(start({QStringLiteral("--generate"), QStringLiteral("40")}));
        // The table makes the window for cmdLogData through the factory given to add.
        frame::ToolWindowTable table(*m_context, nullptr);
        table.add(QStringLiteral("cmdLogData"), [](const frame::ToolContext &c) { return new LogWindow(c); });
        // The lambda works on the first window before it is closed; a null result means the closed
        // window stayed loaded, as the check below reads it.
        QWidget *again = reopened(table, QStringLiteral("cmdLogData"), [&](QWidget &first) {
            // Changes that a fresh load must undo: ReadMark off and 40 records read.
            child<QCheckBox>(first, QStringLiteral("chkReadMark"))->setChecked(false);
            QVERIFY(click(first, QStringLiteral("cmdAllGLogData")));
            QCOMPARE(grid(first, 0)->model()->rowCount(), 40);
        });
        QVERIFY2(again, "the closed window was not unloaded");
        // An empty result means each named control shows its text from loading.
        QCOMPARE(controlMismatch(*again, {"LabelTotal=Total :", "lblMessage=Message"}), QString());
        QVERIFY(child<QCheckBox>(*again, QStringLiteral("chkReadMark"))->isChecked());
        QCOMPARE(static_cast<LogWindow *>(again)->gridModel(0)->recordCount(), qint64(0));
    }

    // No caption or header is cut, the running number fits the largest a grid holds, and the grids fill
    // the height beside the buttons. KELVARA_SCREENSHOT_DIR keeps a picture with 100000 records.
    void layoutShowsEverythingWhole_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("grids");
        QTest::newRow("attendance, 100000") << "cmdAllGLogData" << 100000 << 3;
        QTest::newRow("management") << "cmdAllSLogData" << 0 << 1;
    }

    void layoutShowsEverythingWhole()
    {
        QFETCH(QString, button);
        QFETCH(int, records);
        QFETCH(int, grids);
        // The management read runs on an empty log.
        QVERIFY(start(records > 0 ? QStringList{QStringLiteral("--generate"), QString::number(records)}
                                  : QStringList{}));
        LogWindow w(*m_context);
        w.show();
        // cutTexts lists any caption or header that does not fit, checked before the read and
        // after it.
        QVERIFY2(cutTexts(w).isEmpty(), qPrintable(cutTexts(w).join(u"; ")));
        QVERIFY(click(w, button));
        QVERIFY2(cutTexts(w).isEmpty(), qPrintable(cutTexts(w).join(u"; ")));
        int shown = 0;
        for (int g = 0; g < 3; ++g) {
            QTableView *view = grid(w, g);
            if (!view->isVisible())
                continue;
            ++shown;
            // The largest running number of the grid, and its header's caption.
            const int rows = view->model()->rowCount();
            const QModelIndex last = view->model()->index(rows - 1, 0);
            // Only with records is the last number worth measuring; an empty grid's row is blank.
            if (records > 0)
                QVERIFY2(cellWidthFor(*view, last) <= view->columnWidth(0),
                         qPrintable(last.data().toString() + QStringLiteral(" is cut")));
            // kMaxReadAll, the widest running number any read can give, must fit column 0 even in
            // a grid that does not hold it.
            const QString widest = QString::number(logs::kMaxReadAll);
            QVERIFY(view->fontMetrics().horizontalAdvance(widest) < view->columnWidth(0));
        }
        QCOMPARE(shown, grids);
        if (records > 0) {
            // The second grid starts at 30001, and the third's row 39999 is record 60000 + 40000.
            QCOMPARE(grid(w, 1)->model()->index(0, 0).data().toString(), QStringLiteral("30001"));
            QCOMPARE(grid(w, 2)->model()->index(39999, 0).data().toString(), QStringLiteral("100000"));
        }
        // No band of nothing: the grids reach from just below "Log Data :" to just above "Total :".
        QWidget *area = grid(w, 0)->parentWidget();
        // Mapped to window coordinates so it compares with the labels' geometry.
        const QRect areaRect(area->mapTo(&w, QPoint(0, 0)), area->size());
        const int labelBottom = child<QLabel>(w, QStringLiteral("lblEnrollData"))->geometry().bottom();
        const int totalTop = child<QLabel>(w, QStringLiteral("LabelTotal"))->geometry().top();
        QVERIFY2(areaRect.top() - labelBottom < 20,
                 qPrintable(QString::number(areaRect.top() - labelBottom)));
        QVERIFY2(totalTop - areaRect.bottom() < 20,
                 qPrintable(QString::number(totalTop - areaRect.bottom())));
        // The last grid on show must reach the area's bottom within 4 pixels.
        QTableView *lowest = grid(w, grids - 1);
        const int lowestBottom = lowest->mapTo(&w, QPoint(0, lowest->height())).y();
        QVERIFY2(areaRect.bottom() - lowestBottom < 4,
                 qPrintable(QString::number(areaRect.bottom() - lowestBottom)));
        // The data tag names the screenshot, with spaces turned to dashes.
        saveScreenshot(w, QStringLiteral("frmLog-%1").arg(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    void searchRange()
    {
        QVERIFY(start());
        // Three records at 08:00 on the 4th, 5th and 6th of March.
        QVERIFY(store(LogSelection::AllGeneral, {-1, 1001, 1, 1, 2024, 3, 4, 8, 0, 0, //
                                                 -1, 1002, 1, 1, 2024, 3, 5, 8, 0, 0, //
                                                 -1, 1003, 1, 1, 2024, 3, 6, 8, 0, 0}));
        LogWindow w(*m_context);
        w.show();
        child<QCheckBox>(w, QStringLiteral("chkUseSearchRange"))->setChecked(true);
        // Start 23:00 and end 01:00 of one day: the end time is before the start, but only dates
        // are sent, so the range is the 5th alone.
        child<QDateTimeEdit>(w, QStringLiteral("dtGLogSearchStartTime"))
            ->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(23, 0)));
        child<QDateTimeEdit>(w, QStringLiteral("dtGLogSearchEndTime"))
            ->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(1, 0)));
        click(w, QStringLiteral("cmdGLogSearchRange"));
        // The range goes out as one XML command under the lock.
        QCOMPARE(sent(), ops({Op::EnableDevice, Op::ExecuteXml, Op::EnableDevice}));
        QCOMPARE(message(w), QStringLiteral("SetGLogSearchRange OK"));
        // Whole days: the times of day were not sent.
        click(w, QStringLiteral("cmdAllGLogData"));
        QCOMPARE(w.gridModel(0)->recordCount(), qint64(1));
        QCOMPARE(cell(w, 0, 0, 2), QStringLiteral("1002"));

        // A start after the end is refused in the window, naming both, and nothing is sent.
        sent();
        // 7 March against an end of 5 March.
        child<QDateTimeEdit>(w, QStringLiteral("dtGLogSearchStartTime"))->setDate(QDate(2024, 3, 7));
        click(w, QStringLiteral("cmdGLogSearchRange"));
        QCOMPARE(message(w),
                 QStringLiteral(
                     "Set Range: the start (2024-03-07) is after the end (2024-03-05); nothing was sent."));
        QCOMPARE(sent(), OpList());

        // With the box unchecked Set Range is sent again and lifts the range, so all three records
        // come back.
        child<QCheckBox>(w, QStringLiteral("chkUseSearchRange"))->setChecked(false);
        click(w, QStringLiteral("cmdGLogSearchRange"));
        QCOMPARE(message(w), QStringLiteral("SetGLogSearchRange OK"));
        click(w, QStringLiteral("cmdAllGLogData"));
        QCOMPARE(w.gridModel(0)->recordCount(), qint64(3));
    }

    // Exit unloads the window; pressed during a read, once the read is over.
    void exitUnloads()
    {
        // 20000 records keep the read going long enough for the timer to fire during it.
        QVERIFY(start({QStringLiteral("--generate"), QStringLiteral("20000")}));
        QPointer<LogWindow> w = new LogWindow(*m_context);
        w->show();
        bool pressed = false;
        // A zero timer fires whenever the read lets events through; once rows exist it presses
        // Exit, once only.
        QTimer during;
        connect(&during, &QTimer::timeout, this, [&] {
            if (!pressed && w && w->gridModel(0)->recordCount() > 0) {
                pressed = true;
                click(*w, QStringLiteral("cmdExit"));
            }
        });
        during.start(0);
        click(*w, QStringLiteral("cmdAllGLogData"));
        during.stop();
        QVERIFY(pressed);
        // QPointer turns null when the window is deleted; it is still set here, so Exit waited for
        // the read.
        QVERIFY(w); // still there: the read went on to its end
        QCOMPARE(w->gridModel(0)->recordCount(), qint64(20000));
        QVERIFY(!w->isVisible());
        // Deletion comes later through the event loop, so QTRY waits for it.
        QTRY_VERIFY(w.isNull());
        // The window's hold on the terminal has been released.
        QVERIFY(!m_terminal->access().isHeld());

        // Its close box unloads it the same way: opened again, it starts empty.
        QPointer<LogWindow> closed = new LogWindow(*m_context);
        closed->show();
        click(*closed, QStringLiteral("cmdAllGLogData"));
        QCOMPARE(closed->gridModel(0)->recordCount(), qint64(20000));
        closed->close();
        // Runs the deferred deletions at once, so the closed window is gone without waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(closed.isNull());
    }

    // A click during a read is refused naming who really holds the terminal: this window's own read, or
    // the read of another window, in this window's English.
    void refusalNamesTheRealHolder()
    {
        // 20000 records keep the read going while the timer clicks.
        QVERIFY(start({QStringLiteral("--generate"), QStringLiteral("20000")}));
        LogWindow w(*m_context);
        // other is never shown; its click still reaches the check of who holds the terminal.
        LogWindow other(*m_context);
        w.show();
        QStringList refusals;
        QTimer during;
        connect(&during, &QTimer::timeout, this, [&] {
            if (refusals.isEmpty() && w.gridModel(0)->recordCount() > 0) {
                // cmdEmptySLog asks no question, so each refusal comes straight from the busy
                // terminal.
                click(w, QStringLiteral("cmdEmptySLog"));
                refusals << message(w);
                click(other, QStringLiteral("cmdEmptySLog"));
                refusals << message(other);
            }
        });
        during.start(0);
        click(w, QStringLiteral("cmdAllGLogData"));
        during.stop();
        QCOMPARE(
            refusals,
            (QStringList{QStringLiteral("Another command of this window is still running; this command was "
                                        "not sent."),
                         QStringLiteral("The terminal is in use by a command of the window \"Manage Log "
                                        "Data\"; this command was not sent.")}));
        // The refused clicks did not disturb the read.
        QCOMPARE(message(w), QStringLiteral("ReadAllGLogData OK"));
        QCOMPARE(w.gridModel(0)->recordCount(), qint64(20000));
    }

    void refusedPrepare()
    {
        QVERIFY(start());
        // The emulator refuses PrepareLog with code 8, which the window shows as ERR_MULTIUSER.
        QVERIFY(m_terminal->setFault(Fault::RefuseOp, qint32(Op::PrepareLog), 8));
        LogWindow w(*m_context);
        w.show();
        click(w, QStringLiteral("cmdGlogData"));
        QCOMPARE(message(w), QStringLiteral("ERR_MULTIUSER"));
        // No FetchLog after the refusal, yet the unlock is still sent and the wait cursor removed.
        QCOMPARE(sent(), ops({Op::EnableDevice, Op::PrepareLog, Op::EnableDevice}));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // Each button that talks to the terminal, with the answers it needs to get that far.
    void unreachableTerminal_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
        QTest::newRow("Read GLogData") << "cmdGlogData" << QList<QMessageBox::StandardButton>{};
        QTest::newRow("Read All SLogData") << "cmdAllSLogData" << QList<QMessageBox::StandardButton>{};
        // Empty GLogData asks first, so a Yes lets it try the terminal.
        QTest::newRow("Empty GLogData") << "cmdEmptyGLog" << QList{QMessageBox::Yes};
        QTest::newRow("Empty SLogData") << "cmdEmptySLog" << QList<QMessageBox::StandardButton>{};
        QTest::newRow("Set Range") << "cmdGLogSearchRange" << QList<QMessageBox::StandardButton>{};
    }

    void unreachableTerminal()
    {
        QFETCH(QString, button);
        QFETCH(QList<QMessageBox::StandardButton>, answers);
        QVERIFY(start({QStringLiteral("--generate"), QStringLiteral("5")}));
        for (QMessageBox::StandardButton a : answers)
            m_boxes.answer(a);
        LogWindow w(*m_context);
        w.show();
        // A read while the emulator runs fills the grid, so a later read can be seen clearing it.
        click(w, QStringLiteral("cmdAllGLogData"));
        QCOMPARE(w.gridModel(0)->recordCount(), qint64(5));
        sent();
        // The emulator stops, so the next command finds no terminal.
        m_terminal->emulator().kill();
        click(w, button);
        QCOMPARE(message(w), QStringLiteral("No Device"));
        const OpList seen = sent();
        // At most the lock is tried before the failure is seen.
        QVERIFY2(seen.isEmpty() || seen == ops({Op::EnableDevice}), "only the lock may have been tried");
        if (button.contains(u"LogData")) // a read clears the grids before it reaches the terminal
            QCOMPARE(w.gridModel(0)->recordCount(), qint64(0));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

// QTEST_MAIN creates a QApplication, which the window's widgets need.
QTEST_MAIN(TestLogsWindow)
#include "tst_logs_window.moc"
