/*
 * Tests the main window against one private MariaDB server and one terminal emulator process, both
 * started once in initTestCase and shared by every test. Each test builds a fresh MainWindow from
 * options(), which points it at that database and at the kSection settings group that init()
 * empties first. Tests drive the window through test::form(w) and mouse clicks, then check its
 * labels, connection state, Timer1, button enablement and the values written to SettingsStore.
 * Dialogs run in test mode, so messages are recorded instead of blocking and are read back with
 * takeShown().
 */
#include "seams/dialogs.h"
#include "tests/support/unusedport.h"
#include "tests/support/emulatorprocess.h"
#include "shell/mainwindow.h"
#include "tests/shell/mainform.h"
#include "tests/support/windowprobe.h"
#include "tests/support/privatemariadb.h"
#include "seams/settingsstore.h"
#include "terminal/termctl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace kelvara;
using namespace kelvara::shell;
using namespace kelvara::pull;
using namespace kelvara::seams;
using kelvara::testsupport::unusedPort;

namespace {

// One settings group for the whole run: options() hands it to the window, tests read and write it
// through SettingsStore, and clearSettings() removes it so no test sees values stored by an
// earlier one.
const QString kSection = QStringLiteral("tst_mainwindow");

// These fifteen buttons must be enabled exactly when the terminal is connected; hidden ones such
// as btnOpModeTZ are listed too, because checkButtons looks only at isEnabled, not at visibility.
const QStringList kToolButtonsFollowingState = {
    "cmdEnrollData", "cmdLogData", "cmdSystemInfo", "cmdProuctCode", "cmdBellInfo",
    "cmdLockCtl",    "cmdDepart",  "cmdDaigong",    "btnOpModeTZ",   "btnTZone",
    "btnLogTZ",      "btnHoliday", "btnDaylight",   "btnLockGroup",  "cmdScreenSaver"};

// Removes the whole kSection group from the INI settings at user scope, under organization
// "Kelvara" and application "TAVU", so missing keys are truly missing when the next window starts.
void clearSettings()
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvara"),
                QStringLiteral("TAVU"));
    s.remove(kSection);
}

} // namespace

// The database and the emulator live as long as the test object; the window, by contrast, is
// rebuilt in every test.
class TestMainWindow : public QObject
{
    Q_OBJECT

    testsupport::PrivateMariaDb m_db;
    // Held by pointer so it is created only after the database has started, and released
    // explicitly in cleanupTestCase.
    std::unique_ptr<testsupport::EmulatorProcess> m_emulator;

    // Returns fresh options on each call, so a test can copy them and break one field (password,
    // port, toolWindows) without affecting other tests; the database port travels as a string,
    // which is what lets a non-numeric port like "33o6" be tried.
    MainWindowOptions options() const
    {
        MainWindowOptions o;
        o.settingsSection = kSection;
        o.database = {m_db.host(), QString::number(m_db.port()), m_db.user(), m_db.password(),
                      m_db.database()};
        return o;
    }

    // Fills the terminal fields for the running emulator.
    void pointAtEmulator(MainWindow &w, int port, const QString &password = QStringLiteral("0"))
    {
        // The default password "0" is numeric; nonNumericPortOrPasswordIsRefused shows that
        // letters in this field make the connect fail.
        test::form(w).txtIPAddress->setText(QStringLiteral("127.0.0.1"));
        test::form(w).txtPortNo->setText(QString::number(port));
        test::form(w).txtPassword->setText(password);
    }

    // KELVARA_SCREENSHOT_DIR=dir keeps pictures of the window for review: as it opens, and enlarged
    // to show the frames outside its first client area.
    // "Konek ke Device" with an empty port: the database is connected, the terminal is not tried.
    static void connectDatabaseOnly(MainWindow &w)
    {
        test::form(w).txtPortNo->clear();
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
    }

