// The progress log window: its line cap and batch drawing, the copy of a line on double click, closing
// that only hides, and its two terminal commands "Lihat Data" and "Hapus Log" against the emulator and a
// private MariaDB.

#include "seams/dialogs.h"
#include "terminal/errorcodes.h"
#include "shell/mainwindow.h"
#include "shell/progresslogwindow.h"
#include "tests/shell/pullfixture.h"
#include "terminal/termctl.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace kelvara;
using namespace kelvara::shell;
using namespace kelvara::pull;
using namespace kelvara::seams;
using kelvara::shell::test::punch;
using kelvara::terminal::protocol::Fault;
using kelvara::terminal::protocol::Op;

namespace {

// Gathers each row's text in row order; an empty list gives an empty QStringList, so a result
// compares directly with QStringList{} or a one-line list.
QStringList lines(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

// Put on the clipboard just before a double click: if the clipboard still holds this text
// afterwards, the click copied nothing.
const QString kSentinel = QStringLiteral("clipboard before the double click");

} // namespace

// Each slot builds its own MainWindow from m_fx. The database server starts once in initTestCase
// and is reset per test, while the terminal emulator is only started by connectedWindow.
class TestProgressLog : public QObject
{
    Q_OBJECT

    test::PullFixture m_fx{QStringLiteral("tst_progresslog")};

