// The tool windows in the program: one user of the terminal at a time (a tool-window command refused
// during a pull, a scheduled pull put off during a tool-window command), the table of windows (each made
// once, destroyed with the main window) and the events handed to the event monitor.

#include "seams/clock.h"
#include "seams/dialogs.h"
#include "events/eventlistmodel.h"
#include "events/eventwindow.h"
#include "shell/mainwindow.h"
#include "shell/progresslogwindow.h"
#include "tests/shell/pullfixture.h"
#include "tests/support/requestrecorder.h"
#include "terminal/termctl.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace kelvara;
using namespace kelvara::shell;
using namespace kelvara::pull;
using namespace kelvara::seams;
using kelvara::shell::test::punch;
using kelvara::terminal::protocol::Op;

namespace {

const QDate kToday(2024, 5, 6);

// Finds a push button by object name anywhere below w, so the same helper reaches a button on the
// main form and one inside a tool window.
QPushButton *button(QWidget *w, const QString &name)
{
    return w->findChild<QPushButton *>(name);
}

// Reads the text of the descendant label named lblMessage; tests use it on a tool window to see
// that window's own result line.
QString message(QWidget *w)
{
    return w->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
}

// Simulates one scheduler minute: it fixes the clock at kToday plus hhmm (for example "08:30"
// gives 2024-05-06 08:30) and then emits Timer1's timeout directly, so the tick runs at once
// instead of waiting for the real timer.
void tick(MainWindow &w, const QString &hhmm)
{
    Clock::setFixed(QDateTime(kToday, QTime::fromString(hhmm, QStringLiteral("HH:mm"))));
    QVERIFY(QMetaObject::invokeMethod(test::form(w).Timer1, "timeout"));
}

// True once the main window shows the pull's summary; the scheduler tests use it to tell whether a
// scheduled pull has run.
bool finishedPull(MainWindow &w)
{
    return test::form(w).lblMessage->text().startsWith(QLatin1String("Proses Transfer SELESAI ("));
}

} // namespace

// One PullFixture serves every test function: the database is started once in initTestCase, and
// each test resets the tables and the terminal it needs.
class TestToolFrame : public QObject
{
    Q_OBJECT

    test::PullFixture m_fx{QStringLiteral("tst_toolframe")};

    // Resets the database to staff 101 to 105 and starts the emulator with one arrival for each.
    // The minute is e - 70, so 101 punches at 07:31 and 105 at 07:35. Because of &&, the terminal
    // is not started if the reset fails, and m_fx.error() then holds the reason.
    bool startFiveArrivals()
    {
        QList<int> staff;
        QList<test::Punch> arrivals;
        for (int e = 101; e <= 105; ++e) {
            staff << e;
            arrivals << punch(e, QStringLiteral("2024-05-06 07:%1").arg(e - 70));
        }
        return m_fx.resetDatabase(staff) && m_fx.startTerminal(arrivals);
    }

    // A main window connected to the terminal through a request recorder, with frmSystemInfo open.
    std::unique_ptr<MainWindow> connectedWithSystemInfo(testsupport::RequestRecorder &recorder,
                                                        QWidget *&tool)
    {
        return m_fx.connectedWithToolWindow(recorder, QStringLiteral("cmdSystemInfo"), tool);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test locations, so settings and files the program
        // writes stay out of the user's own.
        QStandardPaths::setTestModeEnabled(true);
        // The database is started once for the whole class, and each test resets the tables it
        // needs.
        QVERIFY2(m_fx.startDatabase(), qPrintable(m_fx.error()));
    }

    void init()
    {
        seams::Dialogs::setTestMode(true);
        // init runs before each test function, so each test starts from the same fixed time
        // whatever an earlier tick set.
        Clock::setFixed(QDateTime());
    }

    // Runs after each test function, so a time fixed by tick does not carry into the next test.
    void cleanup() { Clock::setFixed(QDateTime()); }