    // Returns at once unless KELVARA_SCREENSHOT_DIR is set. Otherwise it saves the window as
    // shown, then grows it to the children's bounding box widened to the origin plus an 8-pixel
    // margin, and restores the first size. Example: children spanning (10,10,600,500) united with
    // (0,0,1,1) give (0,0,610,510), so the window is resized to 618 by 518.
    static void saveScreenshot(MainWindow &w, const QString &name)
    {
        if (qEnvironmentVariableIsEmpty("KELVARA_SCREENSHOT_DIR"))
            return;
        w.show();
        testsupport::saveScreenshot(w, name);
        const QSize first = w.size();
        w.resize(w.centralWidget()->childrenRect().united(QRect(0, 0, 1, 1)).size() + QSize(8, 8));
        testsupport::saveScreenshot(w, name + QStringLiteral("-enlarged"));
        w.resize(first);
    }

    // cmdOpen and cmdClose must be in opposite states. Each tool button is checked for existence
    // before enablement, so a renamed button fails with its name. The eight buttons in the second
    // loop, hidden ones included, must stay enabled whether or not the terminal is connected.
    static void checkButtons(const MainWindow &w, bool connected)
    {
        QCOMPARE(test::form(w).cmdOpen->isEnabled(), !connected);
        QCOMPARE(test::form(w).cmdClose->isEnabled(), connected);
        for (const QString &name : kToolButtonsFollowingState) {
            auto *b = w.findChild<QPushButton *>(name);
            QVERIFY2(b, qPrintable(name));
            QVERIFY2(b->isEnabled() == connected, qPrintable(name));
        }
        for (const char *always :
             {"cmdEvent", "Command1", "Command2", "Command3", "Command4", "Command5", "cmdExit", "cmdGetIP"})
            QVERIFY2(w.findChild<QPushButton *>(QString::fromLatin1(always))->isEnabled(), always);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        seams::Dialogs::setTestMode(true);
        QVERIFY2(m_db.start(), qPrintable(m_db.error()));
        m_emulator = std::make_unique<testsupport::EmulatorProcess>();
        QVERIFY2(m_emulator->start({QStringLiteral("--relay-port"), QStringLiteral("0"),
                                    QStringLiteral("--p2p-id"), QStringLiteral("KLV000000000001"),
                                    QStringLiteral("--p2p-direct"), QStringLiteral("127.0.0.1:1")}),
                 qPrintable(m_emulator->error()));
    }

    // Runs before every test: it empties the stored settings and turns dialog test mode on again,
    // so each test starts from a window with nothing stored.
    void init()
    {
        clearSettings();
        seams::Dialogs::setTestMode(true);
    }

