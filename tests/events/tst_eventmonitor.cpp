// frmEvent: the lines of real events the emulator pushes (over UDP and over a serial line), starting,
// ending and clearing the capture, and the bounded list.

#include "tests/support/connectedterminal.h"
#include "events/eventlistmodel.h"
#include "events/eventwindow.h"
#include "frame/toolcontext.h"
#include "tests/support/rawterminal.h"
#include "tests/support/serialpair.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace kelvara;
using kelvara::events::EventListModel;
using kelvara::events::EventWindow;
using kelvara::terminal::protocol::Op;
using kelvara::terminal::protocol::PayloadWriter;

namespace {

// Binding to port 0 lets the system pick an unused local UDP port. The socket closes when the
// function returns, so the number handed back is free for the emulator to be told about.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// An event's own elements, as the emulator is asked to push them.
QString elements(std::initializer_list<std::pair<const char *, QString>> list)
{
    // Each pair becomes one child element, with its value HTML-escaped. For example, {{"A",
    // "x<y"}} gives "<Message><A>x&lt;y</A></Message>".
    QString xml = QStringLiteral("<Message>");
    for (const auto &[name, value] : list)
        xml += QStringLiteral("<%1>%2</%1>").arg(QString::fromLatin1(name), value.toHtmlEscaped());
    return xml + QStringLiteral("</Message>");
}

// The fixed header of the example line: 5 March 2024, 08:07:09, machine type T, machine id 1.
QString withExampleHeader(const QString &eventType,
                          std::initializer_list<std::pair<const char *, QString>> rest,
                          const QString &machineId = QStringLiteral("1"))
{
    // Builds the nine header elements through elements(). It then reopens the message so the
    // type-specific elements go inside the same Message element. Values in rest are appended as
    // they are, without the escaping elements() applies.
    QString xml = elements({{"Year", "2024"},
                            {"Month", "3"},
                            {"Day", "5"},
                            {"Hour", "8"},
                            {"Minute", "7"},
                            {"Second", "9"},
                            {"MachineType", "T"},
                            {"MachineID", machineId},
                            {"EventType", eventType}});
    // Removes the ten characters of the closing tag. The elements of rest then land before the tag
    // that is added back on the last line.
    xml.chop(int(qstrlen("</Message>")));
    for (const auto &[name, value] : rest)
        xml += QStringLiteral("<%1>%2</%1>").arg(QString::fromLatin1(name), value);
    return xml + QStringLiteral("</Message>");
}

// The header the window is expected to render from withExampleHeader's fields: Year-Month-Day
// Hour:Minute:Second [MachineType:MachineID], with no zero padding. So 3 stays "3", not "03".
const QString kExampleHeader = QStringLiteral("2024-3-5 8:7:9 [T:1] ");
// The header of an event with the terminal's own clock and identity.
const QRegularExpression
    kOwnHeader(QStringLiteral("^2\\d{3}-\\d{1,2}-\\d{1,2} \\d{1,2}:\\d{1,2}:\\d{1,2} \\[TC2960:1\\] "));

} // namespace

