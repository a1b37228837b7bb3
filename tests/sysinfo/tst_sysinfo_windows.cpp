// frmSystemInfo, frmSerialNo and frmLockCtl against the emulator, each built from a context alone (no main
// window, no database). A request recorder between the control and the emulator shows what was sent.

#include "tests/support/connectedterminal.h"
#include "frame/toolcontext.h"
#include "sysinfo/lockcontrolwindow.h"
#include "sysinfo/serialnumberwindow.h"
#include "sysinfo/systeminfowindow.h"
#include "tests/support/windowprobe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace kelvara;
using namespace kelvara::testsupport;
using kelvara::terminal::protocol::Fault;
using kelvara::terminal::protocol::Op;

namespace {

// The three operations that a single locked command sends: the lock, the command and the release,
// with both ends being Op::EnableDevice.
const OpList kLockedPair(Op op)
{
    return ops({Op::EnableDevice, op, Op::EnableDevice});
}

// The window as the program makes it: closing it unloads it.
QWidget *newWindow(const QString &name, const frame::ToolContext &context)
{
    // Any name other than frmSystemInfo and frmSerialNo falls through to the door-lock window.
    if (name == u"frmSystemInfo")
        return new sysinfo::SystemInfoWindow(context);
    if (name == u"frmSerialNo")
        return new sysinfo::SerialNumberWindow(context);
    return new sysinfo::LockControlWindow(context);
}

// A window the test owns: closing it does not delete it.
std::unique_ptr<QWidget> makeWindow(const QString &name, const frame::ToolContext &context)
{
    std::unique_ptr<QWidget> w(newWindow(name, context));
    // Keeps the widget alive across close(), so the unique_ptr stays its only owner and deletes it
    // once.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    return w;
}

} // namespace

class TestSysinfoWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::ConnectedTerminal> m_terminal;
    std::unique_ptr<frame::ToolContext> m_context;

    terminal::TerminalAccess &access() { return m_terminal->access(); }
    // Takes the operations the recorder has seen since the previous call, so each call sees only
    // what was sent after the last one.
    OpList sent() { return m_terminal->requests().takeOps(); }

    // The window's setting list on `index` and the value field holding `text`.
    static void chooseSetting(QWidget &w, int index, const QString &text = {})
    {
        // The list is zero-based while settings are numbered from 1, so setting 23 is item 22. The
        // field is cleared first and the text is then typed key by key, as a user would.
        child<QComboBox>(w, QStringLiteral("cmbSatus"))->setCurrentIndex(index - 1);
        auto *field = child<QLineEdit>(w, QStringLiteral("txtSetDevInfo"));
        field->clear();
        QTest::keyClicks(field, text);
    }

    // A setting as the terminal holds it, read with the window's own command.
    QString readSetting(QWidget &w, int index)
    {
        chooseSetting(w, index);
        click(w, QStringLiteral("cmdGetDeviceInfo"));
        // Throws away the lock pair that this read sends, so the caller's next sent() sees only
        // its own commands.
        sent();
        // Returns the message label's text, for example "(5) = Lock release time = 5".
        return message(w);
    }

