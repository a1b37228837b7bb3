// The schedule windows against the emulator, each built from a context alone (no main window): the five
// block windows (one window over five tables), daylight saving and the bells. A request recorder between
// the control and the emulator shows what was sent.

#include "tests/support/connectedterminal.h"
#include "schedules/bellwindow.h"
#include "schedules/blockmodel.h"
#include "schedules/blockwindow.h"
#include "schedules/daylightwindow.h"
#include "tests/support/windowprobe.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListView>
#include <QTimeEdit>

using namespace kelvara;
using namespace kelvara::testsupport;
using kelvara::schedules::BlockKind;
using kelvara::terminal::protocol::Fault;
using kelvara::terminal::protocol::Op;

// Registers the enum with the meta-type system so QTest::addColumn<BlockKind> and QFETCH can carry
// a block kind through the test data as a QVariant.
Q_DECLARE_METATYPE(BlockKind)

namespace {

// The values a fresh Block holds when built from the kind's layout alone. The tests use them as
// the baseline for "nothing changed" and for what a never-read window writes.
QList<qint32> defaults(BlockKind kind)
{
    // Built from the layout each time, so changes made by a window's model never leak into this
    // baseline.
    return schedules::Block(schedules::blockLayout(kind)).values();
}

} // namespace

// Relies on the base fixture for m_context, m_terminal and m_boxes, and for the helpers that find
// children, click buttons and drain the request recorder. None of these are declared here.
class TestScheduleWindows : public ToolWindowTest
{
    Q_OBJECT

    std::unique_ptr<schedules::BlockWindow> blockWindow(BlockKind kind)
    {
        // Each test gets a window of its own for the given kind. The unique_ptr deletes it when
        // the test function returns, so no window state carries into the next row.
        return ownedWindow<schedules::BlockWindow>(kind);
    }

    // Gives the tests direct access to the window's block model, so they can compare the stored
    // values without reading the list text.
    static const schedules::BlockModel &model(schedules::BlockWindow &w) { return w.model(); }

    // Sets the list's current index to the given row in column 0. The tests rely on this selection
    // loading that entry into the editors; for example, selecting row 2 of the unlock groups ticks
    // chkUse(1).
    static void select(QWidget &w, const char *list, int row)
    {
        auto *view = child<QListView>(w, QString::fromLatin1(list));
        // The row must exist in the view's model, which holds 400, 256 or 10 lines depending on
        // the kind.
        view->setCurrentIndex(view->model()->index(row, 0));
    }

    // Looks up the field by name ("code", "month", "day" or "period") in the block's layout and
    // reads that entry's value from the model. This shows what Update stored, not what the editors
    // display.
    static qint32 stored(schedules::BlockWindow &w, int entry, const char *field)
    {
        return w.model().block().value(entry, *w.model().block().layout().field(field));
    }

    // The terminal's block, read past the windows.
    QList<qint32> terminalBlock(BlockKind kind)
    {
        // ReadLongInfo fills a list that is already sized, so the list is made as long as the
        // kind's layout. On failure an empty list comes back, so any comparison against real
        // values fails.
        QList<qint32> values(schedules::blockLayout(kind).size());
        if (!control().ReadLongInfo(1, qint32(kind), values))
            return {};
        // The recorder is drained so this reading, done by the test past the window, is not
        // counted among the window's requests by the next sent() check.
        sent();
        return values;
    }

    // Puts a known table on the terminal directly. Tests then check that a window's Read or Write
    // handles it.
    void putTerminalBlock(BlockKind kind, const QList<qint32> &values)
    {
        QVERIFY(control().WriteLongInfo(1, qint32(kind), values));
        // Drained for the same reason: a later sent() must show only what the window itself sent.
        sent();
    }

private Q_SLOTS:
    // Qt runs init and cleanup around every test function and every data row. Each row therefore
    // talks to a freshly started terminal holding its default tables.
    void init() { startTerminal(); }
    void cleanup() { stopTerminal(); }