    // A command clicked in the tool window while a pull runs is refused and sends no request. Once
    // the pull is over, the same click goes through.
    void toolWindowCommandRefusedDuringAPull()
    {
        QVERIFY2(startFiveArrivals(), qPrintable(m_fx.error()));
        testsupport::RequestRecorder recorder;
        QWidget *tool = nullptr;
        auto w = connectedWithSystemInfo(recorder, tool);
        QVERIFY(w && w->terminalConnected());
        // While a tool window is open, the main window stays hidden.
        QVERIFY(tool && tool->isVisible() && !w->isVisible());

        QString shown;
        // Seeded with 0xFFFF so that the empty-list comparison below fails if the callback never
        // ran, instead of passing on a list that was never filled.
        QList<quint16> sentByTheCommand{0xFFFF};
        // The first lambda recognises the pull's per-record "Proses ID [" message, and the second
        // acts at that moment. during.fired() proves afterwards that the action ran inside the
        // pull.
        test::DuringPull during(
            [&] { return test::form(w).lblMessage->text().startsWith(QLatin1String("Proses ID [")); },
            [&] {
                // Drops the ops recorded so far, so sentByTheCommand holds only what the clicked
                // command sent.
                recorder.takeOps();
                QTest::mouseClick(button(tool, QStringLiteral("cmdGetDeviceStaus")), Qt::LeftButton);
                shown = message(tool);
                sentByTheCommand = recorder.takeOps();
            });
        // The whole pull runs inside this click, and the DuringPull action runs from within it.
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton); // "Tarik Semua Data"
        QVERIFY(during.fired());
        QCOMPARE(shown,
                 QStringLiteral("The terminal is in use by a pull of its attendance log; this command was not sent."));
        QCOMPARE(sentByTheCommand, QList<quint16>());
        // The refused command did not disturb the pull: all five arrivals went through.
        QCOMPARE(test::form(w).lblMessage->text(),
                 QStringLiteral("Proses Transfer SELESAI (5 data diproses)\r\n5/5 (S:5 D:0 G:0) - 100%"));
        QCOMPARE(m_fx.postedRows().size(), 5);