private Q_SLOTS:
    void init()
    {
        // Each test function gets a fresh emulator, so faults set by one test, and the device
        // number changed in deviceIdWriteMovesTheTerminalNumber, do not carry over into the next.
        m_terminal = std::make_unique<testsupport::ConnectedTerminal>();
        QVERIFY2(m_terminal->start(), qPrintable(m_terminal->error()));
        m_context = std::make_unique<frame::ToolContext>(m_terminal->access());
    }

    void cleanup()
    {
        // The context is dropped before the terminal it was built on.
        m_context.reset();
        m_terminal.reset();
    }

    void controlsAndCaptions_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        // Specs are split on '='. The second part is the expected text, and any third part marks
        // the control as hidden, so "txtBackupNo==hidden" means empty text and hidden.
        QTest::addColumn<QStringList>("controls"); // name=text, or name=text=hidden
        QTest::newRow("system info") << "frmSystemInfo"
                                     << "Manage System Info"
                                     << QStringList{"cmdEnableDevice=DisableDevice",
                                                    "cmdGetDeviceStaus=GetDeviceStatus",
                                                    "cmdGetDeviceInfo=GetDeviceInfo",
                                                    "cmdSetDeviceInfo=SetDeviceInfo",
                                                    "cmdGetDeviceTime=GetDeviceTime",
                                                    "cmdSetDeviceTime=SetDeviceTime",
                                                    "PowerOffDevice=PowerOffDevice",
                                                    "cmdPowerOn=PowerOnDevice",
                                                    "cmdExit=Exit",
                                                    "lblStatus=Status Paramerter:  Info Paramerter:",
                                                    "Label1=Status Value:",
                                                    "lblMessage=Message",
                                                    "txtSetDevInfo=",
                                                    "chkEnableDevice="};
        // The backup-number controls exist in the window but are hidden; their specs give their
        // text followed by hidden.
        QTest::newRow("serial number") << "frmSerialNo"
                                       << "Serial Number"
                                       << QStringList{"lblSerialNo=Serial Number :",
                                                      "txtSerialNo=",
                                                      "Label1=Product Code :",
                                                      "txtProductCode=",
                                                      "lblBackuplNo=Backup Number :=hidden",
                                                      "txtBackupNo==hidden",
                                                      "cmdGetSerialNumber=Get SerialNumber",
                                                      "cmdGetProductCode=Get ProductCode",
                                                      "cmdGetBackupNumber=Get BackupNumber=hidden",
                                                      "cmdExit=Exit",
                                                      "lblMessage=Message"};
        QTest::newRow("door lock") << "frmLockCtl"
                                   << "Door Open Control" << QStringList{"cmdUncondOpen=Uncond Open",
                                                                         "cmdUncondClose=Uncond Close",
                                                                         "cmdDoorOpen=Door Open",
                                                                         "cmdAutoRecover=Auto Recover",
                                                                         "cmdRestart=Reboot",
                                                                         "cmdWarnCancel=Warn Cancel",
                                                                         "cmdGetDoorStatus=Get DoorStatus",
                                                                         "lblMessage=Message"};
    }

    // Built from a context alone: the window never needs the main window.
    void controlsAndCaptions()
    {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QFETCH(QStringList, controls);
        auto w = makeWindow(window, *m_context);
        w->show();
        QCOMPARE(w->objectName(), window);
        QCOMPARE(w->windowTitle(), caption);
        for (const QString &spec : controls) {
            const QStringList parts = spec.split(u'=');
            QWidget *c = child(*w, parts.at(0));
            QVERIFY2(c, qPrintable(parts.at(0)));
            QString text;
            if (auto *b = qobject_cast<QAbstractButton *>(c))
                text = b->text();
            else if (auto *l = qobject_cast<QLabel *>(c))
                text = l->text();
            else if (auto *e = qobject_cast<QLineEdit *>(c))
                text = e->text();
            // Controls of any other kind, such as the check box, compare as empty text, which is
            // why their specs end in '='.
            QCOMPARE(text, parts.at(1));
            // isHidden reports the control's own hidden flag, whether or not the window is shown.
            QCOMPARE(c->isHidden(), parts.size() > 2);
        }
        // No QMainWindow may appear among the top-level widgets, which shows the window needed
        // nothing beyond its context.
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<QMainWindow *>(top), "a tool window must not need the main window");
        if (window == u"frmSystemInfo") {
            auto *list = child<QComboBox>(*w, QStringLiteral("cmbSatus"));
            // There are 24 settings, listed as "1" to "24", and the first one is selected on load.
            QCOMPARE(list->count(), 24);
            QCOMPARE(list->itemText(23), QStringLiteral("24"));
            QCOMPARE(list->currentText(), QStringLiteral("1"));
            QVERIFY(!child<QCheckBox>(*w, QStringLiteral("chkEnableDevice"))->isChecked());
        }
        // Checked before any click. The clicks below only fill the screenshot, and their requests
        // are never checked.
        QVERIFY(sent().isEmpty()); // opening sends nothing
        if (window == u"frmSystemInfo") {
            // Setting 23 is the manager PC address, so the screenshot shows an address being read.
            chooseSetting(*w, 23);
            click(*w, QStringLiteral("cmdGetDeviceInfo"));
        } else if (window == u"frmSerialNo") {
            click(*w, QStringLiteral("cmdGetSerialNumber"));
            click(*w, QStringLiteral("cmdGetProductCode"));
        } else {
            click(*w, QStringLiteral("cmdGetDoorStatus"));
        }
        saveScreenshot(*w, window);
    }

    // Each opening shows the window as it loads (the first parameter, empty fields, "Message"), whatever
    // the visit before left in it.
    void reopensInLoadState_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("atLoad");
        // Each row gives the changes made on the first visit, a button clicked there, and the
        // texts the controls must show when the window is opened again.
        QTest::newRow("System Info") << "frmSystemInfo" << QStringList{"cmbSatus=5", "txtSetDevInfo=123"}
                                     << "cmdGetDeviceInfo"
                                     << QStringList{"cmbSatus=1", "txtSetDevInfo=", "lblMessage=Message"};
        QTest::newRow("Serial Number")
            << "frmSerialNo" << QStringList{"txtProductCode=typed"} << "cmdGetSerialNumber"
            << QStringList{"txtSerialNo=", "txtProductCode=", "lblMessage=Message"};
        QTest::newRow("Door Open Control")
            << "frmLockCtl" << QStringList{} << "cmdGetDoorStatus" << QStringList{"lblMessage=Message"};
    }

    void reopensInLoadState()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, changes);
        QFETCH(QString, button);
        QFETCH(QStringList, atLoad);
        // Registers newWindow as the factory, so the table creates and unloads the windows as the
        // program does, instead of the test owning them.
        frame::ToolWindowTable table(*m_context, nullptr);
        table.add(window, [window](const frame::ToolContext &c) { return newWindow(window, c); });
        QWidget *again = reopened(table, window, [&](QWidget &first) {
            QVERIFY(setControls(first, changes));
            QVERIFY(click(first, button));
            // If the first visit left the window in its load state, the check on the reopened
            // window would pass without proving anything; this rules that out.
            QVERIFY(!controlMismatch(first, atLoad).isEmpty()); // the visit changed what it shows
        });
        // reopened also returns null when the table could not open the window; in either case
        // there is no second window to check.
        QVERIFY2(again, "the closed window was not unloaded");
        QCOMPARE(controlMismatch(*again, atLoad), QString());
    }

    // At its first size every caption shows whole.
    void captionsWhole_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *name : {"frmSystemInfo", "frmSerialNo", "frmLockCtl"})
            QTest::newRow(name) << name;
    }

    void captionsWhole()
    {
        QFETCH(QString, window);
        auto w = makeWindow(window, *m_context);
        w->show();
        // cutTexts is called a second time only to build the failure text.
        QVERIFY2(cutTexts(*w).isEmpty(), qPrintable(cutTexts(*w).join(u"; ")));
    }

    void statusAndSettingReads_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        // Expected texts take the form "(index) = name = value" for a fresh emulator; for example,
        // status 6 reads a log count of 0.
        QTest::newRow("status 1") << "cmdGetDeviceStaus" << 1 << "(1) = Manager count = 0";
        QTest::newRow("status 6") << "cmdGetDeviceStaus" << 6 << "(6) = GLog count = 0";
        // For status 12 the message stays "Working..." instead of showing a value, yet the lock
        // pair and the read are still sent, as checked below.
        QTest::newRow("status 12 leaves Working...") << "cmdGetDeviceStaus" << 12 << "Working...";
        QTest::newRow("setting 2") << "cmdGetDeviceInfo" << 2 << "(2) = Device ID = 1";
        QTest::newRow("setting 5") << "cmdGetDeviceInfo" << 5 << "(5) = Lock release time = 5";
        // Setting 22 is read but has no name and shows an empty value.
        QTest::newRow("setting 22") << "cmdGetDeviceInfo" << 22 << "(22) = NOT SUPPORTED = ";
        // Setting 23 is shown in dotted form instead of as a number.
        QTest::newRow("setting 23 as address")
            << "cmdGetDeviceInfo" << 23 << "(23) = Manager PC IP Address = 127.0.0.1";
    }

    void statusAndSettingReads()
    {
        QFETCH(QString, button);
        QFETCH(int, index);
        QFETCH(QString, expected);
        // Built on the stack from the context alone; it is never closed, so its close attribute
        // does not matter here.
        sysinfo::SystemInfoWindow w(*m_context);
        chooseSetting(w, index);
        click(w, button);
        QCOMPARE(message(w), expected);
        // Each read here is wrapped in the lock pair, whichever of the two buttons was clicked.
        QCOMPARE(sent(),
                 kLockedPair(button == u"cmdGetDeviceStaus" ? Op::GetDeviceStatus : Op::GetDeviceInfo));
    }

    void settingWrites_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("sentToTerminal");
        QTest::addColumn<QString>("readBack");
        // Only setting 23 checks the address text before sending. Setting 20 turns the same bad
        // text into 0 (300 is above 255), sends it, and reads back 0.0.0.0.
        QTest::newRow("23: bad address refused, nothing sent")
            << 23 << "300.1.1.1"
            << "Incorrect IP Address!" << false << "(23) = Manager PC IP Address = 127.0.0.1";
        QTest::newRow("20: bad address sends 0") << 20 << "300.1.1.1"
                                                 << "Success!" << true << "(20) = UDP Server = 0.0.0.0";
        QTest::newRow("20: address") << 20 << "10.0.0.1"
                                     << "Success!" << true << "(20) = UDP Server = 10.0.0.1";
        QTest::newRow("23: address") << 23 << "192.168.1.200"
                                     << "Success!" << true << "(23) = Manager PC IP Address = 192.168.1.200";
        // 7.5 is rounded half to even, giving 8; by the same rule 6.5 would give 6.
        QTest::newRow("rounded half to even") << 5 << "7.5"
                                              << "Success!" << true << "(5) = Lock release time = 8";
        // Text that is not a 32-bit integer is refused before anything is sent, and the message
        // names the range and the text given.
        QTest::newRow("letters refused, nothing sent")
            << 2 << "abc"
            << "Status Value must be a number from -2147483648 to 2147483647, not \"abc\"." << false
            << "(2) = Device ID = 1";
        QTest::newRow("empty refused, nothing sent")
            << 2 << ""
            << "Status Value must be a number from -2147483648 to 2147483647, not \"\"." << false
            << "(2) = Device ID = 1";
        // The value passes the window's own check, but the terminal refuses it. The message is the
        // terminal's error name, and the setting keeps its value of 5.
        QTest::newRow("terminal refuses the value")
            << 5 << "300"
            << "ERR_INVALID_PARAM" << true << "(5) = Lock release time = 5";
    }

    void settingWrites()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(bool, sentToTerminal);
        QFETCH(QString, readBack);
        sysinfo::SystemInfoWindow w(*m_context);
        chooseSetting(w, index, text);
        click(w, QStringLiteral("cmdSetDeviceInfo"));
        QCOMPARE(message(w), expected);
        // Refused rows send nothing at all, not even the lock.
        QCOMPARE(sent(), sentToTerminal ? kLockedPair(Op::SetDeviceInfo) : OpList());
        // Reads the setting back with the window's own command, which also shows that a refused or
        // failed write left the old value.
        QCOMPARE(readSetting(w, index), readBack);
    }

    // The terminal answers to its new device id at once; the window's next commands must use it.
    void deviceIdWriteMovesTheTerminalNumber()
    {
        sysinfo::SystemInfoWindow w(*m_context);
        chooseSetting(w, 2, QStringLiteral("7"));
        click(w, QStringLiteral("cmdSetDeviceInfo"));
        QCOMPARE(message(w), QStringLiteral("Success!"));
        // The shared access addresses the terminal as 7 straight after the write, with no other
        // step.
        QCOMPARE(access().machineNumber(), 7);
        QCOMPARE(sent(), kLockedPair(Op::SetDeviceInfo));
        QCOMPARE(readSetting(w, 2), QStringLiteral("(2) = Device ID = 7"));
        chooseSetting(w, 6);
        click(w, QStringLiteral("cmdGetDeviceStaus"));
        // The next command from the same window reaches the terminal under number 7.
        QCOMPARE(message(w), QStringLiteral("(6) = GLog count = 0"));
        // The old number is no longer the terminal's.
        qint32 value = 0;
        // A direct call with machine number 1 must fail, which shows the terminal no longer
        // answers to that number.
        QVERIFY(!access().control().GetDeviceStatus(1, 6, value));
    }

    void clockReads_data()
    {
        // The context's clock is moved back by this many seconds, so a positive value makes the
        // terminal look ahead of the PC.
        QTest::addColumn<int>("pcBehind");  // seconds the PC's clock is behind the real one
        QTest::addColumn<int>("dayOfWeek"); // -1: the terminal's own
        QTest::addColumn<QString>("drift"); // pattern of the drift text; empty: none shown
        // With no shift the terminal and the PC agree, and no drift text is shown.
        QTest::newRow("in step") << 0 << -1 << "";
        QTest::newRow("day 0 is Saturday") << 0 << 0 << "";
        // Either text is accepted, because a second may pass between the terminal's reading and
        // the PC's.
        QTest::newRow("terminal ahead")
            << 300 << -1 << "Terminal clock is (5 min|4 min 59 s) ahead of this PC!";
        QTest::newRow("terminal behind")
            << -7200 << -1 << "Terminal clock is (2 h|1 h 59 min 59 s) behind this PC!";
        // A 30-second difference shows no drift text at all.
        QTest::newRow("within a minute") << 30 << -1 << "";
    }

    void clockReads()
    {
        QFETCH(int, pcBehind);
        QFETCH(int, dayOfWeek);
        QFETCH(QString, drift);
        // Forces the day-of-week value in the time reply to 0, which the window must show as
        // Saturday.
        if (dayOfWeek >= 0)
            QVERIFY(m_terminal->setFault(Fault::ReplyValue, qint32(Op::GetDeviceTime), dayOfWeek));
        // A copy of the context, so only this window sees the altered clock.
        frame::ToolContext context = *m_context;
        context.now = [pcBehind] {
            QDateTime now = QDateTime::currentDateTime();
            // Drops the milliseconds and moves back pcBehind seconds; with 300, the PC reads five
            // minutes earlier than the real time.
            return now.addMSecs(-now.time().msec()).addSecs(-pcBehind);
        };
        sysinfo::SystemInfoWindow w(context);
        click(w, QStringLiteral("cmdGetDeviceTime"));
        QCOMPARE(sent(), kLockedPair(Op::GetDeviceTime));
        const QString day =
            dayOfWeek == 0 ? QStringLiteral("Saturday")
                           : QStringLiteral("(Sunday|Monday|Tuesday|Wednesday|Thursday|Friday|Saturday)");
        // Matches "Date = y/m/d , day , Time = h:mm" across the whole message, followed by " ; "
        // and the drift text only when a drift is expected.
        const QString pattern =
            QStringLiteral("^Date = 2\\d{3}/\\d{1,2}/\\d{1,2} , %1 , Time = \\d{1,2}:\\d\\d%2$")
                .arg(day, drift.isEmpty() ? QString() : QStringLiteral(" ; ") + drift);
        QVERIFY2(QRegularExpression(pattern).match(message(w)).hasMatch(), qPrintable(message(w)));
        if (dayOfWeek < 0) {
            // The day name is the terminal date's own.
            const QStringList date = message(w).section(u' ', 2, 2).split(u'/');
            const QDate d(date.at(0).toInt(), date.at(1).toInt(), date.at(2).toInt());
            // The day shown must be the one that date falls on, named in the C locale's English.
            QVERIFY(message(w).contains(QLocale::c().dayName(d.dayOfWeek())));
        }
    }

    void clockSetAndPower()
    {
        sysinfo::SystemInfoWindow w(*m_context);
        click(w, QStringLiteral("cmdSetDeviceTime"));
        QCOMPARE(message(w), QStringLiteral("Success!"));
        QCOMPARE(sent(), kLockedPair(Op::SetDeviceTime));

        click(w, QStringLiteral("PowerOffDevice"));
        QCOMPARE(message(w), QStringLiteral("Success!"));
        QCOMPARE(sent(), ops({Op::PowerOffDevice})); // no lock pair around it
        click(w, QStringLiteral("cmdGetDeviceStaus"));
        QCOMPARE(message(w), QStringLiteral("No Device")); // switched off: the lock fails
        QCOMPARE(sent(), ops({Op::EnableDevice}));

        click(w, QStringLiteral("cmdPowerOn"));
        // The label keeps the "No Device" left by the previous command.
        QCOMPARE(message(w), QStringLiteral("No Device")); // nothing is shown
        QCOMPARE(sent(), ops({Op::PowerOnDevice}));
        click(w, QStringLiteral("cmdGetDeviceStaus"));
        // Once the device is powered on, the locked read works again and shows status 1.
        QCOMPARE(message(w), QStringLiteral("(1) = Manager count = 0"));
    }

    void keypadToggle()
    {
        sysinfo::SystemInfoWindow w(*m_context);
        auto *check = child<QCheckBox>(w, QStringLiteral("chkEnableDevice"));
        // The button toggles. The first click disables the device and ticks the box, and the
        // second enables it and clears the box. Each click sends one EnableDevice with no lock
        // pair around it.
        click(w, QStringLiteral("cmdEnableDevice"));
        QCOMPARE(message(w), QStringLiteral("Disable Device Success!"));
        QVERIFY(check->isChecked());
        QCOMPARE(sent(), ops({Op::EnableDevice}));
        click(w, QStringLiteral("cmdEnableDevice"));
        QCOMPARE(message(w), QStringLiteral("Enable Device Success!"));
        QVERIFY(!check->isChecked());
        QCOMPARE(sent(), ops({Op::EnableDevice}));
        // A refused toggle keeps the box as it was.
        QVERIFY(m_terminal->setFault(Fault::RefuseOp, qint32(Op::EnableDevice), 8));
        click(w, QStringLiteral("cmdEnableDevice"));
        QCOMPARE(message(w), QStringLiteral("ERR_MULTIUSER"));
        QVERIFY(!check->isChecked());
    }

    void serialNumberReads_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("fault"); // 0 none, 1 the read refused, 2 the value 0
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("serial number") << "cmdGetSerialNumber"
                                       << "txtSerialNo" << 0 << int(Op::GetSerialNumber) << "KVEMU0000000001"
                                       << "Success";
        QTest::newRow("serial number refused") << "cmdGetSerialNumber"
                                               << "txtSerialNo" << 1 << int(Op::GetSerialNumber) << ""
                                               << "ERR_NON_CARRYOUT";
        QTest::newRow("product code") << "cmdGetProductCode"
                                      << "txtProductCode" << 0 << int(Op::GetProductCode) << "TC2960"
                                      << "Success";
        QTest::newRow("product code refused") << "cmdGetProductCode"
                                              << "txtProductCode" << 1 << int(Op::GetProductCode) << ""
                                              << "ERR_NON_CARRYOUT";
        QTest::newRow("backup number") << "cmdGetBackupNumber"
                                       << "txtBackupNo" << 0 << int(Op::GetBackupNumber) << "1"
                                       << "Success";
        // Counted as a failure although the terminal answered: the text of the last error is "SUCCESS".
        QTest::newRow("backup number 0") << "cmdGetBackupNumber"
                                         << "txtBackupNo" << 2 << int(Op::GetBackupNumber) << ""
                                         << "SUCCESS";
        QTest::newRow("backup number refused") << "cmdGetBackupNumber"
                                               << "txtBackupNo" << 1 << int(Op::GetBackupNumber) << ""
                                               << "ERR_NON_CARRYOUT";
    }

    void serialNumberReads()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(int, fault);
        QFETCH(int, op);
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        // Refuses the read with error 5, which every refused row expects to see as
        // ERR_NON_CARRYOUT.
        if (fault == 1)
            QVERIFY(m_terminal->setFault(Fault::RefuseOp, op, 5));
        // Makes the read answer 0, which the window treats as a failure for the backup number, so
        // it clears the field.
        if (fault == 2)
            QVERIFY(m_terminal->setFault(Fault::ReplyValue, op, 0));
        sysinfo::SerialNumberWindow w(*m_context);
        auto *readOut = child<QLineEdit>(w, field);
        // The field is filled first, so each row shows that the window overwrites it, clearing it
        // when the read fails.
        readOut->setText(QStringLiteral("from before"));
        click(w, button); // hidden buttons work all the same
        QCOMPARE(readOut->text(), shown);
        QCOMPARE(message(w), expected);
        // Every read, refused or not, is a single locked command.
        QCOMPARE(sent(), kLockedPair(Op(op)));
    }

    void doorCommands_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("state");
        QTest::newRow("1") << "cmdUncondOpen"
                           << "Uncond Door Open Success!"
                           << "Uncond Door Open State!";
        QTest::newRow("2") << "cmdUncondClose"
                           << "Uncond Door Close Success!"
                           << "Uncond Door Close State!";
        QTest::newRow("3") << "cmdDoorOpen"
                           << "Door Open Success!"
                           << "Door Open State!";
        QTest::newRow("4") << "cmdAutoRecover"
                           << "Auto Recover Success!"
                           << "Auto Recover State!";
        // Rows 5 and 6 send a door command but leave the state that is read back as "Door Close
        // State!".
        QTest::newRow("5") << "cmdRestart"
                           << "Reboot Success!"
                           << "Door Close State!";
        QTest::newRow("6") << "cmdWarnCancel"
                           << "Warning cancel Success!"
                           << "Door Close State!";
    }

    void doorCommands()
    {
        QFETCH(QString, button);
        QFETCH(QString, expected);
        QFETCH(QString, state);
        sysinfo::LockControlWindow w(*m_context);
        click(w, button);
        QCOMPARE(message(w), expected);
        // Every door button sends SetDoorStatus inside the lock pair; only the message tells the
        // buttons apart.
        QCOMPARE(sent(), kLockedPair(Op::SetDoorStatus));
        click(w, QStringLiteral("cmdGetDoorStatus"));
        QCOMPARE(message(w), state);
        QCOMPARE(sent(), kLockedPair(Op::GetDoorStatus));
    }

    void doorStatesWithoutText_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("0") << 0;
        QTest::newRow("8") << 8;
    }

    void doorStatesWithoutText()
    {
        QFETCH(int, state);
        // Door states 0 and 8 have no text of their own, and both show "User State !".
        QVERIFY(m_terminal->setFault(Fault::ReplyValue, qint32(Op::GetDoorStatus), state));
        sysinfo::LockControlWindow w(*m_context);
        click(w, QStringLiteral("cmdGetDoorStatus"));
        QCOMPARE(message(w), QStringLiteral("User State !"));
    }

    void unreachableTerminal_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("killed"); // false: the terminal refuses the lock
        // Each button is tried once with the emulator killed and once with the lock refused; rows
        // are named like "gone: cmdRestart".
        for (bool killed : {false, true}) {
            const char *how = killed ? "gone" : "lock refused";
            for (const char *b : {"cmdUncondOpen", "cmdRestart", "cmdGetDoorStatus"})
                QTest::addRow("%s: %s", how, b) << "frmLockCtl" << b << killed;
            for (const char *b :
                 {"cmdGetDeviceStaus", "cmdSetDeviceInfo", "cmdGetDeviceTime", "cmdSetDeviceTime"})
                QTest::addRow("%s: %s", how, b) << "frmSystemInfo" << b << killed;
            // The serial-number window is tried through one button only.
            QTest::addRow("%s: serial number", how) << "frmSerialNo"
                                                    << "cmdGetSerialNumber" << killed;
        }
    }

    void unreachableTerminal()
    {
        QFETCH(QString, window);
        QFETCH(QString, button);
        QFETCH(bool, killed);
        if (killed)
            m_terminal->emulator().kill();
        else
            QVERIFY(m_terminal->setFault(Fault::RefuseOp, qint32(Op::EnableDevice), 1));
        auto w = makeWindow(window, *m_context);
        // Only the system-info window has this field. A value of 3 lets cmdSetDeviceInfo pass its
        // own number check and go on to try the terminal.
        if (auto *value = w->findChild<QLineEdit *>(QStringLiteral("txtSetDevInfo")))
            value->setText(QStringLiteral("3"));
        click(*w, button);
        // Both kinds of failure show the same "No Device".
        QCOMPARE(message(*w), QStringLiteral("No Device"));
        const OpList seen = sent();
        // With the emulator killed, the lock request may never reach the recorder, so an empty
        // list is allowed; in either case no command follows a failed lock.
        QVERIFY2(seen.isEmpty() || seen == ops({Op::EnableDevice}), "only the lock may have been tried");
    }

    // While someone else holds the terminal nothing at all is sent, and the window says who holds it.
    void refusedWhileTheTerminalIsHeld()
    {
        const auto pull = access().claim(terminal::TerminalHolder::Pull, QStringLiteral("penarikan data"));
        // The claim must succeed, which is tested through its conversion to bool.
        QVERIFY(bool(pull));
        // In the window's own English, whatever the pull calls itself in the main window.
        const QString refusal = QStringLiteral(
            "The terminal is in use by a pull of its attendance log; this command was not sent.");
        for (const QString &name :
             {QStringLiteral("frmSystemInfo"), QStringLiteral("frmSerialNo"), QStringLiteral("frmLockCtl")}) {
            auto w = makeWindow(name, *m_context);
            // Clicks every push button except cmdExit, hidden ones included, and resets the label
            // before each click so every message comes from its own click.
            for (QPushButton *b : w->findChildren<QPushButton *>()) {
                if (b->objectName() == u"cmdExit")
                    continue;
                child<QLabel>(*w, QStringLiteral("lblMessage"))->setText(QStringLiteral("Message"));
                b->click();
                // With an empty field, cmdSetDeviceInfo fails its number check first, so it never
                // reaches the holder check.
                if (b->objectName() == u"cmdSetDeviceInfo")
                    QCOMPARE(message(*w),
                             QStringLiteral(
                                 "Status Value must be a number from -2147483648 to 2147483647, not \"\"."));
                else
                    QCOMPARE(message(*w), refusal);
            }
        }
        // Across all three windows and every button, not a single operation reached the recorder.
        QCOMPARE(sent(), OpList());
        // Nothing the windows did took the terminal away from the pull.
        QCOMPARE(access().holder(), terminal::TerminalHolder::Pull);
    }
};

QTEST_MAIN(TestSysinfoWindows)
#include "tst_sysinfo_windows.moc"