    void blockWindows_data()
    {
        QTest::addColumn<BlockKind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("controls"); // name=text
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("first");
        // All five block windows share these four buttons. Each row adds only the editors for its
        // own table.
        const QStringList buttons = {"cmdRead=Read", "cmdWrite=Write", "cmdUpdate=Update", "cmdExit=Exit"};
        // 400 lines because the access table lists 50 zones of 8 entries each. See
        // accessLinesRunToZone50 for how an entry maps to "zone - sub".
        QTest::newRow("access") << BlockKind::AccessTimeZones << "frmTzone"
                                << "Tzone"
                                << "lstTzone"
                                << buttons +
                                       QStringList{
                                           "lblStart=Start :", "lblEnd=End :", "lblVerifyMode=Verify Mode :",
                                           "dtpStart=",        "dtpEnd=",      "cboVerifyMode="}
                                << 400 << "[Tz.] 001 - 1 [S] 00:00 [E] 23:59  [VM] System Default VM";
        // The mode table shows 10 lines, numbered from 01, each with a door mode that starts at
        // Any.
        QTest::newRow("mode") << BlockKind::ModeTimeZones << "frmTmode"
                              << "Tmode"
                              << "lstTmode"
                              << buttons + QStringList{"lblDoorMode=Door Mode :", "cmbDoorMode=Any"} << 10
                              << "[No.] 01 [S] 00:00 [E] 23:59 [M] [Any] ";
        // The log table's default end is 00:00, unlike the 23:59 of the access and mode tables.
        QTest::newRow("log") << BlockKind::LogTimeZones << "frmTzLog"
                             << "TzLog"
                             << "lstTzLog"
                             << buttons + QStringList{"lblTrState=In/Out State :", "cmbTrState=Duty On"} << 10
                             << "[No.] 01 [S] 00:00 [E] 00:00 Duty On";
        // Only 10 of the unlock groups are listed. Each line shows the group's five use flags
        // joined by colons.
        QTest::newRow("unlock groups")
            << BlockKind::UnlockGroups << "frmUnlockGroup"
            << "Unlock Group"
            << "lstUnlockGroup" << buttons + QStringList{"lblG1=G1", "lblG5=G5", "chkUse(0)=", "chkUse(4)="}
            << 10 << "[UnlockGroup.] 1: - 0:0:0:0:0";
        // The holiday table lists 256 entries, each with a day/month and a period in days.
        QTest::newRow("holidays") << BlockKind::Holidays << "frmHoliday"
                                  << "Holiday"
                                  << "lstHoliday"
                                  << buttons + QStringList{"LabelDays=Period", "txtDays=0", "dtpHoliday="}
                                  << 256 << "[No.] 001 [Day/Month] 01/01 [Period] 0";
    }

    // One window over five tables: what differs is the table, its editors and its lines.
    void blockWindows()
    {
        QFETCH(BlockKind, kind);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, list);
        QFETCH(QStringList, controls);
        QFETCH(int, lines);
        QFETCH(QString, first);
        auto w = blockWindow(kind);
        w->show();
        // The screenshot is saved before the comparisons, so it exists even when one of them
        // fails.
        saveScreenshot(*w, w->objectName());
        QCOMPARE(w->objectName(), name);
        QCOMPARE(w->windowTitle(), caption);
        // An empty mismatch text means every name=text pair in the row matched a child control of
        // the window.
        QCOMPARE(controlMismatch(*w, controls), QString());
        auto *view = child<QListView>(*w, list);
        QVERIFY(view);
        // The tester checks the list model's consistency for as long as it lives. It reports any
        // breach as a QtTest failure of this row.
        QAbstractItemModelTester tester(view->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(view->model()->rowCount(), lines);
        QCOMPARE(view->model()->index(0, 0).data().toString(), first);
        // A window that has just opened holds the table's defaults, not anything read from the
        // terminal.
        QCOMPARE(model(*w).block().values(), defaults(kind));
        QCOMPARE(sent(), OpList()); // opening reads nothing
    }