        // Once the pull is over the same command goes through.
        recorder.takeOps();
        QTest::mouseClick(button(tool, QStringLiteral("cmdGetDeviceStaus")), Qt::LeftButton);
        QCOMPARE(message(tool), QStringLiteral("(1) = Manager count = 0"));
        // The accepted command sends exactly these three requests, in this order.
        QCOMPARE(recorder.takeOps(), (QList<quint16>{quint16(Op::EnableDevice), quint16(Op::GetDeviceStatus),
                                                     quint16(Op::EnableDevice)}));
    }

    // A tool button pressed during a pull opens its window, which says at once that the pull holds the
    // terminal and refuses its commands until the pull is over.
    void toolWindowOpenedDuringAPullSaysSo()
    {
        QVERIFY2(startFiveArrivals(), qPrintable(m_fx.error()));
        testsupport::RequestRecorder recorder;
        auto w = m_fx.window();
        // The recorder listens on its own port and is given the emulator's. The window is pointed
        // at the recorder's port, so every request it makes passes through the recorder.
        QVERIFY(recorder.start(m_fx.terminal().tcpPort()));
        test::typeInto(test::form(w).txtPortNo, QString::number(recorder.port()));
        w->show();
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QVERIFY(w->terminalConnected());

        // A QPointer becomes null if the window is destroyed, so the checks after the pull cannot
        // touch a deleted widget.
        QPointer<QWidget> tool;
        QString shownAtOpening, shownAfterCommand;
        QList<quint16> sentByTheCommand{0xFFFF};
        test::DuringPull during(
            [&] { return test::form(w).lblMessage->text().startsWith(QLatin1String("Proses ID [")); },
            [&] {
                QTest::mouseClick(button(w.get(), QStringLiteral("cmdSystemInfo")), Qt::LeftButton);
                tool = test::existingToolWindow(*w, QStringLiteral("cmdSystemInfo"));
                // No window was opened: the action stops here, and the QVERIFY on tool after the
                // pull fails.
                if (!tool)
                    return;
                shownAtOpening = message(tool);
                // Drops the ops recorded so far, so sentByTheCommand holds only the refused
                // command's traffic.
                recorder.takeOps();
                QTest::mouseClick(button(tool, QStringLiteral("cmdGetDeviceStaus")), Qt::LeftButton);
                shownAfterCommand = message(tool);
                sentByTheCommand = recorder.takeOps();
            });
        QTest::mouseClick(test::form(w).Command1, Qt::LeftButton);
        QVERIFY(during.fired());
        // The window opened during the pull is still shown once the pull has ended.
        QVERIFY(tool && tool->isVisible());
        QCOMPARE(shownAtOpening, QStringLiteral("The terminal is in use by a pull of its attendance log; its "
                                                "commands are not sent until it is over."));
        QCOMPARE(shownAfterCommand,
                 QStringLiteral("The terminal is in use by a pull of its attendance log; this command was not sent."));
        QCOMPARE(sentByTheCommand, QList<quint16>());
        QCOMPARE(m_fx.postedRows().size(), 5); // the pull went on to its end

        // The pull is over: the window's commands go through.
        QTest::mouseClick(button(tool, QStringLiteral("cmdGetDeviceStaus")), Qt::LeftButton);
        QCOMPARE(message(tool), QStringLiteral("(1) = Manager count = 0"));
    }

    // The tools menu, seen at the window's first size and reached by keyboard, opens every tool window
    // (the six whose buttons the form hides too) and the status of every terminal.
    void toolsMenuOpensEveryWindow()
    {
        QVERIFY2(startFiveArrivals(), qPrintable(m_fx.error()));
        auto w = m_fx.window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QVERIFY(w->terminalConnected());
        QMenuBar *bar = w->menuBar();
        QVERIFY(bar->isVisible());
        // The menu bar must fit wholly inside the window at its first size.
        QVERIFY(w->rect().contains(bar->geometry()));
        auto *menu = w->findChild<QMenu *>(QStringLiteral("mnuTools"));
        QVERIFY(menu);
        // Alt+A must open mnuTools. QTRY_VERIFY keeps processing events until the popup shows.
        QTest::keyClick(w.get(), Qt::Key_A, Qt::AltModifier);
        QTRY_VERIFY(menu->isVisible());
        // Closes the menu; the actions are then triggered directly.
        QTest::keyClick(menu, Qt::Key_Escape);

        // Seventeen names in menu order. Comparing whole lists checks the order, and also that the
        // menu holds no action beyond these.
        const QStringList expected{"frmEnroll",      "frmLog",         "frmSystemInfo", "frmSerialNo",
                                   "frmBellInfo",    "frmLockCtl",     "frmDepartment", "frmDaigong",
                                   "frmTzone",       "frmTzLog",       "frmTmode",      "frmHoliday",
                                   "frmDayLight",    "frmUnlockGroup", "frmScreenSaver", "frmEvent",
                                   "frmStatus"};
        QStringList opened;
        for (QAction *action : menu->actions()) {
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
            action->trigger();
            // The action's object name, minus its first three characters, is the name
            // existingToolWindow looks a window up by (elsewhere in this file, the opener button's
            // name).
            QPointer<QWidget> tool = test::existingToolWindow(*w, action->objectName().mid(3));
            QVERIFY2(tool && tool->isVisible(), qPrintable(action->text()));
            opened << tool->objectName();
            tool->close();
            // Closing a tool window brings the main window back. The loop waits for that before
            // triggering the next action.
            QTRY_VERIFY(w->isVisible());
        }
        QCOMPARE(opened, expected);
    }

    // A scheduled pull time that falls during a tool-window command is logged as put off, and the
    // pull then runs once at the next tick.
    void scheduledPullWaitsForAToolWindowCommand()
    {
        QVERIFY2(startFiveArrivals(), qPrintable(m_fx.error()));
        testsupport::RequestRecorder recorder;
        QWidget *tool = nullptr;
        auto w = connectedWithSystemInfo(recorder, tool);
        QVERIFY(w && tool);
        // With Text1 at 08:30 and Text2 emptied, 08:30 is the pull time the ticks below are tested
        // against.
        test::form(w).Text1->setText(QStringLiteral("08:30"));
        test::form(w).Text2->clear();
        // 08:28 is not a pull time, so this tick pulls nothing.
        tick(*w, QStringLiteral("08:28"));
        QVERIFY(!finishedPull(*w));

        // The scheduler's tick comes while the command lets pending events run, holding the terminal.
        test::DuringPull during([&] { return message(tool) == u"Working..."; },
                                [&] { tick(*w, QStringLiteral("08:30")); });
        // The predicate matches the "Working..." message the tool window shows while its command
        // holds the terminal. The 08:30 tick is fired exactly then.
        QTest::mouseClick(button(tool, QStringLiteral("cmdGetDeviceStaus")), Qt::LeftButton);
        QVERIFY(during.fired());
        QCOMPARE(message(tool), QStringLiteral("(1) = Manager count = 0")); // the command was not cut
        QCOMPARE(recorder.takeOps(), (QList<quint16>{quint16(Op::EnableDevice), quint16(Op::GetDeviceStatus),
                                                     quint16(Op::EnableDevice)}));
        QVERIFY(!finishedPull(*w));
        // The 08:30 tick posted nothing, because the terminal was busy.
        QVERIFY(m_fx.postedRows().isEmpty());
        ProgressLogWindow *log = test::progressLog(*w);
        // The postponement is logged once, naming the busy window by its caption.
        QCOMPARE(test::logForm(log).List1->count(), 1);
        QCOMPARE(
            test::logForm(log).List1->item(0)->text(),
            QStringLiteral("08:30 Penarikan terjadwal ditunda: Mesin sedang dipakai (Manage System Info). "
                           "Dicoba lagi pada menit berikutnya."));

        // The next tick takes the pull although 08:31 is no pull time.
        tick(*w, QStringLiteral("08:31"));
        QVERIFY(finishedPull(*w));
        QCOMPARE(m_fx.postedRows().size(), 5);
        // And only once.
        tick(*w, QStringLiteral("08:32"));
        // The earlier takeOps drained the command's traffic, so the single Hello counted here was
        // sent by the 08:31 pull. The 08:32 tick started no further one.
        QCOMPARE(recorder.takeOps().count(quint16(Op::Hello)), 1);
    }

    // A tool window that gives the terminal a new device id changes the number the program addresses it
    // by: the next pull and "Lihat Data" use it, and the terminal list shows it.
    void deviceIdWrittenByAToolWindowIsWhatTheNextReadUses_data()
    {
        // read names what reads the terminal after the id change: the main window's Command1, or
        // "FrmLog2", which selects the progress log's own Command1.
        QTest::addColumn<QString>("read");
        QTest::newRow("Tarik Semua Data") << "Command1";
        QTest::newRow("Lihat Data") << "FrmLog2";
    }

    void deviceIdWrittenByAToolWindowIsWhatTheNextReadUses()
    {
        QFETCH(QString, read);
        QVERIFY2(startFiveArrivals(), qPrintable(m_fx.error()));
        testsupport::RequestRecorder recorder;
        QWidget *tool = nullptr;
        auto w = connectedWithSystemInfo(recorder, tool);
        QVERIFY(w && tool);
        ProgressLogWindow *log = test::progressLog(*w);

        // Selects index 1 of cmbSatus, then writes 7 through cmdSetDeviceInfo.
        tool->findChild<QComboBox *>(QStringLiteral("cmbSatus"))->setCurrentIndex(2 - 1);
        auto *value = tool->findChild<QLineEdit *>(QStringLiteral("txtSetDevInfo"));
        value->clear();
        QTest::keyClicks(value, QStringLiteral("7"));
        QTest::mouseClick(button(tool, QStringLiteral("cmdSetDeviceInfo")), Qt::LeftButton);
        QCOMPARE(message(tool), QStringLiteral("Success!"));
        // The write also changes the number the main window addresses the terminal by, and its
        // combo box follows.
        QCOMPARE(w->machineNumber(), 7);
        QCOMPARE(test::form(w).cmbMachineNumber->currentText(), QStringLiteral("7"));
        tool->close();

        // The FrmLog2 row reads through the progress log: five lines, the fifth ending "Sukses".
        if (read == u"FrmLog2") {
            QTest::mouseClick(test::logForm(log).Command1, Qt::LeftButton);
            QCOMPARE(test::logForm(log).List1->count(), 5);
            QVERIFY2(test::logForm(log).List1->item(4)->text().endsWith(QLatin1String("Sukses")),
                     qPrintable(test::logForm(log).List1->item(4)->text()));
        } else {
            QTest::mouseClick(button(w.get(), read), Qt::LeftButton);
            QCOMPARE(test::form(w).lblMessage->text(),
                     QStringLiteral("Proses Transfer SELESAI (5 data diproses)\r\n5/5 (S:5 D:0 G:0) - 100%"));
        }
        // Whichever way the terminal was read, all five arrivals were posted and the number is
        // still 7.
        QCOMPARE(m_fx.postedRows().size(), 5);
        QCOMPARE(w->machineNumber(), 7);
    }

    void eachWindowOnceAndGoneWithTheMainWindow_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("unloads"); // Exit unloads it: opened again, it starts afresh
        // Every window unloads on Exit: opened again, it shows what it shows at load.
        const char *const unloading[][2] = {
            {"cmdSystemInfo", "frmSystemInfo"}, {"cmdProuctCode", "frmSerialNo"},
            {"cmdLockCtl", "frmLockCtl"},       {"cmdEvent", "frmEvent"},
            {"cmdEnrollData", "frmEnroll"},     {"btnTZone", "frmTzone"},
            {"btnOpModeTZ", "frmTmode"},        {"btnLogTZ", "frmTzLog"},
            {"btnLockGroup", "frmUnlockGroup"}, {"btnHoliday", "frmHoliday"},
            {"btnDaylight", "frmDayLight"},     {"cmdBellInfo", "frmBellInfo"},
            {"cmdDepart", "frmDepartment"},     {"cmdDaigong", "frmDaigong"},
            {"cmdScreenSaver", "frmScreenSaver"}, {"cmdLogData", "frmLog"},
        };
        // Each row is named after its opener button. Every row here has unloads set to true, so
        // the !unloads branches in the test are not taken for this data.
        for (const auto &row : unloading)
            QTest::newRow(row[0]) << row[0] << row[1] << true;
    }

    void eachWindowOnceAndGoneWithTheMainWindow()
    {
        QFETCH(QString, button);
        QFETCH(QString, window);
        QFETCH(bool, unloads);
        // A terminal with no punches; only the windows matter here.
        QVERIFY2(m_fx.startTerminal({}), qPrintable(m_fx.error()));
        auto w = m_fx.window();
        w->show();
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QVERIFY(w->terminalConnected());
        QPushButton *opener = ::button(w.get(), button);
        QVERIFY(opener);
        // No window exists before its button is first clicked.
        QVERIFY(!test::existingToolWindow(*w, button)); // made on first use only

        QPointer<QWidget> first;
        // Two rounds: opening the window again after Exit must work too, and for unloading windows
        // it gives a new object.
        for (int round = 0; round < 2; ++round) {
            opener->click(); // the event monitor's button is hidden, but its command works
            QPointer<QWidget> tool = test::existingToolWindow(*w, button);
            QVERIFY(tool);
            if (round == 0)
                first = tool;
            if (!unloads)
                QCOMPARE(tool.data(), first.data());
            QCOMPARE(tool->objectName(), window);
            QVERIFY(tool->isVisible());
            // While a tool window shows, the main window is hidden.
            QVERIFY(!w->isVisible());
            QVERIFY(test::form(w).Timer1->isActive()); // the scheduler keeps running meanwhile
            if (QPushButton *exit = ::button(tool, QStringLiteral("cmdExit")))
                QTest::mouseClick(exit, Qt::LeftButton);
            else
                tool->close(); // frmEvent and frmLockCtl close by their close box
            // Closing the tool window shows the main window again.
            QVERIFY(w->isVisible());
            if (unloads)
                QTRY_VERIFY(tool.isNull());
            else
                QVERIFY(!tool->isVisible());
        }
        // Counts top-level widgets carrying the window's name: none after an unloading Exit,
        // exactly one for a kept window, and never a second copy.
        int named = 0;
        for (QWidget *top : QApplication::topLevelWidgets())
            named += top->objectName() == window;
        QCOMPARE(named, unloads ? 0 : 1);

        // Destroying the main window must also destroy the first window it made; for unloading
        // rows that window is already gone.
        w.reset();
        QVERIFY(first.isNull());
    }

    // Every event of the control goes to the event monitor, which is made for it, hidden, when needed.
    void eventsReachTheMonitor()
    {
        QVERIFY2(m_fx.startTerminal({}), qPrintable(m_fx.error()));
        auto w = m_fx.window();
        w->show();
        // The event monitor does not exist until the first event arrives.
        QVERIFY(!test::existingToolWindow(*w, QStringLiteral("cmdEvent")));
        const QString event = QStringLiteral(
            "<Message><Year>2024</Year><Month>3</Month><Day>5</Day><Hour>8</Hour><Minute>7</Minute>"
            "<Second>9</Second><Weekday>3</Weekday><MachineType>T</MachineType><MachineID>1</MachineID>"
            "<EventType>DoorBell</EventType><InputType>Button</InputType></Message>");
        // The same XML event is delivered twice straight through TermCtl1's OnReceiveEventXML.
        for (int n = 1; n <= 2; ++n)
            QVERIFY(QMetaObject::invokeMethod(test::form(w).TermCtl1, "OnReceiveEventXML", Q_ARG(QString, event)));
        auto *monitor =
            qobject_cast<events::EventWindow *>(test::existingToolWindow(*w, QStringLiteral("cmdEvent")));
        QVERIFY(monitor);
        QVERIFY(!monitor->isVisible());
        QVERIFY(w->isVisible());
        // Each event makes one line: date and time unpadded, MachineType:MachineID in brackets,
        // then the event type and the InputType.
        QCOMPARE(monitor->model()->lines(),
                 QStringList(2, QStringLiteral("2024-3-5 8:7:9 [T:1] DoorBell, InputType=Button")));
    }
};

QTEST_MAIN(TestToolFrame)
#include "tst_toolframe.moc"
