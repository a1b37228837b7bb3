#pragma once

// frmMain: the program's main window, a form. It keeps the terminal's owner, the attendance database
// connection, the pull and the scheduler's timer for the program's run; it shows the connection
// parameters and state, drives the pull (by the clock and by its buttons) and opens the tool windows.
// The pull itself, the check before emptying the terminal's log and who holds the terminal live below,
// in pull/ and terminal/.

#include "frame/toolwindowtable.h"
#include "journal/punchjournal.h"
#include "posting/attendancedatabase.h"
#include "pull/logtransfer.h"
#include "shell/progresslogwindow.h"
#include "terminal/terminalaccess.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace kelvara::terminal {
class TermCtl;
}
namespace kelvara::seams {
class SettingsStore;
}

namespace kelvara::shell {

struct MainWindowOptions
{
    QString settingsSection;                               // empty: the executable's name
    posting::DatabaseParameters database;                  // the database fields' design values
    QString localServerHost = QStringLiteral("127.0.0.1"); // "IP local"
    QString deviceId;                                      // design value of the hidden device id
    QString journalPath; // empty: the per-user punch journal of this executable
    journal::JournalFileOwner journalOwner = journal::JournalFileOwner::User;
    // Tool windows that take the place of the program's own, by button name (a window a test stands in).
    QList<std::pair<QString, frame::ToolWindowTable::Factory>> toolWindows;
};

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(const MainWindowOptions &options = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    // What the window knows of its work, for whoever watches it. Its controls are found as a user finds
    // them, by their object names.
    bool terminalConnected() const { return gConnected; }
    // The terminal number every command addresses; kept by the terminal's owner, so a tool window that
    // gives the terminal a new device id changes it for the next pull too.
    qint32 machineNumber() const { return m_terminal->machineNumber(); }
    QString lastError() const { return gLastError; }
    // The scheduler's last minute seen ("HH:mm") and its count towards the tenth.
    QString lastSchedulerMinute() const { return gLastMinute; }
    qint32 minuteCount() const { return gMinuteCount; }
    // True while a pull, "Lihat Data" or an emptying (from its check on) works on the terminal.
    bool pullRunning() const;

Q_SIGNALS:
    // Raised for every terminal event; the event monitor window listens.
    void terminalEvent(const QString &eventXml);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    class Progress;

    void buildControls();
    void startUp();
    void SaveSettings();
    void ConnectDatabase();
    void setConnectedState(bool connected);
    // lblDb from the connection's real state; a failed attempt's "Gagal" stays until the next attempt.
    void showDatabaseState();
    void showDatabaseFailure(const QString &reason);
    // Adds a line saying why something failed to lblMessage.
    void addStatusReason(const QString &line);
    void showTerminalFailure(const QString &reason);
    void connectTerminal();
    void disconnectTerminal();
    void findTerminalAddress();
    void openToolWindow(const QString &buttonName);
    // The route the fields name, given to the terminal's owner whenever one of them changes.
    void updateTerminalRoute();

    // True (and says so in lblMessage) while a pull, an emptying or a tool window's command holds the
    // terminal: a command that would touch the terminal then must not start.
    bool refuseWhilePulling();
    void schedulerTick();
    void manualPull(pull::PullRange mode, const QDate &repostSince = {});
    // One pull of the given range; the scheduler's timer goes on again when it ends.
    void TransferGLogData(pull::PullRange mode, const QDate &repostSince = {});
    // The pull's row in the database's pull log; empty, or why it could not be written.
    QString logPull(const pull::TransferCounts &counts, const pull::TransferParameters &parameters,
                 pull::PullRange mode, const QDateTime &started);
    void confirmEmptyTerminalLog();
    pull::TransferParameters transferParameters() const;
    // The progress log window, created on first use.
    ProgressLogWindow *progressLogWindow();

    MainWindowOptions m_options;
    std::unique_ptr<seams::SettingsStore> m_settings;
    terminal::TerminalAccess *m_terminal = nullptr;
    terminal::TermCtl *TermCtl1 = nullptr; // the terminal owner's control
    posting::AttendanceDatabase gConn;
    std::unique_ptr<journal::PunchJournal> m_journal;
    std::unique_ptr<pull::LogTransfer> m_transfer;
    std::unique_ptr<Progress> m_progress;
    frame::ToolWindowTable *m_tools = nullptr;
    QPointer<ProgressLogWindow> m_progressLog;
    QTimer *Timer1 = nullptr;

    bool gConnected = false;
    QString gLastError;
    QString gLastMinute;
    qint32 gMinuteCount = 1;
    bool m_closeWhenIdle = false; // the window was closed while the terminal was in use
    bool m_pullDue = false;       // a scheduled pull found the terminal held by a tool window

    // Controls, by their object names.
    QGroupBox *Frame4 = nullptr;
    QRadioButton *Option1 = nullptr;
    QRadioButton *Option2 = nullptr;
    QPushButton *cmdOpen = nullptr;
    QPushButton *cmdClose = nullptr;
    QPushButton *cmdGetIP = nullptr;
    QPushButton *Command3 = nullptr;
    QLabel *lblFinger = nullptr;
    QLabel *lblDb = nullptr;
    QLabel *lblMessage = nullptr;
    QProgressBar *prgPull = nullptr; // records read of the terminal's count, while a pull reads
    QGroupBox *Frame2 = nullptr;
    QComboBox *cmbMachineNumber = nullptr;
    QLineEdit *txtIPAddress = nullptr;
    QLineEdit *txtPortNo = nullptr;
    QLineEdit *txtPassword = nullptr;
    QLineEdit *txtLokasi = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *txtDevId = nullptr;
    QLabel *Label1 = nullptr;
    QGroupBox *Frame3 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command4 = nullptr;
    QPushButton *Command5 = nullptr;
    QLineEdit *Text1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QLineEdit *txtSkpd = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLineEdit *txtDBHost = nullptr;
    QLineEdit *txtDBPort = nullptr;
    QLineEdit *txtDBUser = nullptr;
    QLineEdit *txtDBPwd = nullptr;
    QLineEdit *txtDBName = nullptr;
    QCheckBox *chkSms = nullptr;
    QPushButton *Command2 = nullptr;
    QGroupBox *frmMainGroup = nullptr;
    QPushButton *cmdExit = nullptr;
    QLabel *Label12 = nullptr;
    QList<QPushButton *> m_toolButtons; // the sixteen tool-window buttons
};

} // namespace kelvara::shell
