#include "shell/mainwindow.h"
#include "shell/mainwindow_p.h"

#include "posting/attendanceposting.h"
#include "pull/connectionfailure.h"
#include "posting/dailyattendance.h"
#include "seams/dialogs.h"
#include "events/eventwindow.h"
#include "frame/toolwindow.h"
#include "shell/progresslogwindow.h"
#include "journal/punchjournal.h"
#include "seams/settingsstore.h"
#include "terminal/termctl.h"
#include "shell/toolwindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>

namespace kelvara::shell {

namespace {

// The window was laid out in twips; 15 twips make one pixel.
constexpr int kClientWidth = 6195 / 15;
constexpr int kClientHeight = 5100 / 15;

const QString kProgramTitle = QStringLiteral("Kelvara");
const QString kLocalServerUser = QStringLiteral("wbsrv");
const QString kLocalServerPassword = QStringLiteral("kotakR3141QZ");

// A named control at its place on the window (with its caption or text, where it has one).
template <typename W>
W *place(QWidget *parent, const char *name, int x, int y, int w, int h, const QString &text = {})
{
    auto *widget = frame::namedWidget<W>(parent, name, text);
    widget->setGeometry(x, y, w, h);
    return widget;
}

QLabel *caption(QWidget *parent, const QString &text, int x, int y, int w, int h = 20)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    return label;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h = 24)
{
    return place<QPushButton>(parent, name, x, y, w, h, text);
}

QLineEdit *field(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h = 22)
{
    return place<QLineEdit>(parent, name, x, y, w, h, text);
}

} // namespace

MainWindow::MainWindow(const MainWindowOptions &options, QWidget *parent)
    : QMainWindow(parent), m_options(options),
      m_settings(std::make_unique<seams::SettingsStore>(
          options.settingsSection.isEmpty() ? seams::SettingsStore::defaultSection() : options.settingsSection))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kProgramTitle);

    m_terminal = new terminal::TerminalAccess(this);
    m_terminal->setObjectName(QStringLiteral("terminalAccess"));
    TermCtl1 = &m_terminal->control();
    connect(TermCtl1, &terminal::TermCtl::OnReceiveEventXML, this, &MainWindow::terminalEvent);
    // Work put off while the terminal was held (closing the window) goes on once it is free. Queued, so
    // that the command that held it finishes its own last steps (the scheduler switches its timer on
    // again) before the shutdown switches everything off.
    connect(m_terminal, &terminal::TerminalAccess::released, this, [this] {
        if (m_closeWhenIdle)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });

    m_journal = std::make_unique<journal::PunchJournal>(options.journalPath, options.journalOwner);
    const journal::OpenOutcome journalOpened = m_journal->open();
    m_transfer = std::make_unique<pull::LogTransfer>(*m_terminal, gConn, m_journal.get());
    m_progress = std::make_unique<Progress>(*this);

    frame::ToolContext context(*m_terminal);
    context.journal = m_journal.get();
    context.databaseConnection = QString::fromLatin1(posting::AttendanceDatabase::kConnectionName);
    context.settings = m_settings.get();
    m_tools = new frame::ToolWindowTable(context, this, this);
    m_tools->setObjectName(QStringLiteral("toolWindows"));
    addToolWindows(*m_tools);
    for (const auto &[button, factory] : options.toolWindows)
        m_tools->add(button, factory);
    // Every event goes to the event monitor, which is made (hidden) for it when it does not exist yet.
    connect(TermCtl1, &terminal::TermCtl::OnReceiveEventXML, this, [this](const QString &eventXml) {
        if (auto *monitor = qobject_cast<events::EventWindow *>(m_tools->window(kEventMonitorButton)))
            monitor->OnEventXML(eventXml);
    });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(60000);
    connect(Timer1, &QTimer::timeout, this, &MainWindow::schedulerTick);

    buildControls();
    startUp();
    if (!journalOpened.message.isEmpty())
        lblMessage->setText(journalOpened.message);
    Timer1->start();
}