    // findChild searches all descendants by objectName, so the name must be the design name such
    // as "Command1" or "Command2"; an unknown name yields a null pointer.
    static QPushButton *button(QWidget *w, const char *name)
    {
        return w->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // The log's list is looked up by its design name "List1", the same way the buttons are.
    static QListWidget *list(QWidget *log) { return log->findChild<QListWidget *>(QStringLiteral("List1")); }

    // The terminal holds three records of two employees; the main window is connected to it.
    std::unique_ptr<MainWindow> connectedWindow()
    {
        // Employees 101 and 102 exist in the reset database, and the emulator holds three punches,
        // two of them by 101 on one day. Any failed step returns nullptr and leaves its reason in
        // m_fx.error(), which the callers print through QVERIFY2.
        if (!m_fx.resetDatabase({101, 102}) ||
            !m_fx.startTerminal({punch(101, QStringLiteral("2024-05-06 07:45")),
                                 punch(102, QStringLiteral("2024-05-06 07:50")),
                                 punch(101, QStringLiteral("2024-05-06 16:10"))}))
            return nullptr;
        auto w = m_fx.window();
        // Clicking cmdOpen is how the main window connects. The window is returned only if
        // terminalConnected() is true afterwards, so no test goes on with an unconnected window.
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        // The conditional operator would otherwise copy the lvalue w, which a unique_ptr forbids;
        // std::move makes that branch an rvalue so it can be moved out.
        return w->terminalConnected() ? std::move(w) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test-specific folders, so settings and files written
        // here stay out of the user's real ones.
        QStandardPaths::setTestModeEnabled(true);
        // The server is started once for the whole class; later tests only reset its contents.
        QVERIFY2(m_fx.startDatabase(), qPrintable(m_fx.error()));
    }

    // Set before every test so message boxes go to the Dialogs seam. Tests read them back with
    // takeShown and answer them ahead of time with queueAnswer.
    void init() { seams::Dialogs::setTestMode(true); }

    // Pins the design: the window title, both buttons' texts and tooltips, and the presence of the
    // List1 list.
    void windowAsDesigned()
    {
        auto w = m_fx.window();
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        QCOMPARE(log->windowTitle(), QStringLiteral("Log"));
        QCOMPARE(button(log, "Command1")->text(), QStringLiteral("Lihat Data"));
        QCOMPARE(button(log, "Command1")->toolTip(), QStringLiteral("Lihat Data dari Mesin Fingerprint"));
        QCOMPARE(button(log, "Command2")->text(), QStringLiteral("Hapus Log"));
        QCOMPARE(button(log, "Command2")->toolTip(), QStringLiteral("Hapus GLog Di Mesin Fingerprint"));
        QVERIFY(list(log));
    }

    // The rows sit around the 2000-line cap: one below it, exactly at it, one past it and well
    // past it.
    void lineCap_data()
    {
        QTest::addColumn<int>("added");
        QTest::newRow("below the cap") << 1999;
        QTest::newRow("at the cap") << 2000;
        QTest::newRow("one over") << 2001;
        QTest::newRow("far over") << 4500;
    }

    void lineCap()
    {
        QFETCH(int, added);
        auto w = m_fx.window();
        ProgressLogWindow *log = test::progressLog(*w);
        for (int i = 1; i <= added; ++i)
            log->AddLogItem(QStringLiteral("line %1").arg(i));
        const int kept = std::min(added, 2000);
        QCOMPARE(list(log)->count(), kept);
        QCOMPARE(list(log)->item(0)->text(), QStringLiteral("line %1").arg(added - kept + 1));
        QCOMPARE(list(log)->item(kept - 1)->text(), QStringLiteral("line %1").arg(added));
    }

    void batchDrawing()
    {
        auto w = m_fx.window();
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        QListWidget *l = list(log);

        // An empty list only draws again.
        log->SuspendLogDraw();
        QVERIFY(!l->updatesEnabled());
        log->FlushLogBatch();
        QVERIFY(l->updatesEnabled());
        QCOMPARE(l->currentRow(), -1);
        QVERIFY(l->selectedItems().isEmpty());

        log->SuspendLogDraw();
        for (int i = 1; i <= 7; ++i)
            log->AddLogItem(QStringLiteral("line %1").arg(i));
        QVERIFY(!l->updatesEnabled());
        log->FlushLogBatch();
        QVERIFY(l->updatesEnabled());
        // After a batch of seven lines, the flush makes the last line (row 6) current and
        // selected, so the newest entry is the one in view.
        QCOMPARE(l->currentRow(), 6);
        QVERIFY(l->item(6)->isSelected());
    }

    void doubleClickCopiesTheLine()
    {
        auto w = m_fx.window();
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        // The window must be exposed before visualItemRect gives real geometry and before mouse
        // events reach the viewport.
        QVERIFY(QTest::qWaitForWindowExposed(log));
        for (const char *line : {"ID:  101 ->  [ 2024-05-06 ]  ->  07:45  ->  Sukses",
                                 "ID:  102 ->  [ 2024-05-06 ]  ->  07:50  ->  Duplicate/Dilewati"})
            log->AddLogItem(QString::fromLatin1(line));
        QGuiApplication::clipboard()->setText(kSentinel);

        QListWidget *l = list(log);
        // Row 1 is clicked first to select it, then double clicked at the same point. The copied
        // text must be exactly that line, with no "Sukses" line mixed in.
        const QPoint at = l->visualItemRect(l->item(1)).center();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, at);

        const QString line = QStringLiteral("ID:  102 ->  [ 2024-05-06 ]  ->  07:50  ->  Duplicate/Dilewati");
        QCOMPARE(QGuiApplication::clipboard()->text(), line);
        const auto shown = seams::Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().title, QStringLiteral("Salin Log"));
        // One information box titled "Salin Log" follows, repeating the copied line after a fixed
        // first line.
        QCOMPARE(shown.first().text, QStringLiteral("Log telah disalin ke clipboard:\n") + line);
        QCOMPARE(shown.first().icon, QMessageBox::Information);
    }