    // Even without a connection, Timer1 is already running with a 60000 ms interval and
    // minuteCount starts at 1.
    void controlsAtStartWithEmptySettings()
    {
        MainWindow w(options());
        QCOMPARE(w.objectName(), QStringLiteral("frmMain"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Kelvara"));
        // Missing keys empty their fields; the design texts are not kept.
        for (QLineEdit *e :
             {test::form(w).txtIPAddress, test::form(w).txtPortNo, test::form(w).txtPassword, test::form(w).txtLokasi, test::form(w).txtSkpd, test::form(w).Text1, test::form(w).Text2})
            QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
        QCOMPARE(test::form(w).cmbMachineNumber->currentText(), QStringLiteral("1"));
        QCOMPARE(w.machineNumber(), 1);
        QVERIFY(!test::form(w).chkSms->isChecked());
        QVERIFY(!w.terminalConnected());
        QCOMPARE(w.minuteCount(), 1);
        QVERIFY(test::form(w).Timer1->isActive());
        QCOMPARE(test::form(w).Timer1->interval(), 60000);
        checkButtons(w, false);

        // Captions and hidden controls as designed.
        QCOMPARE(test::form(w).cmdOpen->text(), QStringLiteral("Konek ke Device"));
        QCOMPARE(test::form(w).Command2->text(), QStringLiteral("Empty Data "));
        QCOMPARE(test::form(w).lblFinger->text(), QStringLiteral("Koneksi FingerPrint : "));
        QCOMPARE(test::form(w).txtLokasi->toolTip(), QStringLiteral("nama OPD"));
        QCOMPARE(test::form(w).txtDBPort->text(), QString::number(m_db.port()));
        QCOMPARE(test::form(w).txtDBPwd->echoMode(), QLineEdit::Password);
        QVERIFY(test::form(w).Option1->isChecked());
        for (const char *hidden : {"cmdGetIP", "txtDevId", "Label2", "chkSms", "btnOpModeTZ", "btnHoliday",
                                   "btnDaylight", "btnLockGroup", "cmdScreenSaver", "cmdEvent"})
            QVERIFY2(w.findChild<QWidget *>(QString::fromLatin1(hidden))->isHidden(), hidden);

        // The database frame, the tool buttons and "Empty Data " lie outside the initial client area.
        const QRect client = w.centralWidget()->rect().intersected(QRect(0, 0, 6195 / 15, 5100 / 15));
        // The intersection above uses 6195/15 by 5100/15, which is 413 by 340, the same as this
        // minimum size, so client is the first client area. The outside widgets must not touch it
        // at all, while the inside ones must lie wholly within it.
        QCOMPARE(w.centralWidget()->minimumSize(), QSize(413, 340));
        for (QWidget *outside : std::initializer_list<QWidget *>{test::form(w).Frame1, test::form(w).frmMainGroup, test::form(w).Command2})
            QVERIFY2(!client.intersects(outside->geometry()), qPrintable(outside->objectName()));
        for (QWidget *inside : std::initializer_list<QWidget *>{test::form(w).Frame4, test::form(w).Frame2, test::form(w).Frame3})
            QVERIFY2(client.contains(inside->geometry()), qPrintable(inside->objectName()));
    }

    // DEVICE maps to the combo index and machineNumber is index + 1: "3" gives index 2 and machine
    // 3, "0" gives index -1 and machine 0, and an empty value keeps index 0 and machine 1.
    void storedSettingsAreShown_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("expectedIndex");
        QTest::newRow("third terminal") << "3" << 2;
        QTest::newRow("zero selects nothing") << "0" << -1;
        QTest::newRow("empty keeps the first") << "" << 0;
    }

    void storedSettingsAreShown()
    {
        QFETCH(QString, device);
        QFETCH(int, expectedIndex);
        // Settings are written before the window is constructed, because the window reads them as
        // it starts. JAM2 is stored empty to show an empty value stays empty, and LOKASI holds an
        // apostrophe.
        SettingsStore s(kSection);
        s.write("IP", "10.1.2.3");
        s.write("PORT", "4370");
        s.write("SMSINFO", "1");
        s.write("PWD", "1234");
        s.write("DEVICE", device);
        s.write("LOKASI", "Dinas O'Brien");
        s.write("JAM1", "07:45");
        s.write("JAM2", "");
        s.write("SKPD", "1021,1022");

        MainWindow w(options());
        QCOMPARE(test::form(w).txtIPAddress->text(), QStringLiteral("10.1.2.3"));
        QCOMPARE(test::form(w).txtPortNo->text(), QStringLiteral("4370"));
        QVERIFY(test::form(w).chkSms->isChecked());
        QCOMPARE(test::form(w).txtPassword->text(), QStringLiteral("1234"));
        QCOMPARE(test::form(w).cmbMachineNumber->currentIndex(), expectedIndex);
        QCOMPARE(w.machineNumber(), expectedIndex + 1);
        QCOMPARE(test::form(w).txtLokasi->text(), QStringLiteral("Dinas O'Brien"));
        QCOMPARE(test::form(w).Text1->text(), QStringLiteral("07:45"));
        QCOMPARE(test::form(w).Text2->text(), QString());
        QCOMPARE(test::form(w).txtSkpd->text(), QStringLiteral("1021,1022"));
    }

    // Covers a full cycle: connect, disconnect, then connect again on the same window, checking
    // that the database stays open throughout.
    void connectsToEmulatorAndDatabase()
    {
        MainWindow w(options());
        pointAtEmulator(w, m_emulator->tcpPort());
        test::form(w).txtLokasi->setText(QStringLiteral("Kantor Pusat"));
        test::form(w).Text1->setText(QStringLiteral("08:30"));
        test::form(w).txtSkpd->setText(QStringLiteral("1021"));
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);

        QCOMPARE(test::form(w).lblFinger->text(), QStringLiteral("Koneksi FingerPrint : Sukses"));
        QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Sukses"));
        QVERIFY(w.terminalConnected());
        QCOMPARE(w.machineNumber(), 1);
        QVERIFY(test::databaseOpen());
        QVERIFY(test::form(w).Timer1->isActive());
        QVERIFY(w.windowTitle().startsWith(QStringLiteral("Kelvara (")));
        checkButtons(w, true);
        saveScreenshot(w, QStringLiteral("frmMain-connected"));

        // The attempt stored the nine settings.
        SettingsStore s(kSection);
        QCOMPARE(s.read("IP"), QStringLiteral("127.0.0.1"));
        QCOMPARE(s.read("PORT"), QString::number(m_emulator->tcpPort()));
        QCOMPARE(s.read("SMSINFO"), QStringLiteral("0"));
        QCOMPARE(s.read("PWD"), QStringLiteral("0"));
        QCOMPARE(s.read("DEVICE"), QStringLiteral("1"));
        QCOMPARE(s.read("LOKASI"), QStringLiteral("Kantor Pusat"));
        QCOMPARE(s.read("JAM1"), QStringLiteral("08:30"));
        QCOMPARE(s.read("JAM2"), QString());
        QCOMPARE(s.read("SKPD"), QStringLiteral("1021"));

        // Disconnect keeps the database open; the next connect finds it open.
        QTest::mouseClick(test::form(w).cmdClose, Qt::LeftButton);
        QVERIFY(!w.terminalConnected());
        QCOMPARE(test::form(w).lblFinger->text(), QStringLiteral("Koneksi FingerPrint : Terputus"));
        QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Sukses")); // still open, and says so
        QVERIFY(!test::form(w).Timer1->isActive());
        QVERIFY(test::databaseOpen());
        checkButtons(w, false);
        // Starts at -1 so that the later comparison proves GetLastError actually wrote 0.
        qint32 code = -1;
        QVERIFY(!test::form(w).TermCtl1->EnableDevice(1, 0));

        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QVERIFY(w.terminalConnected());
        QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Sukses"));
        QVERIFY(test::form(w).TermCtl1->EnableDevice(1, -1));
        test::form(w).TermCtl1->GetLastError(code);
        QCOMPARE(code, 0);
    }