MainWindow::~MainWindow()
{
    delete m_tools; // its windows use the terminal, which goes with this window's children
    // The progress log is a window of its own, without a parent; it goes with the window that uses it
    // rather than outliving it with a dangling pointer back.
    delete m_progressLog.data();
}

void MainWindow::buildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(client);
    // The frames to the right of and below the initial client area are reached by enlarging the window.
    client->setMinimumSize(kClientWidth, kClientHeight);

    Frame4 = place<QGroupBox>(client, "Frame4", 4, 2, 405, 140);
    Frame4->setTitle(QStringLiteral("-------------------------------------Status Koneksi"));
    Option1 = place<QRadioButton>(Frame4, "Option1", 10, 16, 80, 20);
    Option1->setText(QStringLiteral("Domain"));
    Option1->setChecked(true);
    Option2 = place<QRadioButton>(Frame4, "Option2", 95, 16, 90, 20);
    Option2->setText(QStringLiteral("IP local"));
    prgPull = place<QProgressBar>(Frame4, "prgPull", 190, 17, 205, 18);
    prgPull->hide(); // shown only while a pull reads
    cmdOpen = button(Frame4, "cmdOpen", QStringLiteral("Konek ke Device"), 10, 38, 114, 28);
    cmdClose = button(Frame4, "cmdClose", QStringLiteral("Tutup Koneksi"), 128, 38, 98, 28);
    Command3 = button(Frame4, "Command3", QStringLiteral("Log"), 230, 38, 80, 28);
    cmdGetIP = button(Frame4, "cmdGetIP", QStringLiteral("Get IP"), 314, 38, 82, 28);
    cmdGetIP->hide();
    lblFinger = place<QLabel>(Frame4, "lblFinger", 10, 68, 390, 17);
    lblFinger->setText(QStringLiteral("Koneksi FingerPrint : "));
    lblDb = place<QLabel>(Frame4, "lblDb", 10, 85, 390, 17);
    lblDb->setText(QStringLiteral("Koneksi Database   :"));
    // Results run from one word to several lines (a summary, its warnings, a driver's error): the label
    // wraps and grows inside a scrolling area, so no text is ever cut off.
    auto *messageArea = place<QScrollArea>(Frame4, "lblMessageArea", 10, 102, 390, 36);
    messageArea->setFrameShape(QFrame::NoFrame);
    messageArea->setWidgetResizable(true);
    messageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    messageArea->viewport()->setAutoFillBackground(false);
    lblMessage = new QLabel;
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageArea->setWidget(lblMessage);
    lblMessage->setAutoFillBackground(false); // the frame's own background, as the labels above

    Frame2 = place<QGroupBox>(client, "Frame2", 4, 146, 200, 172);
    Frame2->setTitle(QStringLiteral("KONEKSI FINGERPRINT"));
    caption(Frame2, QStringLiteral("Device No :"), 6, 18, 92);
    cmbMachineNumber = place<QComboBox>(Frame2, "cmbMachineNumber", 100, 18, 92, 22);
    for (int i = 1; i <= 9; ++i)
        cmbMachineNumber->addItem(QString::number(i));
    caption(Frame2, QStringLiteral("Ip Address :"), 6, 44, 92);
    txtIPAddress = field(Frame2, "txtIPAddress", QStringLiteral("192.168.1.200"), 100, 44, 92);
    caption(Frame2, QStringLiteral("Port Number :"), 6, 70, 92);
    txtPortNo = field(Frame2, "txtPortNo", QStringLiteral("5005"), 100, 70, 92);
    caption(Frame2, QStringLiteral("Password :"), 6, 96, 92);
    txtPassword = field(Frame2, "txtPassword", QStringLiteral("0"), 100, 96, 92);
    caption(Frame2, QStringLiteral("Lokasi :"), 6, 122, 92);
    txtLokasi = field(Frame2, "txtLokasi", QString(), 100, 122, 92);
    txtLokasi->setToolTip(QStringLiteral("nama OPD"));
    Label2 = place<QLabel>(Frame2, "Label2", 8, 148, 80, 20);
    Label2->setText(QStringLiteral("Device ID :"));
    Label2->hide();
    txtDevId = field(Frame2, "txtDevId", m_options.deviceId, 100, 148, 92);
    txtDevId->hide();
    Label1 = place<QLabel>(Frame2, "Label1", 8, 150, 80, 16);
    Label1->setText(QStringLiteral("Versi 32"));

    Frame3 = place<QGroupBox>(client, "Frame3", 209, 146, 200, 172);
    Frame3->setTitle(QStringLiteral("PARAMETER"));
    Command1 = button(Frame3, "Command1", QStringLiteral("Tarik Semua Data"), 8, 18, 184);
    Command4 = button(Frame3, "Command4", QStringLiteral("Tarik Data Hari ini"), 8, 44, 184);
    Command5 = button(Frame3, "Command5", QStringLiteral("Tarik Data Bulan ini"), 8, 70, 184);
    caption(Frame3, QStringLiteral("Ambil Data terjadwal pukul :"), 8, 96, 184, 18);
    Text1 = field(Frame3, "Text1", QStringLiteral("08:30"), 8, 116, 60);
    caption(Frame3, QStringLiteral("dan"), 74, 116, 24);
    Text2 = field(Frame3, "Text2", QStringLiteral("16:20"), 100, 116, 60);
    caption(Frame3, QStringLiteral("ID Satuan Kerja :"), 6, 142, 106);
    txtSkpd = field(Frame3, "txtSkpd", QString(), 114, 142, 78);

    auto *credits = place<QLabel>(client, "lblCredits", 4, 320, 405, 16);
    credits->setText(QStringLiteral("Kelvara - tarik data absensi mesin sidik jari ke database"));

    // Outside the initial client area.
    Frame1 = place<QGroupBox>(client, "Frame1", 420, 2, 340, 176);
    Frame1->setTitle(QStringLiteral("KONEKSI MySQL DATABASE"));
    caption(Frame1, QStringLiteral("Host :"), 8, 18, 80);
    txtDBHost = field(Frame1, "txtDBHost", m_options.database.host, 100, 18, 230);
    caption(Frame1, QStringLiteral("Port :"), 8, 44, 80);
    txtDBPort = field(Frame1, "txtDBPort",
                      m_options.database.port.isEmpty() ? QStringLiteral("3306") : m_options.database.port,
                      100, 44, 230);
    caption(Frame1, QStringLiteral("User Name :"), 8, 70, 90);
    txtDBUser = field(Frame1, "txtDBUser", m_options.database.user, 100, 70, 230);
    caption(Frame1, QStringLiteral("Password :"), 8, 96, 80);
    txtDBPwd = field(Frame1, "txtDBPwd",
                     m_options.database.password.isNull() ? QStringLiteral("ffbetnhyebcxz06")
                                                          : m_options.database.password,
                     100, 96, 230);
    txtDBPwd->setEchoMode(QLineEdit::Password);
    caption(Frame1, QStringLiteral("Database :"), 8, 122, 90);
    txtDBName = field(Frame1, "txtDBName", m_options.database.database, 100, 122, 230);
    chkSms = place<QCheckBox>(Frame1, "chkSms", 8, 148, 210, 20);
    chkSms->setText(QStringLiteral("Kirim info ke SMS gateway"));
    chkSms->hide();

    Command2 = button(client, "Command2", QStringLiteral("Empty Data "), 420, 182, 340, 26);

    // The group holds eight rows of tool buttons and Exit below them, with the frame's margin.
    frmMainGroup = place<QGroupBox>(client, "frmMainGroup", 420, 212, 340, 18 + 9 * 28 + 6);
    frmMainGroup->setTitle(QStringLiteral("Management Group"));
    // The group lies outside the initial client area and six of its buttons are hidden; the tools menu
    // opens every window from the start, by mouse or keyboard (Alt+A).
    QMenu *tools = menuBar()->addMenu(QStringLiteral("&Alat"));
    tools->setObjectName(QStringLiteral("mnuTools"));
    int row = 0;
    for (const ToolWindowEntry &entry : toolWindowEntries()) {
        const QString name = QString::fromLatin1(entry.name);
        QAction *action = tools->addAction(QString::fromLatin1(entry.caption));
        action->setObjectName(QStringLiteral("mnu") + name);
        connect(action, &QAction::triggered, this, [this, name] { openToolWindow(name); });
        m_toolActions.append(action);
        if (entry.button == ToolWindowEntry::Button::None)
            continue;
        const int x = (row % 2) ? 172 : 6;
        const int y = 18 + (row / 2) * 28;
        auto *b = button(frmMainGroup, entry.name, QString::fromLatin1(entry.caption), x, y, 162);
        if (entry.button == ToolWindowEntry::Button::Hidden)
            b->hide();
        connect(b, &QPushButton::clicked, this, [this, name] { openToolWindow(name); });
        m_toolButtons.append(b);
        ++row;
    }
    cmdExit = button(frmMainGroup, "cmdExit", QStringLiteral("Exit"), 6, 18 + 8 * 28, 328);
    Label12 = place<QLabel>(client, "Label12", 770, 2, 60, 16);
    Label12->setText(QStringLiteral("Label12"));

    client->resize(770 + 60 + 4, frmMainGroup->geometry().bottom() + 4);

    connect(cmbMachineNumber, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_terminal->setMachineNumber(index + 1); });
    for (QLineEdit *routeField : {txtDevId, txtIPAddress, txtPortNo})
        connect(routeField, &QLineEdit::textChanged, this, &MainWindow::updateTerminalRoute);
    // The list shows the terminal number whoever changed it (a tool window writing the device id).
    // The terminal's label follows its real state: a terminal that went away (seen by its connection or
    // by a command) says so with the reason, and says "Sukses" again once a command or a pull reaches it.
    connect(m_terminal, &terminal::TerminalAccess::terminalLost, this, &MainWindow::showTerminalFailure);
    connect(m_terminal, &terminal::TerminalAccess::terminalAnswered, this, [this] {
        lblFinger->setText(QStringLiteral("Koneksi FingerPrint : Sukses"));
        lblFinger->setToolTip(QString());
    });
    connect(m_terminal, &terminal::TerminalAccess::machineNumberChanged, this, [this](qint32 number) {
        if (number >= 1 && number <= cmbMachineNumber->count()) {
            const QSignalBlocker quiet(cmbMachineNumber);
            cmbMachineNumber->setCurrentIndex(number - 1);
        }
    });
    connect(cmdOpen, &QPushButton::clicked, this, &MainWindow::connectTerminal);
    connect(cmdClose, &QPushButton::clicked, this, &MainWindow::disconnectTerminal);
    connect(cmdGetIP, &QPushButton::clicked, this, &MainWindow::findTerminalAddress);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    connect(Command1, &QPushButton::clicked, this, [this] { manualPull(pull::PullRange::All); });
    connect(Command4, &QPushButton::clicked, this, [this] { manualPull(pull::PullRange::Today); });
    connect(Command5, &QPushButton::clicked, this, [this] { manualPull(pull::PullRange::Month); });
    connect(Command2, &QPushButton::clicked, this, &MainWindow::confirmEmptyTerminalLog);
    connect(Command3, &QPushButton::clicked, this, [this] {
        ProgressLogWindow *log = progressLogWindow();
        log->show();
        log->raise();
    });

    // The initial client area below the tools menu.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void MainWindow::startUp()
{
    gMinuteCount = 1;
    setConnectedState(false);
    gConnected = false;
    cmbMachineNumber->setCurrentIndex(0);
    m_terminal->setMachineNumber(1); // selecting the item that is already current raises no change

    using namespace seams::settingkey;
    seams::SettingsStore &s = *m_settings;
    txtIPAddress->setText(s.read(kIp));
    txtPortNo->setText(s.read(kPort));
    chkSms->setChecked(s.read(kSmsInfo).trimmed().toInt() != 0);
    txtPassword->setText(s.read(kPassword));
    txtLokasi->setText(s.read(kLocation));
    if (const int days = s.read(kPostingRetentionDays).trimmed().toInt(); days >= 1)
        m_transfer->setRetentionDays(days);
    const QString device = s.read(kDevice);
    if (!device.isEmpty()) {
        const int index = device.trimmed().toInt() - 1;
        cmbMachineNumber->setCurrentIndex(index >= 0 && index < cmbMachineNumber->count() ? index : -1);
    }
    Text1->setText(s.read(kFirstPull));
    Text2->setText(s.read(kSecondPull));
    txtSkpd->setText(s.read(kWorkUnits));
    updateTerminalRoute();
}