// Each test slot runs against a fresh emulator and window built in init and torn down in cleanup.
// Message boxes are captured as text in m_boxes instead of being shown.
class TestEventMonitor : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::ConnectedTerminal> m_terminal;
    // Built from the terminal's access and lent to the window. It must therefore outlive the
    // window and be outlived by the terminal.
    std::unique_ptr<frame::ToolContext> m_context;
    std::unique_ptr<EventWindow> m_window;
    // Checks the list model's invariants on every change it signals and reports any breach as a
    // QtTest failure.
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;
    QStringList m_boxes; // message boxes the window showed
    // The UDP port chosen in init, given to the emulator as --event-port and typed into txtPortNo
    // to capture from it.
    quint16 m_eventPort = 0;

    // Looks up a widget of the window by object name. Yields null if no child of that name and
    // type exists, which controlsAtLoad uses to check that widgets are present.
    template <typename T = QWidget> T *child(const char *name)
    {
        return m_window->findChild<T *>(QString::fromLatin1(name));
    }
    // The lines currently listed, read from the window's model rather than from the list view.
    QStringList lines() const { return m_window->model()->lines(); }

    // A window built from a context, with the events of the control handed to it as the main window does.
    void makeWindow()
    {
        // A new context on every call. serialLine calls this again after replacing the terminal,
        // so the window always talks to the current emulator.
        m_context = std::make_unique<frame::ToolContext>(m_terminal->access());
        // Replacing the box hook keeps a modal dialog from blocking the test. Every text is
        // recorded and answered with Ok, which lets failedStart compare the exact messages.
        m_context->messageBox = [this](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                                       QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            m_boxes << text;
            return QMessageBox::Ok;
        };
        m_window = std::make_unique<EventWindow>(*m_context);
        // Without this connection, events received by the control would never reach the window and
        // no line would ever be listed.
        connect(&m_terminal->access().control(), &terminal::TermCtl::OnReceiveEventXML, m_window.get(),
                &EventWindow::OnEventXML);
        // Attached right after the window is built, so every change the model makes during a test
        // is checked.
        m_modelTester = std::make_unique<QAbstractItemModelTester>(
            m_window->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void startNetworkCapture()
    {
        // Captures from the loopback address on the emulator's event port. A successful start
        // shows no box and swaps which of Start and End is enabled.
        child<QLineEdit>("txtSrcIP")->setText(QStringLiteral("127.0.0.1"));
        child<QLineEdit>("txtPortNo")->setText(QString::number(m_eventPort));
        QTest::mouseClick(child<QPushButton>("cmdStart"), Qt::LeftButton);
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(!child<QPushButton>("cmdStart")->isEnabled());
        QVERIFY(child<QPushButton>("cmdEnd")->isEnabled());
    }

private Q_SLOTS:
    void init()
    {
        // The port is picked before the emulator starts so that it can be passed on the command
        // line.
        m_eventPort = freeUdpPort();
        m_terminal = std::make_unique<testsupport::ConnectedTerminal>();
        // On failure the terminal's own error text becomes the failure message.
        QVERIFY2(m_terminal->start({QStringLiteral("--event-port"), QString::number(m_eventPort)}),
                 qPrintable(m_terminal->error()));
        makeWindow();
    }

    void cleanup()
    {
        // Released in reverse order of creation. The tester goes before the model it watches, the
        // window before the context it was built from, and the context before the terminal whose
        // access it holds.
        m_modelTester.reset();
        m_window.reset();
        m_context.reset();
        m_terminal.reset();
        m_boxes.clear();
    }

    // Checks the state of the controls right after construction, before any capture is started.
    void controlsAtLoad()
    {
        m_window->show();
        QCOMPARE(m_window->objectName(), QStringLiteral("frmEvent"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Event Monitor"));
        QVERIFY(child<QRadioButton>("optNetworkDevice")->isChecked());
        QCOMPARE(child<QRadioButton>("optSerialDevice")->text(), QStringLiteral("Serial Device"));
        QCOMPARE(child<QLineEdit>("txtSrcIP")->text(), QStringLiteral("0.0.0.0"));
        QCOMPARE(child<QLineEdit>("txtPortNo")->text(), QStringLiteral("5005"));
        auto *com = child<QComboBox>("cmbComPort");
        // Eight COM ports, COM1 to COM8, with the first chosen.
        QCOMPARE(com->count(), 8);
        QCOMPARE(com->currentText(), QStringLiteral("COM1"));
        QCOMPARE(com->itemText(7), QStringLiteral("COM8"));
        auto *baud = child<QComboBox>("cmbBaudrate");
        // Five baud rates, with 115200 chosen.
        QCOMPARE(baud->count(), 5);
        QCOMPARE(baud->currentText(), QStringLiteral("115200"));
        QCOMPARE(child<QPushButton>("cmdStart")->text(), QStringLiteral("Start Monitor"));
        QCOMPARE(child<QPushButton>("cmdEnd")->text(), QStringLiteral("End Monitor"));
        QCOMPARE(child<QPushButton>("cmdClear")->text(), QStringLiteral("Clear"));
        QVERIFY(child<QPushButton>("cmdStart")->isEnabled());
        QVERIFY(!child<QPushButton>("cmdEnd")->isEnabled());
        QCOMPARE(child<QListView>("lstEvents")->model()->rowCount(), 0);
        // Each name is also the failure message, so a missing frame or label is named in the
        // report.
        for (const char *name :
             {"Frame2", "Frame3", "lblIPAddress", "lblPortNo", "lblComPort", "lblBaudrate"})
            QVERIFY2(child(name), name);

        // The fields of the source not chosen are disabled.
        QVERIFY(child("txtSrcIP")->isEnabled() && !child("cmbComPort")->isEnabled());
        // Choosing a source enables its own fields and disables those of the other source, in both
        // directions.
        child<QRadioButton>("optSerialDevice")->click();
        QVERIFY(!child("txtSrcIP")->isEnabled() && !child("txtPortNo")->isEnabled());
        QVERIFY(child("cmbComPort")->isEnabled() && child("cmbBaudrate")->isEnabled());
        child<QRadioButton>("optNetworkDevice")->click();
        QVERIFY(child("txtSrcIP")->isEnabled() && !child("cmbBaudrate")->isEnabled());
    }

    // Each row pushes one event and names the single line it must produce. Expected values
    // beginning with the example header, or with "2024-", are compared whole. All others are
    // compared only after the terminal's own header.
    void linesOfEveryEventType_data()
    {
        QTest::addColumn<QString>(
            "pushed"); // elements for ControlEvent; "punch" and "setting" are real actions
        QTest::addColumn<QString>("expected"); // the whole line, or after the terminal's own header
        QTest::newRow("verification success (the example)")
            << withExampleHeader("Verification Success", {{"UserID", "25"}, {"VerificationMode", "FP"}})
            << kExampleHeader + "Verification Success, User ID=25, VerificationMode=FP";
        QTest::newRow("verification failure")
            << withExampleHeader(
                   "Verification Failure",
                   {{"UserID", "31"}, {"VerificationMode", "Card"}, {"ReasonOfFailure", "Unknown card"}})
            << kExampleHeader +
                   "Verification Failure, User ID=31, VerificationMode=Card, ReasonOfFailure=Unknown card";
        QTest::newRow("alarm on") << withExampleHeader("Alarm On",
                                                       {{"UserID", "0"}, {"AlarmType", "Illegal Open"}})
                                  << kExampleHeader + "Alarm On, User ID=0, AlarmType=Illegal Open";
        QTest::newRow("alarm off")
            << withExampleHeader(
                   "Alarm Off",
                   {{"UserID", "1001"}, {"AlarmType", "Illegal Open"}, {"AlarmOffMethod", "Manager"}})
            << kExampleHeader + "Alarm Off, User ID=1001, AlarmType=Illegal Open, AlarmOffMethod=Manager";
        QTest::newRow("door bell") << withExampleHeader("DoorBell", {{"InputType", "Button"}})
                                   << kExampleHeader + "DoorBell, InputType=Button";
        QTest::newRow("management log")
            << withExampleHeader(
                   "Management Log",
                   {{"ManagerID", "1001"}, {"UserID", "1002"}, {"Action", "Enroll User"}, {"Result", "0"}})
            << kExampleHeader + "Management Log, Manager ID=1001, User ID=1002, Action=Enroll User, Result=0";
        // A type the window does not know still gives the header, the type and ", ", but none of
        // its fields.
        QTest::newRow("unknown type: header alone")
            << withExampleHeader("Tamper", {{"UserID", "5"}}) << kExampleHeader + "Tamper, ";
        // "time log" in lower case is treated as an unknown type, so only the header and type
        // appear.
        QTest::newRow("types are case-sensitive")
            << withExampleHeader("time log", {{"UserID", "5"}}) << kExampleHeader + "time log, ";
        // 32767, the largest signed 16-bit value, is still accepted as a machine id.
        QTest::newRow("largest 16-bit machine id")
            << withExampleHeader("DoorBell", {{"InputType", "Button"}}, QStringLiteral("32767"))
            << "2024-3-5 8:7:9 [T:32767] DoorBell, InputType=Button";
        // A punch sent to the emulator over TCP. Its line carries the emulator's own clock and
        // identity, so only the part after that header is compared.
        QTest::newRow("a punch: time log")
            << "punch"
            << "Time Log, User ID=1001, AttendanceStatus=DutyOff, VerificationMode=FP, "
               "AntipassStatus=None, Photo=No";
        // Writing device info through the control makes the emulator push a management log for the
        // change.
        QTest::newRow("a setting written: management log")
            << "setting"
            << "Management Log, Manager ID=0, User ID=0, Action=Modify System Info, Result=0";
    }

    void linesOfEveryEventType()
    {
        QFETCH(QString, pushed);
        QFETCH(QString, expected);
        startNetworkCapture();
        // Three ways of making an event: a raw punch request, a settings write through the
        // control, or pushing the row's XML as it is.
        if (pushed == u"punch") {
            const auto status =
                testsupport::rawRequest(m_terminal->emulator().tcpPort(), 1, 0, Op::ControlPunch,
                                        PayloadWriter().i32(1001).i32(257).data());
            // value_or(-1) turns a missing reply into a mismatch, so only a reply with status 0
            // passes.
            QCOMPARE(status.value_or(-1), 0);
        } else if (pushed == u"setting") {
            QVERIFY(m_terminal->access().control().SetDeviceInfo(1, 5, 9));
        } else {
            QVERIFY(m_terminal->pushEvent(pushed));
        }
        // Events arrive asynchronously over UDP. QTRY_COMPARE keeps the event loop running until
        // exactly one line is listed or the timeout passes.
        QTRY_COMPARE(lines().size(), 1);
        const QString line = lines().first();
        // The "2024-" test covers the machine-id row, whose header differs from kExampleHeader
        // only in the id.
        if (expected.startsWith(kExampleHeader) || expected.startsWith(u"2024-")) {
            QCOMPARE(line, expected);
        } else {
            // The pattern is anchored at the start, so capturedLength is the header's length
            // including its trailing space. mid then leaves, for example, "Time Log, User ID=1001,
            // ..." to be compared.
            const auto header = kOwnHeader.match(line);
            QVERIFY2(header.hasMatch(), qPrintable(line));
            QCOMPARE(line.mid(header.capturedLength()), expected);
        }
    }

    // A machine id beyond 16 bits cannot make a line: the event is dropped without a word, and the next one
    // is listed as usual.
    void eventsThatCannotMakeALineAreDropped()
    {
        // 32768 and 40000 are above 32767, and -32769 is below -32768, so all three fall outside
        // the signed 16-bit range.
        startNetworkCapture();
        for (const char *id : {"32768", "40000", "-32769"})
            QVERIFY(m_terminal->pushEvent(
                withExampleHeader("DoorBell", {{"InputType", "Button"}}, QString::fromLatin1(id))));
        // A valid event pushed after the three dropped ones. It must be the only line, and no box
        // may appear.
        QVERIFY(m_terminal->pushEvent(withExampleHeader("DoorBell", {{"InputType", "After"}})));
        QTRY_COMPARE(lines().size(), 1);
        QCOMPARE(lines().first(), kExampleHeader + "DoorBell, InputType=After");
        QVERIFY(m_boxes.isEmpty());
    }

    // Clearing empties the list without ending the capture.
    void clearDuringCapture()
    {
        startNetworkCapture();
        for (const char *input : {"One", "Two"})
            QVERIFY(m_terminal->pushEvent(withExampleHeader("DoorBell", {{"InputType", input}})));
        QTRY_COMPARE(lines().size(), 2);
        QTest::mouseClick(child<QPushButton>("cmdClear"), Qt::LeftButton);
        // No QTRY here: clearing takes effect at once, within the click.
        QCOMPARE(lines().size(), 0);
        // End still being enabled means the capture is still running, which the next event then
        // confirms.
        QVERIFY(child<QPushButton>("cmdEnd")->isEnabled()); // the capture goes on
        QVERIFY(m_terminal->pushEvent(withExampleHeader("DoorBell", {{"InputType", "Three"}})));
        QTRY_COMPARE(lines().size(), 1);
        QCOMPARE(lines().first(), kExampleHeader + "DoorBell, InputType=Three");
    }

    // The same checks run once for the End button and once for closing the window.
    void endAndCloseStopTheCapture_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("End Monitor") << false;
        QTest::newRow("closing the window") << true;
    }

    void endAndCloseStopTheCapture()
    {
        QFETCH(bool, close);
        // Shown first, so the close row closes a visible window as a user would.
        m_window->show();
        startNetworkCapture();
        if (close)
            m_window->close();
        else
            QTest::mouseClick(child<QPushButton>("cmdEnd"), Qt::LeftButton);
        QVERIFY(child<QPushButton>("cmdStart")->isEnabled());
        QVERIFY(!child<QPushButton>("cmdEnd")->isEnabled());
        // Binding the capture's port succeeds only once the capture has released its socket.
        QUdpSocket probe; // the capture's port is free again
        QVERIFY(probe.bind(QHostAddress::AnyIPv4, m_eventPort));
    }

    // Each row makes Start fail and names the one message box that must appear. The "taken" row
    // has its port filled in at run time.
    void failedStart_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<QString>("port"); // port number or COM port
        QTest::addColumn<QString>("rate"); // baud rate for the serial line
        QTest::addColumn<QString>("box");
        // Port 0, a non-number and a value above 65535 are all rejected with the same message.
        QTest::newRow("port 0") << false << "0"
                                << ""
                                << "Cannot start Event capture!";
        QTest::newRow("port not a number") << false << "abc"
                                           << ""
                                           << "Cannot start Event capture!";
        QTest::newRow("port beyond 65535") << false << "70000"
                                           << ""
                                           << "Cannot start Event capture!";
        QTest::newRow("port taken") << false << "taken"
                                    << ""
                                    << "Cannot start Event capture!";
        // COM5 is pointed at a path that does not exist, so opening it fails.
        QTest::newRow("serial port missing") << true << "COM5"
                                             << "9600"
                                             << "Cannot start Event capture!";
        // A rate that is not a number gets its own message instead of the general one.
        QTest::newRow("baud rate not a number") << true << "COM5"
                                                << "fast"
                                                << "Incorrect Baudrate!";
    }

    void failedStart()
    {
        QFETCH(bool, serial);
        QFETCH(QString, port);
        QFETCH(QString, rate);
        QFETCH(QString, box);
        // Declared outside the branch, so in the "taken" row it holds the port bound until the
        // function returns, past the click on Start.
        QUdpSocket holder;
        if (port == u"taken") {
            QVERIFY(holder.bind(QHostAddress::AnyIPv4, m_eventPort));
            port = QString::number(m_eventPort);
        }
        // Done for every row, so COM5 never leads to a real device.
        m_terminal->access().control().setSerialPortPath(5, QStringLiteral("/nonexistent/kelvara-tty"));
        if (serial) {
            child<QRadioButton>("optSerialDevice")->click();
            child<QComboBox>("cmbComPort")->setCurrentText(port);
            child<QComboBox>("cmbBaudrate")->setCurrentText(rate);
        } else {
            child<QLineEdit>("txtPortNo")->setText(port);
        }
        QTest::mouseClick(child<QPushButton>("cmdStart"), Qt::LeftButton);
        // Exactly one box, with exactly the row's text.
        QCOMPARE(m_boxes, QStringList{box});
        QVERIFY(child<QPushButton>("cmdStart")->isEnabled());
        QVERIFY(!child<QPushButton>("cmdEnd")->isEnabled());
    }

    // "COM3" at "57600": kind 1, port number 3, rate 57600; the emulator writes its events to the other end.
    void serialLine()
    {
        // Fails rather than skips when socat is absent.
        QVERIFY2(testsupport::SerialPair::isAvailable(),
                 "socat is needed for a serial line pair (scripts/setup.sh installs it)");
        testsupport::SerialPair pair;
        QVERIFY(pair.start());
        // The terminal from init is replaced by one that writes its events to one end of a serial
        // pair. makeWindow then builds a new context and window on it.
        m_terminal = std::make_unique<testsupport::ConnectedTerminal>();
        QVERIFY2(m_terminal->start({QStringLiteral("--event-port"), QString::number(m_eventPort),
                                    QStringLiteral("--serial-events"), pair.endA()}),
                 qPrintable(m_terminal->error()));
        makeWindow();
        terminal::TermCtl &control = m_terminal->access().control();
        // Maps every COM number to a device path. Only COM3 reaches the pair's other end; the
        // others lead to a path that does not exist.
        for (qint32 com = 1; com <= 8; ++com) // only COM3 leads to the line
            control.setSerialPortPath(com,
                                      com == 3 ? pair.endB() : QStringLiteral("/nonexistent/kelvara-tty"));

        child<QRadioButton>("optSerialDevice")->click();
        // Index 2 is COM3 and index 3 is 57600, as the two comparisons below confirm.
        child<QComboBox>("cmbComPort")->setCurrentIndex(2);
        child<QComboBox>("cmbBaudrate")->setCurrentIndex(3);
        QCOMPARE(child<QComboBox>("cmbComPort")->currentText(), QStringLiteral("COM3"));
        QCOMPARE(child<QComboBox>("cmbBaudrate")->currentText(), QStringLiteral("57600"));
        QTest::mouseClick(child<QPushButton>("cmdStart"), Qt::LeftButton);
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(child<QPushButton>("cmdEnd")->isEnabled());

        // The line runs at the rate given.
        const int fd = ::open(QFile::encodeName(pair.endB()).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        termios line{};
        QCOMPARE(tcgetattr(fd, &line), 0);
        ::close(fd);
        QCOMPARE(cfgetispeed(&line), speed_t(B57600));

        QVERIFY(m_terminal->pushEvent(
            withExampleHeader("Verification Success", {{"UserID", "25"}, {"VerificationMode", "FP"}})));
        QTRY_COMPARE(lines().size(), 1);
        QCOMPARE(lines().first(), kExampleHeader + "Verification Success, User ID=25, VerificationMode=FP");
        // A punch through TCP must also arrive over the serial line, as a second line after the
        // pushed event.
        const auto status = testsupport::rawRequest(m_terminal->emulator().tcpPort(), 1, 0, Op::ControlPunch,
                                                    PayloadWriter().i32(1002).i32(1).data());
        QCOMPARE(status.value_or(-1), 0);
        QTRY_COMPARE(lines().size(), 2);
        // Only the ending is checked, since the header carries the emulator's clock.
        QVERIFY(
            lines().last().endsWith(u"Time Log, User ID=1002, AttendanceStatus=DutyOn, VerificationMode=FP, "
                                    u"AntipassStatus=None, Photo=No"));
        // A picture is saved only when the variable is set, so an ordinary run never writes a
        // file.
        const QString dir = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR"); // a picture for review
        if (!dir.isEmpty()) {
            m_window->show();
            m_window->grab().save(dir + QStringLiteral("/frmEvent.png"));
        }
        // Ends the capture before cleanup destroys the window.
        QTest::mouseClick(child<QPushButton>("cmdEnd"), Qt::LeftButton);
    }

    // Months of events keep only the newest lines.
    void listKeepsTheNewestLines()
    {
        // A standalone model, with no window or emulator involved.
        EventListModel model;
        const int total = EventListModel::kMaxLines + 5;
        // Filling the list to its limit before the tester is attached keeps the tester's
        // per-change checks to the appends that trim it.
        for (int i = 0; i < EventListModel::kMaxLines; ++i)
            model.append(QString::number(i));
        // Checked from the full list on: the tester's checks of each change look at every row.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Each of these five appends pushes out the oldest line. With kMaxLines = N, lines "0" to
        // "4" are dropped, leaving "5" first and N+4 last.
        for (int i = EventListModel::kMaxLines; i < total; ++i)
            model.append(QString::number(i));
        QCOMPARE(model.rowCount(), EventListModel::kMaxLines);
        QCOMPARE(model.data(model.index(0)).toString(), QStringLiteral("5"));
        QCOMPARE(model.data(model.index(EventListModel::kMaxLines - 1)).toString(),
                 QString::number(total - 1));
        // After clear, an append gives a list of exactly that one line.
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        model.append(QStringLiteral("after"));
        QCOMPARE(model.lines(), QStringList{QStringLiteral("after")});
    }
};

// QTEST_MAIN supplies main, with an application object able to run widgets. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestEventMonitor)
#include "tst_eventmonitor.moc"