    // A failed database open is reported on lblDb and in lastError, but it does not stop the
    // terminal from being connected.
    void wrongDatabasePasswordIsReported()
    {
        MainWindowOptions o = options();
        o.database.password = QStringLiteral("not-the-password");
        MainWindow w(o);
        pointAtEmulator(w, m_emulator->tcpPort());
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Gagal"));
        QCOMPARE(w.lastError(), QStringLiteral("Koneksi DB Gagal"));
        QVERIFY(!test::databaseOpen());
        // The terminal is still tried, and the program goes on.
        QCOMPARE(test::form(w).lblFinger->text(), QStringLiteral("Koneksi FingerPrint : Sukses"));
    }

    // The port contains the letter o, not a zero; connectDatabaseOnly leaves the terminal out, so
    // only the database result is checked.
    void badDatabasePortIsAFailedOpen()
    {
        MainWindowOptions o = options();
        o.database.port = QStringLiteral("33o6");
        MainWindow w(o);
        connectDatabaseOnly(w);
        QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Gagal"));
        QCOMPARE(w.lastError(), QStringLiteral("Koneksi DB Gagal"));
    }

    // Choosing Option2 makes the connect overwrite the database fields with fixed local-server
    // values, which this private server rejects.
    void localServerOptionWritesItsValues()
    {
        MainWindow w(options());
        test::form(w).Option2->setChecked(true);
        connectDatabaseOnly(w);
        QCOMPARE(test::form(w).txtDBHost->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(test::form(w).txtDBUser->text(), QStringLiteral("wbsrv"));
        QCOMPARE(test::form(w).txtDBPwd->text(), QStringLiteral("kotakR3141QZ"));
        // The private server has no such user.
        QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Gagal"));
    }

    // unusedPort gives a port with no listener. The terminal fails, and so the timer stays stopped
    // and the tool buttons stay disabled, while the database connects on its own and still reports
    // Sukses.
    void unreachableTerminal()
    {
        MainWindow w(options());
        pointAtEmulator(w, unusedPort());
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QCOMPARE(test::form(w).lblFinger->text(), QStringLiteral("Koneksi FingerPrint : Gagal"));
        QVERIFY(!w.terminalConnected());
        QVERIFY(!test::form(w).Timer1->isActive());
        checkButtons(w, false);
        QCOMPARE(test::form(w).lblDb->text(), QStringLiteral("Koneksi Database : Sukses"));
    }

    // The first row is what a first start looks like, with both fields empty; the other two rows
    // each put letters into one numeric field.
    void nonNumericPortOrPasswordIsRefused_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("password");
        QTest::newRow("first start: both empty") << ""
                                                 << "";
        QTest::newRow("letters in the port") << "50o5"
                                             << "0";
        QTest::newRow("letters in the password") << "5005"
                                                 << "abc";
    }