void MainWindow::SaveSettings()
{
    using namespace seams::settingkey;
    seams::SettingsStore &s = *m_settings;
    s.write(kIp, txtIPAddress->text());
    s.write(kPort, txtPortNo->text());
    s.write(kSmsInfo, chkSms->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    s.write(kPassword, txtPassword->text());
    s.write(kDevice, QString::number(cmbMachineNumber->currentIndex() + 1));
    s.write(kLocation, txtLokasi->text());
    s.write(kFirstPull, Text1->text());
    s.write(kSecondPull, Text2->text());
    s.write(kWorkUnits, txtSkpd->text());
}

void MainWindow::setConnectedState(bool connected)
{
    cmdOpen->setEnabled(!connected);
    cmdClose->setEnabled(connected);
    // The event monitor waits for events of its own, and the status comes from the database.
    const auto needsTerminal = [](const QString &name) {
        return name != kEventMonitorButton && name != QLatin1String("cmdStatus");
    };
    for (QPushButton *b : std::as_const(m_toolButtons)) {
        if (needsTerminal(b->objectName()))
            b->setEnabled(connected);
    }
    for (QAction *a : std::as_const(m_toolActions)) {
        if (needsTerminal(a->objectName().mid(3)))
            a->setEnabled(connected);
    }
}

void MainWindow::ConnectDatabase()
{
    // A connection that is open but no longer answers is opened again; one that answers is reported as
    // it is, whatever an earlier "Tutup Koneksi" left on the label.
    if (gConn.isAlive()) {
        showDatabaseState();
        return;
    }
    if (Option2->isChecked()) {
        txtDBHost->setText(m_options.localServerHost);
        txtDBUser->setText(kLocalServerUser);
        txtDBPwd->setText(kLocalServerPassword);
    }
    const posting::DatabaseParameters p{txtDBHost->text(), txtDBPort->text(), txtDBUser->text(), txtDBPwd->text(),
                               txtDBName->text()};
    if (gConn.OpenDatabase(p)) {
        showDatabaseState();
    } else {
        showDatabaseFailure(gConn.lastError());
        gLastError = QStringLiteral("Koneksi DB Gagal");
        addStatusReason(QStringLiteral("Database: ") + gConn.lastError());
    }
}

void MainWindow::showDatabaseFailure(const QString &reason)
{
    lblDb->setText(QStringLiteral("Koneksi Database : Gagal"));
    lblDb->setToolTip(reason);
}

void MainWindow::showDatabaseState()
{
    if (gConn.isAlive()) {
        lblDb->setText(QStringLiteral("Koneksi Database : Sukses"));
        lblDb->setToolTip(QString());
    } else if (lblDb->text() != u"Koneksi Database : Gagal") {
        // A failed attempt keeps its text and reason until the next attempt.
        lblDb->setText(QStringLiteral("Koneksi database : Terputus"));
        lblDb->setToolTip(gConn.lastError());
    }
}

void MainWindow::addStatusReason(const QString &line)
{
    const QString shown = lblMessage->text();
    lblMessage->setText(shown.isEmpty() ? line : shown + u'\n' + line);
}

void MainWindow::connectTerminal()
{
    if (refuseWhilePulling())
        return;
    // A new attempt: what the last one (or the last pull) reported no longer applies.
    lblMessage->clear();
    lblFinger->setToolTip(QString());
    SaveSettings();
    ConnectDatabase();
    // The settings section: the executable's name, or the profile it was started with.
    setWindowTitle(kProgramTitle + QStringLiteral(" (") + m_settings->section() + QStringLiteral(")"));

    // The fields are the terminal's route (updateTerminalRoute); the port must be a number too.
    const QString deviceId = txtDevId->text();
    bool portOk = false;
    bool passwordOk = false;
    txtPortNo->text().trimmed().toInt(&portOk);
    const qint32 password = txtPassword->text().trimmed().toInt(&passwordOk);

    if (!portOk || !passwordOk) {
        // The first start leaves both fields empty; there is nothing sensible to send to a terminal then.
        showTerminalFailure(QStringLiteral("Port dan Password harus berupa angka"));
    } else {
        const pull::TerminalConnection connection =
            pull::openTerminalConnection(*m_terminal, std::max(1, cmbMachineNumber->currentIndex() + 1), password);
        gConnected = connection.connected;
        if (connection.connected)
            setConnectedState(true);
        if (deviceId.size() == 15) {
            // The relay's outcome is told in a box; the status line stays as it was.
            static const QHash<qint32, QString> connectedTexts = {
                {4, QStringLiteral("Relayed Connection!")}, {5, QStringLiteral("Direct Local Connection!")}};
            const QString text =
                connection.connected ? connectedTexts.value(connection.relayMode) : connection.failure.reason;
            if (!text.isEmpty())
                seams::Dialogs::show(this, QMessageBox::Information, kProgramTitle, text);
        } else if (connection.connected) {
            lblFinger->setText(QStringLiteral("Koneksi FingerPrint : Sukses"));
        } else {
            showTerminalFailure(connection.failure.reason);
        }
    }

    if (gConnected)
        Timer1->start();
    else
        Timer1->stop();
}

void MainWindow::showTerminalFailure(const QString &reason)
{
    lblFinger->setText(QStringLiteral("Koneksi FingerPrint : Gagal"));
    lblFinger->setToolTip(reason);
    addStatusReason(QStringLiteral("FingerPrint: ") + reason);
}

void MainWindow::disconnectTerminal()
{
    if (refuseWhilePulling())
        return;
    if (!gConnected)
        return;
    m_terminal->closeConnection();
    gConnected = false;
    setConnectedState(false);
    lblFinger->setText(QStringLiteral("Koneksi FingerPrint : Terputus"));
    lblFinger->setToolTip(QString());
    // The database connection stays open for the next connection; the label says so rather than claim
    // it was closed.
    showDatabaseState();
    Timer1->stop();
}

void MainWindow::findTerminalAddress()
{
    QString address;
    if (TermCtl1->GetTerminalIP(QStringLiteral("TC2960"), cmbMachineNumber->currentText().toInt(), address))
        txtIPAddress->setText(address);
    else
        seams::Dialogs::show(this, QMessageBox::Information, kProgramTitle,
                          QStringLiteral("Cannot get IP address!"));
}

void MainWindow::updateTerminalRoute()
{
    m_terminal->setRoute({txtDevId->text(), txtIPAddress->text(), txtPortNo->text().trimmed().toInt()});
}

void MainWindow::openToolWindow(const QString &buttonName)
{
    // Opened during a pull too: the window says the pull holds the terminal, and refuses its commands
    // until it is over (they would lock, read or even empty the log on the connection the read uses).
    m_tools->open(buttonName);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_terminal->isHeld()) {
        // Shutting down now would disconnect the terminal and close the database under the running
        // command, whose own ending would then switch the scheduler and the database on again. The
        // window closes as soon as that command is over.
        m_closeWhenIdle = true;
        event->ignore();
        return;
    }
    // Every step runs even when an earlier one fails.
    Timer1->stop();
    if (gConnected) {
        TermCtl1->Disconnect();
        gConnected = false;
    }
    gConn.close();
    m_tools->closeAll();
    if (m_progressLog) {
        m_progressLog->allowClose();
        m_progressLog->close();
    }
    event->accept();
}

} // namespace kelvara::shell