    // Each opening shows the window as it loads, whatever the visit before left: the table's defaults,
    // the fields' first values, an empty message.
    void reopensInLoadState_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QStringList>("atLoad");
        QTest::newRow("holidays") << "frmHoliday" << QStringList{"txtDays=5", "lblMessage=Success!"}
                                  << QStringList{"txtDays=0", "lblMessage="};
        QTest::newRow("daylight") << "frmDayLight" << QStringList{"txtOffset=2", "lblMessage=Success!"}
                                  << QStringList{"txtOffset=0", "lblMessage="};
        QTest::newRow("bells") << "frmBellInfo"
                               << QStringList{"txtBellCount=3", "txtHour(0)=7", "lblMessage=Success!"}
                               << QStringList{"txtBellCount=", "txtHour(0)=", "lblMessage="};
    }

    void reopensInLoadState()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, changes);
        QFETCH(QStringList, atLoad);
        // The table builds each window from the context through the factory below. This lets
        // reopened() close one instance and open another under the same name.
        frame::ToolWindowTable table(*m_context, nullptr);
        // The factory picks the window by name. Any name other than the holiday and daylight ones
        // gives the bell window.
        table.add(window, [window](const frame::ToolContext &c) -> QWidget * {
            if (window == u"frmHoliday")
                return new schedules::BlockWindow(c, BlockKind::Holidays);
            if (window == u"frmDayLight")
                return new schedules::DayLightWindow(c);
            return new schedules::BellWindow(c);
        });
        QList<qint32> blockAtLoad;
        // The lambda changes the first instance before it is closed. reopened() hands back the
        // next instance, and a null result fails the check below.
        QWidget *again = reopened(table, window, [&](QWidget &first) {
            // Only the holiday row gives a BlockWindow. For it, the block itself is changed
            // through Update, so reopening must also restore the table, not just the fields.
            if (auto *blocks = qobject_cast<schedules::BlockWindow *>(&first)) {
                blockAtLoad = blocks->model().block().values();
                // A changed entry in the window's block, as Update leaves it.
                select(first, "lstHoliday", 0);
                QVERIFY(setControls(first, changes));
                QVERIFY(click(first, QStringLiteral("cmdUpdate")));
                QVERIFY(blocks->model().block().values() != blockAtLoad);
            }
            // Set last for every window, so the first visit ends with altered fields and message,
            // whether or not Update ran.
            QVERIFY(setControls(first, changes));
        });
        QVERIFY2(again, "the closed window was not unloaded");
        // The new instance shows the load values: the days and offset back at 0, the bell fields
        // and message empty.
        QCOMPARE(controlMismatch(*again, atLoad), QString());
        // The block must match what the first instance held when it loaded, not the entry Update
        // changed.
        if (auto *blocks = qobject_cast<schedules::BlockWindow *>(again))
            QCOMPARE(blocks->model().block().values(), blockAtLoad);
    }

    // At its first size every caption of every schedule window shows whole.
    void captionsWhole_data()
    {
        // One int column covers all seven windows. Non-negative values are BlockKind values, and
        // the two negatives stand for the windows that have no block kind.
        QTest::addColumn<int>("window"); // a block kind, or -1 daylight, -2 bells
        QTest::newRow("access") << int(BlockKind::AccessTimeZones);
        QTest::newRow("mode") << int(BlockKind::ModeTimeZones);
        QTest::newRow("log") << int(BlockKind::LogTimeZones);
        QTest::newRow("unlock groups") << int(BlockKind::UnlockGroups);
        QTest::newRow("holidays") << int(BlockKind::Holidays);
        QTest::newRow("daylight") << -1;
        QTest::newRow("bells") << -2;
    }

    void captionsWhole()
    {
        QFETCH(int, window);
        std::unique_ptr<QWidget> w;
        if (window == -1)
            w = ownedWindow<schedules::DayLightWindow>();
        else if (window == -2)
            w = ownedWindow<schedules::BellWindow>();
        else
            w = ownedWindow<schedules::BlockWindow>(BlockKind(window));
        w->show();
        // cutTexts lists the captions that do not fit at the window's first size. The joined list
        // becomes the failure message, so a failure names each clipped caption.
        QVERIFY2(cutTexts(*w).isEmpty(), qPrintable(cutTexts(*w).join(u"; ")));
        saveScreenshot(*w, w->objectName());
    }

    // Entry i belongs to zone i/8+1 and sub-entry i%8+1. Entry 8 gives 8/8+1 = 2 and 8%8+1 = 1, so
    // "002 - 1". Entry 399 gives 49+1 = 50 and 7+1 = 8, so "050 - 8".
    void accessLinesRunToZone50()
    {
        auto w = blockWindow(BlockKind::AccessTimeZones);
        auto *view = child<QListView>(*w, QStringLiteral("lstTzone"));
        QCOMPARE(view->model()->index(8, 0).data().toString(),
                 QStringLiteral("[Tz.] 002 - 1 [S] 00:00 [E] 23:59  [VM] System Default VM"));
        QCOMPARE(view->model()->index(399, 0).data().toString(),
                 QStringLiteral("[Tz.] 050 - 8 [S] 00:00 [E] 23:59  [VM] System Default VM"));
    }

    // The verify mode is kept only for zones 1 to 10, which are entries 0 to 79. From entry 80
    // (zone 11, sub 1), code 0 is stored and the default is shown. Entry 79 maps to zone 79/8+1 =
    // 10 and sub 79%8+1 = 8.
    void verifyModeByZone_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("line");
        // Entry 5 is zone 5/8+1 = 1 and sub 5%8+1 = 6, so its line reads "001 - 6" and keeps code
        // 1.
        QTest::newRow("zone 1 keeps its choice") << 5 << 1 << "[Tz.] 001 - 6 [S] 07:30 [E] 16:00  [VM] CD&FP";
        QTest::newRow("zone 10 keeps its choice")
            << 79 << 1 << "[Tz.] 010 - 8 [S] 07:30 [E] 16:00  [VM] CD&FP";
        QTest::newRow("entry 80 stores 0")
            << 80 << 0 << "[Tz.] 011 - 1 [S] 07:30 [E] 16:00  [VM] System Default VM";
        QTest::newRow("last entry stores 0")
            << 399 << 0 << "[Tz.] 050 - 8 [S] 07:30 [E] 16:00  [VM] System Default VM";
    }

    void verifyModeByZone()
    {
        QFETCH(int, entry);
        QFETCH(int, code);
        QFETCH(QString, line);
        auto w = blockWindow(BlockKind::AccessTimeZones);
        select(*w, "lstTzone", entry);
        child<QTimeEdit>(*w, QStringLiteral("dtpStart"))->setTime(QTime(7, 30));
        child<QTimeEdit>(*w, QStringLiteral("dtpEnd"))->setTime(QTime(16, 0));
        // Combo index 1 is "CD&FP", the verify mode stored as code 1 where the zone keeps its
        // choice.
        child<QComboBox>(*w, QStringLiteral("cboVerifyMode"))->setCurrentIndex(1);
        QVERIFY(click(*w, QStringLiteral("cmdUpdate")));
        // Checked through the stored block, since the line text alone would not tell code 0 from
        // an unlisted mode.
        QCOMPARE(stored(*w, entry, "code"), code);
        QCOMPARE(child<QListView>(*w, QStringLiteral("lstTzone"))->model()->index(entry, 0).data().toString(),
                 line);
        // Shown again: zones from 11 on show the default.
        QCOMPARE(child<QComboBox>(*w, QStringLiteral("cboVerifyMode"))->currentText(),
                 entry >= 80 ? QStringLiteral("System Default VM") : QStringLiteral("CD&FP"));
        // Update only changes the window's block. The terminal is reached only by Read and Write.
        QCOMPARE(sent(), OpList()); // Update never touches the terminal
    }

    // Every editor is changed while nothing is selected. Update must then leave the whole block at
    // its defaults.
    void updateWithoutSelectionChangesNothing_data()
    {
        QTest::addColumn<BlockKind>("kind");
        QTest::newRow("access") << BlockKind::AccessTimeZones;
        QTest::newRow("unlock groups") << BlockKind::UnlockGroups;
        QTest::newRow("holidays") << BlockKind::Holidays;
    }

    void updateWithoutSelectionChangesNothing()
    {
        QFETCH(BlockKind, kind);
        auto w = blockWindow(kind);
        // Ticks every check box the window has, whichever table it shows.
        for (QCheckBox *box : w->findChildren<QCheckBox *>())
            box->setChecked(true);
        for (QTimeEdit *time : w->findChildren<QTimeEdit *>())
            time->setTime(QTime(3, 3));
        // Only the holiday window has txtDays. The other kinds skip this step.
        if (auto *days = w->findChild<QLineEdit *>(QStringLiteral("txtDays")))
            days->setText(QStringLiteral("5"));
        QVERIFY(click(*w, QStringLiteral("cmdUpdate")));
        QCOMPARE(model(*w).block().values(), defaults(kind));
    }

    void unlockGroups()
    {
        auto w = blockWindow(BlockKind::UnlockGroups);
        // Row 9 is group 10. Ticking flags 0 and 3 gives the line "1:0:0:1:0".
        select(*w, "lstUnlockGroup", 9);
        child<QCheckBox>(*w, QStringLiteral("chkUse(0)"))->setChecked(true);
        child<QCheckBox>(*w, QStringLiteral("chkUse(3)"))->setChecked(true);
        QVERIFY(click(*w, QStringLiteral("cmdUpdate")));
        QCOMPARE(
            child<QListView>(*w, QStringLiteral("lstUnlockGroup"))->model()->index(9, 0).data().toString(),
            QStringLiteral("[UnlockGroup.] 10: - 1:0:0:1:0"));

        // Groups 11 to 50 are not listed but travel with the block.
        QList<qint32> onTerminal = defaults(BlockKind::UnlockGroups);
        // Groups are five values wide, so index 49*5+4 = 249 is group 50's fifth flag. No list
        // line shows it, yet Read must bring it into the block.
        onTerminal[49 * 5 + 4] = 1;
        // Index 2*5+1 = 11 is group 3's second flag. Selecting row 2 below shows it as chkUse(1)
        // ticked and chkUse(0) not.
        onTerminal[2 * 5 + 1] = 1;
        putTerminalBlock(BlockKind::UnlockGroups, onTerminal);
        QVERIFY(click(*w, QStringLiteral("cmdRead")));
        QCOMPARE(message(*w), QStringLiteral("Success!"));
        // The whole block matches the terminal, unlisted groups included. This is also what a
        // later Write would send back.
        QCOMPARE(model(*w).block().values(), onTerminal);
        select(*w, "lstUnlockGroup", 2);
        QVERIFY(child<QCheckBox>(*w, QStringLiteral("chkUse(1)"))->isChecked());
        QVERIFY(!child<QCheckBox>(*w, QStringLiteral("chkUse(0)"))->isChecked());
        // Read sends only the one ReadLongInfo, in the shape locked() builds around it.
        QCOMPARE(sent(), locked({Op::ReadLongInfo}));
    }

    // A table that was never read would be replaced by the defaults: the window asks first.
    void unreadTableAsksBeforeWriting_data()
    {
        QTest::addColumn<BlockKind>("kind");
        QTest::newRow("access") << BlockKind::AccessTimeZones;
        QTest::newRow("mode") << BlockKind::ModeTimeZones;
        QTest::newRow("log") << BlockKind::LogTimeZones;
        QTest::newRow("unlock groups") << BlockKind::UnlockGroups;
        QTest::newRow("holidays") << BlockKind::Holidays;
    }

    void unreadTableAsksBeforeWriting()
    {
        QFETCH(BlockKind, kind);
        // Entry values differ from the defaults at index 1. A write of the window's untouched
        // defaults is therefore visible on the terminal.
        QList<qint32> real = defaults(kind);
        real[1] = 9;
        putTerminalBlock(kind, real);
        auto w = blockWindow(kind);

        // Answering No to the warning must leave the terminal untouched, with only the message
        // telling so.
        m_boxes.answer(QMessageBox::No);
        QVERIFY(click(*w, QStringLiteral("cmdWrite")));
        QCOMPARE(m_boxes.takeAsked(),
                 QStringList{schedules::BlockWindow::unreadWarning(schedules::blockLayout(kind))});
        QCOMPARE(message(*w), QStringLiteral("Nothing was written."));
        QCOMPARE(sent(), OpList());
        // The terminal still holds its own table, read here past the window.
        QCOMPARE(terminalBlock(kind), real);

        // With Yes the defaults are written over the terminal's table, which is what the warning
        // is about.
        m_boxes.answer(QMessageBox::Yes);
        QVERIFY(click(*w, QStringLiteral("cmdWrite")));
        QCOMPARE(m_boxes.takeAsked().size(), 1);
        QCOMPARE(message(*w), QStringLiteral("Success!"));
        QCOMPARE(sent(), locked({Op::WriteLongInfo}));
        QCOMPARE(terminalBlock(kind), defaults(kind));

        // Written once, the window's table is the terminal's: no more questions.
        QVERIFY(click(*w, QStringLiteral("cmdWrite")));
        QCOMPARE(m_boxes.takeAsked(), QStringList());
        QCOMPARE(sent(), locked({Op::WriteLongInfo}));
    }

    void readTableIsWrittenWithoutAsking()
    {
        auto w = blockWindow(BlockKind::ModeTimeZones);
        // Read first, so the later Write needs no question and m_boxes is given no answer.
        QVERIFY(click(*w, QStringLiteral("cmdRead")));
        select(*w, "lstTmode", 4);
        child<QComboBox>(*w, QStringLiteral("cmbDoorMode"))->setCurrentIndex(3);
        QVERIFY(click(*w, QStringLiteral("cmdUpdate")));
        QVERIFY(click(*w, QStringLiteral("cmdWrite")));
        QCOMPARE(message(*w), QStringLiteral("Success!"));
        QCOMPARE(sent(), locked({Op::ReadLongInfo}) + locked({Op::WriteLongInfo}));
        // Mode entries are five values wide, so entry 4 starts at index 4*5 = 20, where the door
        // mode 3 must arrive.
        QCOMPARE(terminalBlock(BlockKind::ModeTimeZones).at(4 * 5), 3);
    }

    void holidays_data()
    {
        QTest::addColumn<QString>("days");
        // A refused period leaves the entry's period at 0, its default, as checked below.
        QTest::addColumn<int>("period"); // -1: refused, the period stays
        QTest::newRow("7") << "7" << 7;
        QTest::newRow("0") << "0" << 0;
        // "2.5" rounds half to even, giving 2 rather than 3.
        QTest::newRow("2.5 to even") << "2.5" << 2;
        QTest::newRow("8 refused") << "8" << -1;
        QTest::newRow("-1 refused") << "-1" << -1;
        QTest::newRow("letters refused") << "abc" << -1;
    }

    void holidays()
    {
        QFETCH(QString, days);
        QFETCH(int, period);
        auto w = blockWindow(BlockKind::Holidays);
        select(*w, "lstHoliday", 3);
        child<QDateEdit>(*w, QStringLiteral("dtpHoliday"))->setDate(QDate(2000, 8, 17));
        child<QLineEdit>(*w, QStringLiteral("txtDays"))->setText(days);
        QVERIFY(click(*w, QStringLiteral("cmdUpdate")));
        // Only a refused period raises the question box. A valid one stores silently.
        QCOMPARE(m_boxes.takeAsked(), period < 0
                                          ? QStringList{QStringLiteral("Duration must be from 0 to 7days !")}
                                          : QStringList());
        // The month and the day are stored even when the period is refused.
        QCOMPARE(stored(*w, 3, "month"), 8);
        QCOMPARE(stored(*w, 3, "day"), 17);
        // A refused period leaves the default 0 in place. An accepted one stores the rounded
        // number.
        QCOMPARE(stored(*w, 3, "period"), period < 0 ? 0 : period);
        QCOMPARE(sent(), OpList());
    }

    // Values from a terminal that the controls cannot hold.
    void valuesTheControlsCannotHold()
    {
        QList<qint32> access = defaults(BlockKind::AccessTimeZones);
        // Access entries are five values wide, so index 4 is entry 0's verify-mode code. 12 has no
        // item in the combo.
        access[4] = 12;                 // entry 0: verify mode 12
        // Indices 5 and 6 are entry 1's start hour and minute. 25:70 cannot be shown by a
        // QTimeEdit.
        access[5] = 25, access[6] = 70; // entry 1: start 25:70
        putTerminalBlock(BlockKind::AccessTimeZones, access);
        auto w = blockWindow(BlockKind::AccessTimeZones);
        QVERIFY(click(*w, QStringLiteral("cmdRead")));
        auto *view = child<QListView>(*w, QStringLiteral("lstTzone"));
        QCOMPARE(view->model()->index(0, 0).data().toString(),
                 QStringLiteral("[Tz.] 001 - 1 [S] 00:00 [E] 23:59  [VM] Unknown (12)"));
        select(*w, "lstTzone", 0);
        auto *verifyMode = child<QComboBox>(*w, QStringLiteral("cboVerifyMode"));
        // An unknown code leaves the combo with no item chosen and shows the code in the
        // placeholder.
        QCOMPARE(verifyMode->currentIndex(), -1);
        QCOMPARE(verifyMode->placeholderText(), QStringLiteral("Unknown (12)"));
        QVERIFY(click(*w, QStringLiteral("cmdUpdate")));
        // Update with no combo choice keeps the stored code 12 rather than storing the index -1.
        QCOMPARE(stored(*w, 0, "code"), 12); // kept, not -1

        auto *start = child<QTimeEdit>(*w, QStringLiteral("dtpStart"));
        start->setTime(QTime(6, 15));
        select(*w, "lstTzone", 1);
        // The time edit keeps the 06:15 set before the selection, since 25:70 cannot be shown. The
        // message says that Update would store 06:15.
        QCOMPARE(start->time(), QTime(6, 15)); // left as it was
        QCOMPARE(message(*w),
                 QStringLiteral("Entry 2 holds time 25:70, which the controls cannot show; Update "
                                "stores what they show."));

        QList<qint32> holidays = defaults(BlockKind::Holidays);
        // Holiday entries are three values wide: month, day and period. Index 0 is entry 0's
        // month, and index 4 is entry 1's day.
        holidays[0] = 0;  // month 0
        holidays[4] = 31; // entry 1: 31 January is fine
        putTerminalBlock(BlockKind::Holidays, holidays);
        auto h = blockWindow(BlockKind::Holidays);
        auto *date = child<QDateEdit>(*h, QStringLiteral("dtpHoliday"));
        // A known date is set before Read, so it is visible that the month 0 entry leaves the
        // month at June while the day changes.
        date->setDate(QDate(2000, 6, 10));
        QVERIFY(click(*h, QStringLiteral("cmdRead")));
        select(*h, "lstHoliday", 0);
        // Month 0 cannot be shown, so June stays. The day becomes the stored 1.
        QCOMPARE(date->date(), QDate(2000, 6, 1)); // the month as it was, the day the stored one
        QVERIFY(message(*h).contains(QStringLiteral("month 0")));
        select(*h, "lstHoliday", 1);
        QCOMPARE(date->date(), QDate(2000, 1, 31));
    }

    void refusedTransfersKeepTheBlock_data()
    {
        QTest::addColumn<bool>("lockRefused");
        QTest::addColumn<QString>("expected");
        // Refusing EnableDevice stops the transfer before any read, so only that op is sent.
        QTest::newRow("lock refused") << true << "No Device";
        QTest::newRow("read refused") << false << "ERR_MEMORY";
    }

    void refusedTransfersKeepTheBlock()
    {
        QFETCH(bool, lockRefused);
        QFETCH(QString, expected);
        auto w = blockWindow(BlockKind::Holidays);
        select(*w, "lstHoliday", 0);
        // An entry is changed before the refused Read, so the check below proves that a failed
        // Read discards nothing, unwritten edits included.
        child<QLineEdit>(*w, QStringLiteral("txtDays"))->setText(QStringLiteral("4"));
        QVERIFY(click(*w, QStringLiteral("cmdUpdate")));
        const QList<qint32> before = model(*w).block().values();
        QVERIFY(m_terminal->setFault(Fault::RefuseOp,
                                     qint32(lockRefused ? Op::EnableDevice : Op::ReadLongInfo), 7));
        QVERIFY(click(*w, QStringLiteral("cmdRead")));
        QCOMPARE(message(*w), expected);
        // The block is the same as before the failed Read.
        QCOMPARE(model(*w).block().values(), before);
        QCOMPARE(sent(), lockRefused ? ops({Op::EnableDevice}) : locked({Op::ReadLongInfo}));
    }

    // What was written is what a restarted terminal hands back.
    void writtenTablesSurviveARestart_data()
    {
        QTest::addColumn<BlockKind>("kind");
        QTest::addColumn<QString>("list");
        QTest::newRow("access") << BlockKind::AccessTimeZones << "lstTzone";
        QTest::newRow("mode") << BlockKind::ModeTimeZones << "lstTmode";
        QTest::newRow("log") << BlockKind::LogTimeZones << "lstTzLog";
        QTest::newRow("unlock groups") << BlockKind::UnlockGroups << "lstUnlockGroup";
        QTest::newRow("holidays") << BlockKind::Holidays << "lstHoliday";
    }

    void writtenTablesSurviveARestart()
    {
        QFETCH(BlockKind, kind);
        QFETCH(QString, list);
        auto w = blockWindow(kind);
        QVERIFY(click(*w, QStringLiteral("cmdRead")));
        // Rows 0, 3 and 9 get values derived from the row. For example, row 3 gets time 09:15,
        // combo index 3 % count and days 3.
        for (int row : {0, 3, 9}) {
            select(*w, list.toLatin1().constData(), row);
            for (QTimeEdit *time : w->findChildren<QTimeEdit *>())
                time->setTime(QTime(row + 6, row * 5));
            for (QComboBox *box : w->findChildren<QComboBox *>())
                box->setCurrentIndex(row % box->count());
            // Character 7 of names like "chkUse(3)" is the digit. Box n is ticked when n+row is
            // even, so row 3 ticks boxes 1 and 3.
            for (QCheckBox *box : w->findChildren<QCheckBox *>())
                box->setChecked((box->objectName().at(7).digitValue() + row) % 2 == 0);
            // Row 9 gets 29 October, so every month and day differ between the three rows.
            if (auto *date = w->findChild<QDateEdit *>())
                date->setDate(QDate(2000, row + 1, row + 20));
            if (auto *days = w->findChild<QLineEdit *>(QStringLiteral("txtDays")))
                days->setText(QString::number(row % 8));
            QVERIFY(click(*w, QStringLiteral("cmdUpdate")));
        }
        const QList<qint32> written = model(*w).block().values();
        // Guards against a row set that happens to produce the defaults, which a restarted
        // terminal would return anyway.
        QVERIFY(written != defaults(kind));
        QVERIFY(click(*w, QStringLiteral("cmdWrite")));
        QCOMPARE(message(*w), QStringLiteral("Success!"));

        // The emulator process is stopped and started again. A fresh window then reads what the
        // restarted terminal kept.
        QVERIFY(m_terminal->emulator().terminate());
        QVERIFY(m_terminal->emulator().start());
        // The old connection's socket ended with the process, so the control reconnects to the
        // restarted emulator's port.
        control().Disconnect();
        QVERIFY(control().ConnectByIP(1, QStringLiteral("127.0.0.1"), m_terminal->emulator().tcpPort(), 0));
        auto fresh = blockWindow(kind);
        QVERIFY(click(*fresh, QStringLiteral("cmdRead")));
        QCOMPARE(message(*fresh), QStringLiteral("Success!"));
        // The restarted terminal hands back the written values exactly.
        QCOMPARE(model(*fresh).block().values(), written);
    }

    void daylightOffsets_data()
    {
        QTest::addColumn<QString>("offset");
        QTest::addColumn<bool>("written");
        QTest::newRow("3 written") << "3" << true;
        QTest::newRow("0 written") << "0" << true;
        // The offset must be from 0 to 3 hours. "3abc" and an empty field are refused like 4 and
        // -1.
        QTest::newRow("4 refused") << "4" << false;
        QTest::newRow("-1 refused") << "-1" << false;
        QTest::newRow("number and letters refused") << "3abc" << false;
        QTest::newRow("empty refused") << "" << false;
    }

    void daylightOffsets()
    {
        QFETCH(QString, offset);
        QFETCH(bool, written);
        schedules::DayLightWindow w(*m_context);
        child<QDateEdit>(w, QStringLiteral("dtpDate(0)"))->setDate(QDate(2024, 3, 24));
        child<QTimeEdit>(w, QStringLiteral("dtpTime(0)"))->setTime(QTime(2, 0));
        child<QDateEdit>(w, QStringLiteral("dtpDate(1)"))->setDate(QDate(2024, 10, 27));
        child<QTimeEdit>(w, QStringLiteral("dtpTime(1)"))->setTime(QTime(3, 30));
        child<QLineEdit>(w, QStringLiteral("txtOffset"))->setText(offset);
        // The daylight blocks were never read, so the write asks first. Yes lets it go ahead.
        m_boxes.answer(QMessageBox::Yes); // writing over what was not read
        QVERIFY(click(w, QStringLiteral("cmdWrite")));
        const QStringList asked = m_boxes.takeAsked();
        if (!written) {
            QCOMPARE(asked, QStringList{QStringLiteral("offset must be from 0 to 3 hours !")});
            // A bad offset is refused before the confirmation and before any request to the
            // terminal.
            QCOMPARE(sent(), OpList()); // refused before the terminal is touched
            return;
        }
        QCOMPARE(asked.size(), 1);
        QCOMPARE(message(w), QStringLiteral("Success!"));
        // Begin and end are each written with WriteLongInfo, then the offset with SetDeviceInfo.
        QCOMPARE(sent(), locked({Op::WriteLongInfo, Op::WriteLongInfo, Op::SetDeviceInfo}));
        QList<qint32> begin(4), end(4);
        QVERIFY(control().ReadLongInfo(1, 1, begin));
        QVERIFY(control().ReadLongInfo(1, 2, end));
        // The begin block is month, day, hour, minute: 24 March 02:00 gives {3, 24, 2, 0}.
        QCOMPARE(begin, (QList<qint32>{3, 24, 2, 0}));
        QCOMPARE(end, (QList<qint32>{10, 27, 3, 30}));

        // A second window starts in its load state, so its fields can only come from reading the
        // terminal.
        schedules::DayLightWindow reader(*m_context);
        QVERIFY(click(reader, QStringLiteral("cmdRead")));
        QCOMPARE(message(reader), QStringLiteral("Success!"));
        QCOMPARE(child<QLineEdit>(reader, QStringLiteral("txtOffset"))->text(), offset);
        QCOMPARE(child<QDateEdit>(reader, QStringLiteral("dtpDate(1)"))->date().month(), 10);
        QCOMPARE(child<QTimeEdit>(reader, QStringLiteral("dtpTime(1)"))->time(), QTime(3, 30));
    }

    void daylightReadOfValuesThePickersCannotHold()
    {
        // Month 0 and end hour 24 are values that no date or time picker can hold.
        QVERIFY(control().WriteLongInfo(1, 1, QList<qint32>{0, 15, 2, 0}));
        QVERIFY(control().WriteLongInfo(1, 2, QList<qint32>{10, 27, 24, 0}));
        sent();
        schedules::DayLightWindow w(*m_context);
        auto *begin = child<QDateEdit>(w, QStringLiteral("dtpDate(0)"));
        const QDate before = begin->date();
        QVERIFY(click(w, QStringLiteral("cmdRead")));
        // The begin picker keeps its earlier date rather than taking month 0.
        QCOMPARE(begin->date(), before);
        // The end date is readable, so day 27 arrives even though its time does not.
        QCOMPARE(child<QDateEdit>(w, QStringLiteral("dtpDate(1)"))->date().day(), 27);
        QCOMPARE(message(w),
                 QStringLiteral("Success! The pickers cannot show the daylight-saving begin date 00-15, "
                                "daylight-saving end time 24:00; they keep what they showed."));
        // Read, the window writes without asking.
        QVERIFY(click(w, QStringLiteral("cmdWrite")));
        QCOMPARE(message(w), QStringLiteral("Success!"));
        QCOMPARE(m_boxes.takeAsked(), QStringList());
    }

    void daylightStopsAtTheFirstFailure()
    {
        // The fault makes the end write fail, as the message shows, while the begin write goes
        // through.
        QVERIFY(m_terminal->setFault(Fault::RefuseArgument, qint32(Op::WriteLongInfo), 2));
        schedules::DayLightWindow w(*m_context);
        child<QDateEdit>(w, QStringLiteral("dtpDate(0)"))->setDate(QDate(2024, 4, 5));
        m_boxes.answer(QMessageBox::Yes);
        QVERIFY(click(w, QStringLiteral("cmdWrite")));
        QCOMPARE(m_boxes.takeAsked().size(), 1);
        QCOMPARE(message(w),
                 QStringLiteral("Begin written; end refused (ERR_NON_CARRYOUT); offset not sent."));
        // After the refusal no SetDeviceInfo follows: the steps stop at the first failure.
        QCOMPARE(sent(), locked({Op::WriteLongInfo, Op::WriteLongInfo}));
        QList<qint32> begin(4);
        QVERIFY(control().ReadLongInfo(1, 1, begin));
        // 5 April gives month 4 and day 5. The begin write is not undone.
        QCOMPARE(begin.mid(0, 2), (QList<qint32>{4, 5})); // the step before the failure stays applied
    }

    void bellUseFlagAboveOne()
    {
        // Bell tables here keep use flags from index 0, hours from 24 and minutes from 48. Bell 0
        // is therefore at 07:15 and bell 1 at 12:00.
        terminal::BellTable table{};
        // A use flag of 5, above one, shows as not ticked.
        table[0] = 5;
        table[1] = 1;
        table[24] = 7, table[48] = 15;
        table[25] = 12, table[49] = 0;
        QVERIFY(control().SetBellTime(1, 2, table));
        sent();
        schedules::BellWindow w(*m_context);
        w.show();
        saveScreenshot(w, w.objectName());
        QVERIFY(click(w, QStringLiteral("cmdRead")));
        QCOMPARE(message(w), QStringLiteral("Success!"));
        // Read sends GetBellTime only.
        QCOMPARE(sent(), locked({Op::GetBellTime}));
        QVERIFY(!child<QCheckBox>(w, QStringLiteral("chkValid(0)"))->isChecked());
        QVERIFY(child<QCheckBox>(w, QStringLiteral("chkValid(1)"))->isChecked());
        // The hour and minute are shown even for a bell whose flag does not tick it.
        QCOMPARE(child<QLineEdit>(w, QStringLiteral("txtHour(0)"))->text(), QStringLiteral("7"));
        QCOMPARE(child<QLineEdit>(w, QStringLiteral("txtMinute(0)"))->text(), QStringLiteral("15"));
        // The count 2 given to SetBellTime is what the count field shows.
        QCOMPARE(child<QLineEdit>(w, QStringLiteral("txtBellCount"))->text(), QStringLiteral("2"));

        QVERIFY(click(w, QStringLiteral("cmdWrite")));
        QCOMPARE(message(w), QStringLiteral("Success!"));
        QCOMPARE(sent(), locked({Op::SetBellTime}));
        qint32 count = 0;
        terminal::BellTable back{};
        QVERIFY(control().GetBellTime(1, count, back));
        // On writing back, the unticked bell's flag becomes 0. All other values, the count
        // included, come back unchanged.
        table[0] = 0; // written back as not used
        QCOMPARE(back, table);
        QCOMPARE(count, 2);
    }

    void bellFieldsWithoutANumber_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("letters") << "txtHour(4)"
                                 << "x7"
                                 << "Point 5 hour must be a number from 0 to 255, not \"x7\".";
        QTest::newRow("above a byte") << "txtMinute(20)"
                                      << "300"
                                      << "Point 21 minute must be a number from 0 to 255, not \"300\".";
        QTest::newRow("count") << "txtBellCount"
                               << ""
                               << "Bell Count must be a number from -2147483647 to 2147483646, not \"\".";
    }

    void bellFieldsWithoutANumber()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        schedules::BellWindow w(*m_context);
        // Read fills every field with a number, so the single edit below is the only field that
        // fails.
        QVERIFY(click(w, QStringLiteral("cmdRead"))); // every field holds a number now
        sent();
        child<QLineEdit>(w, field)->setText(text);
        QVERIFY(click(w, QStringLiteral("cmdWrite")));
        QCOMPARE(message(w), expected);
        // A field without a number stops the write before anything is sent.
        QCOMPARE(sent(), OpList());
    }
};

// QTEST_MAIN creates a full QApplication here, which the windows under test need. The terminal
// reader test, by contrast, runs without a GUI.
QTEST_MAIN(TestScheduleWindows)
#include "tst_schedule_windows.moc"