    void nonNumericPortOrPasswordIsRefused()
    {
        QFETCH(QString, port);
        QFETCH(QString, password);
        MainWindow w(options());
        test::form(w).txtIPAddress->setText(QStringLiteral("127.0.0.1"));
        test::form(w).txtPortNo->setText(port);
        test::form(w).txtPassword->setText(password);
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QVERIFY(test::form(w).lblFinger->text().startsWith(QStringLiteral("Koneksi FingerPrint : Gagal")));
        QVERIFY(!w.terminalConnected());
        QVERIFY(!test::form(w).Timer1->isActive());
        // Even a refused attempt stores the fields, so the stored port equals whatever was typed,
        // including an empty string.
        QCOMPARE(SettingsStore(kSection).read("PORT"), port); // the attempt still stored the fields
    }

    void relayedConnection_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("message");
        QTest::newRow("relayed (mode 4)") << "KLV000000000001" << true << "Relayed Connection!";
        QTest::newRow("not registered (mode 2)") << "KLV999999999999" << false << "Device Not Found!";
    }

    // In both rows the outcome shows only in one dialog titled "Kelvara"; lblFinger keeps
    // "previous text", so the relay path does not write the label.
    void relayedConnection()
    {
        QFETCH(QString, deviceId);
        QFETCH(bool, connected);
        QFETCH(QString, message);
        // The terminal's direct address is unreachable for this emulator, so a known id goes through the
        // relay.
        MainWindow w(options());
        pointAtEmulator(w, m_emulator->relayPort());
        test::form(w).txtDevId->setText(deviceId);
        test::form(w).lblFinger->setText(QStringLiteral("previous text"));
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);

        const auto shown = seams::Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, message);
        QCOMPARE(shown.first().title, QStringLiteral("Kelvara"));
        QCOMPARE(w.terminalConnected(), connected);
        // machineNumber is nonzero only when the relayed connection succeeded.
        QCOMPARE(w.machineNumber() != 0, connected);
        QCOMPARE(test::form(w).lblFinger->text(), QStringLiteral("previous text"));
        QCOMPARE(test::form(w).Timer1->isActive(), connected);
        checkButtons(w, connected);
    }

    // Discovery is aimed at the emulator's discovery port on localhost. In the second half, a 300
    // ms timeout keeps the wait short when nobody answers.
    void getIpAsksTheLocalNetwork()
    {
        MainWindow w(options());
        test::form(w).txtIPAddress->clear();
        test::form(w).TermCtl1->setDiscoveryTarget(QHostAddress::LocalHost, m_emulator->discoveryPort());
        test::form(w).cmdGetIP->click(); // hidden on the window, but its command works
        QCOMPARE(test::form(w).txtIPAddress->text(), QStringLiteral("127.0.0.1"));
        QVERIFY(seams::Dialogs::takeShown().isEmpty());

        // Nobody answers: the address stays and the operator is told.
        test::form(w).txtIPAddress->setText(QStringLiteral("10.9.8.7"));
        test::form(w).TermCtl1->setTimeout(300);
        test::form(w).TermCtl1->setDiscoveryTarget(QHostAddress::LocalHost, quint16(unusedPort()));
        test::form(w).cmdGetIP->click();
        QCOMPARE(test::form(w).txtIPAddress->text(), QStringLiteral("10.9.8.7"));
        const auto shown = seams::Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, QStringLiteral("Cannot get IP address!"));
    }

    // The window is allocated on the heap so close() can be checked before delete, and the TermCtl
    // pointer is kept so its connection can be tested after close. Unlike cmdClose, closing the
    // window also closes the database.
    void closingWhileConnectedReleasesEverything()
    {
        auto *w = new MainWindow(options());
        pointAtEmulator(*w, m_emulator->tcpPort());
        QTest::mouseClick(test::form(w).cmdOpen, Qt::LeftButton);
        QVERIFY(w->terminalConnected());
        terminal::TermCtl *control = test::form(w).TermCtl1;
        QVERIFY(w->close());
        QVERIFY(!w->terminalConnected());
        QVERIFY(!test::databaseOpen());
        QVERIFY(!test::form(w).Timer1->isActive());
        QVERIFY(!control->EnableDevice(1, 0)); // the terminal connection is gone
        delete w;
    }

    // toolWindows maps a button name to a factory that builds the tool window. WA_DeleteOnClose is
    // turned off so the tool survives close() and the test deletes it itself. While the tool is
    // shown the main window is hidden but Timer1 keeps running, and closing the tool brings the
    // main window back.
    void toolWindowHidesMainWindowAndComesBack()
    {
        QWidget *tool = nullptr;
        MainWindowOptions o = options();
        o.toolWindows = {{QStringLiteral("cmdEvent"), [&tool](const frame::ToolContext &) {
                              tool = new QWidget;
                              tool->setAttribute(Qt::WA_DeleteOnClose, false);
                              return tool;
                          }}};
        MainWindow w(o);
        w.show();
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("cmdEvent")), Qt::LeftButton);
        QVERIFY(tool && tool->isVisible());
        QVERIFY(!w.isVisible());
        QVERIFY(test::form(w).Timer1->isActive());
        tool->close();
        QVERIFY(w.isVisible());
        delete tool;
    }

    // Every control lies whole inside its frame: a control that sticks out is clipped (Exit once was, by
    // the "Management Group").
    void everyControlInsideItsFrame()
    {
        // Only direct children are checked, because a control's geometry is relative to its own
        // parent and would not compare correctly against an outer frame.
        MainWindow w(options());
        w.show();
        for (auto *frame : w.findChildren<QGroupBox *>()) {
            for (auto *control : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                QVERIFY2(frame->rect().contains(control->geometry()),
                         qPrintable(control->objectName() + QStringLiteral(" in ") + frame->objectName()));
        }
    }

    // Releases the emulator at the end of the run instead of leaving it to the destruction of the
    // test object's members.
    void cleanupTestCase() { m_emulator.reset(); }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