    // Both rows double click where no line is: in an empty list, and below two lines.
    void doubleClickWithoutSelectedLine_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::newRow("empty list") << 0;
        QTest::newRow("below the lines") << 2;
    }

    void doubleClickWithoutSelectedLine()
    {
        QFETCH(int, lineCount);
        auto w = m_fx.window();
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        QVERIFY(QTest::qWaitForWindowExposed(log));
        for (int i = 1; i <= lineCount; ++i)
            log->AddLogItem(QStringLiteral("line %1").arg(i));
        QListWidget *l = list(log);
        QVERIFY(l->selectedItems().isEmpty());
        QGuiApplication::clipboard()->setText(kSentinel);

        // The point is 5 pixels in and 3 above the viewport's bottom edge. itemAt confirms no line
        // lies there, so the double click hits no item. The clipboard must keep the sentinel and
        // no box may appear.
        const QPoint below(5, l->viewport()->height() - 3);
        QVERIFY(!l->itemAt(below));
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, below);

        QCOMPARE(QGuiApplication::clipboard()->text(), kSentinel);
        QVERIFY(seams::Dialogs::takeShown().isEmpty());
    }

    // The log window refuses to close and hides instead, so its lines survive between openings.
    void closingOnlyHides()
    {
        auto w = m_fx.window();
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        log->AddLogItem(QStringLiteral("kept"));
        // QWidget::close() returns false when the close event is ignored.
        QVERIFY(!log->close());     // the close is refused...
        QVERIFY(!log->isVisible()); // ...and the window hidden instead
        // openProgressLog hands back the same window object, and it still holds its line.
        QCOMPARE(test::openProgressLog(*w), log);
        QCOMPARE(lines(list(log)), QStringList{QStringLiteral("kept")});
    }

    // "Lihat Data" reads every record on the connection the main window keeps, posts each one and lists
    // the outcome in place of the old lines.
    void viewDataListsAndPosts()
    {
        // The old line is dropped and each record gets one line. The database merges 101's 07:45
        // arrival and 16:10 departure into one row, while 102 has no departure, hence NULL.
        auto w = connectedWindow();
        QVERIFY2(w, qPrintable(m_fx.error()));
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        log->AddLogItem(QStringLiteral("an old line"));
        QTest::mouseClick(button(log, "Command1"), Qt::LeftButton);

        QCOMPARE(lines(list(log)), (QStringList{"ID:  101 ->  [ 2024-05-06 ]  ->  07:45  ->  Sukses",
                                                "ID:  102 ->  [ 2024-05-06 ]  ->  07:50  ->  Sukses",
                                                "ID:  101 ->  [ 2024-05-06 ]  ->  16:10  ->  Sukses"}));
        QCOMPARE(m_fx.postedRows(), (QStringList{"101 2024-05-06 07:45 16:10", "102 2024-05-06 07:50 NULL"}));
        // As after a pull, the batch is flushed: drawing is back on and the last line (row 2) is
        // current. The wait cursor is gone and no box was shown.
        QVERIFY(list(log)->updatesEnabled());
        QCOMPARE(list(log)->currentRow(), 2);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(seams::Dialogs::takeShown().isEmpty());
        QCOMPARE(m_fx.terminalStatus(6), 3); // reading leaves the records on the terminal

        // Again: the same records are now repeats.
        QTest::mouseClick(button(log, "Command1"), Qt::LeftButton);
        QCOMPARE(lines(list(log)),
                 (QStringList{"ID:  101 ->  [ 2024-05-06 ]  ->  07:45  ->  Duplicate/Dilewati",
                              "ID:  102 ->  [ 2024-05-06 ]  ->  07:50  ->  Duplicate/Dilewati",
                              "ID:  101 ->  [ 2024-05-06 ]  ->  16:10  ->  Duplicate/Dilewati"}));
    }

    // The rows cover a window that never connected and one whose emulator was killed after
    // connecting.
    void viewDataWithoutTerminal_data()
    {
        QTest::addColumn<bool>("everConnected");
        QTest::newRow("never connected") << false;
        QTest::newRow("terminal gone") << true;
    }

    // In both rows "Lihat Data" silently does nothing. The old line stays, no box appears, no pull
    // runs and no row is posted.
    void viewDataWithoutTerminal()
    {
        QFETCH(bool, everConnected);
        QVERIFY2(m_fx.resetDatabase({101, 102}), qPrintable(m_fx.error()));
        auto w = everConnected ? connectedWindow() : m_fx.window();
        QVERIFY2(w, qPrintable(m_fx.error()));
        if (everConnected)
            m_fx.terminal().kill();
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        log->AddLogItem(QStringLiteral("an old line"));
        QTest::mouseClick(button(log, "Command1"), Qt::LeftButton);

        QCOMPARE(lines(list(log)), QStringList{QStringLiteral("an old line")});
        QVERIFY(seams::Dialogs::takeShown().isEmpty());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!w->pullRunning());
        QCOMPARE(m_fx.postedRows(), QStringList());
    }

    void viewDataReadRefused()
    {
        auto w = connectedWindow();
        QVERIFY2(w, qPrintable(m_fx.error()));
        // The emulator refuses the read's PrepareLog step with NonCarryOut. The single box shows
        // that code's ErrorText, the old line stays and nothing reaches the database.
        QVERIFY(m_fx.setFault(Fault::RefuseOp, qint32(Op::PrepareLog), terminal::NonCarryOut));
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        log->AddLogItem(QStringLiteral("an old line"));
        QTest::mouseClick(button(log, "Command1"), Qt::LeftButton);

        const auto shown = seams::Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, terminal::TermCtl::ErrorText(terminal::NonCarryOut));
        QCOMPARE(lines(list(log)), QStringList{QStringLiteral("an old line")});
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(m_fx.postedRows(), QStringList());
    }

    // No gives one box and leaves 3 records. Yes gives a second box with the success text and
    // leaves 0. Yes with a refused EmptyGeneralLog gives the refusal's ErrorText and leaves 3.
    void emptyLog_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<int>("refusal");     // error code of a refused emptying, 0 for none
        QTest::addColumn<QString>("outcome"); // the second message box; empty for none
        QTest::addColumn<int>("recordsLeft");

        QTest::newRow("No sends nothing") << QMessageBox::No << 0 << "" << 3;
        QTest::newRow("Yes empties") << QMessageBox::Yes << 0 << "Data Log telah berhasil dihapus" << 0;
        QTest::newRow("emptying refused") << QMessageBox::Yes << int(terminal::NonCarryOut)
                                          << terminal::TermCtl::ErrorText(terminal::NonCarryOut) << 3;
    }

    void emptyLog()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(int, refusal);
        QFETCH(QString, outcome);
        QFETCH(int, recordsLeft);

        auto w = connectedWindow();
        QVERIFY2(w, qPrintable(m_fx.error()));
        // As the confirmation asks, the records are pulled first.
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QVERIFY(test::form(w).lblMessage->text().startsWith(QLatin1String("Proses Transfer SELESAI (3 data diproses)")));
        ProgressLogWindow *log = test::openProgressLog(*w);
        QVERIFY(log);
        // The value at status index 5 is read before the click. When the answer is No it must be
        // unchanged, which is how the test shows nothing was sent.
        const qint32 managementBefore = m_fx.terminalStatus(5);
        if (refusal)
            QVERIFY(m_fx.setFault(Fault::RefuseOp, qint32(Op::EmptyGeneralLog), refusal));
        // The answer is queued before the click, because the confirmation box is answered while
        // the click is being handled.
        seams::Dialogs::queueAnswer(answer);
        QTest::mouseClick(button(log, "Command2"), Qt::LeftButton);

        const auto shown = seams::Dialogs::takeShown();
        // One box, the confirmation, when no outcome is expected; two when a success or refusal
        // message follows it.
        QCOMPARE(shown.size(), outcome.isEmpty() ? 1 : 2);
        QCOMPARE(shown.first().title, QStringLiteral("Konfirmasi Hapus Log Mesin"));
        QCOMPARE(
            shown.first().text,
            QStringLiteral("Yakin untuk menghapus seluruh data log dari mesin sidik jari?\nPastikan absensi "
                           "karyawan sudah disinkronisasi/ditarik terlebih dahulu untuk mencegah kehilangan "
                           "data!"));
        QCOMPARE(shown.first().icon, QMessageBox::Critical);
        QCOMPARE(shown.first().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(shown.first().defaultButton, QMessageBox::No);
        if (!outcome.isEmpty())
            QCOMPARE(shown.at(1).text, outcome);
        QCOMPARE(m_fx.terminalStatus(6), recordsLeft);
        if (answer == QMessageBox::No)
            QCOMPARE(m_fx.terminalStatus(5), managementBefore);
        // Whatever happened, the terminal is released.
        terminal::TermCtl other;
        // A second client connects by the emulator's TCP port and disables, then re-enables, the
        // device. This succeeds only if the window let go of the terminal.
        QVERIFY(other.ConnectByIP(1, QStringLiteral("127.0.0.1"), m_fx.terminal().tcpPort(), 0));
        QVERIFY(other.EnableDevice(1, 0));
        QVERIFY(other.EnableDevice(1, 1));
    }
};

// QTEST_MAIN supplies main() and runs each private slot in turn, with init and cleanup around each
// test. The .moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestProgressLog)
#include "tst_progresslog.moc"
