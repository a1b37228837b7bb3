#pragma once

// frmMain: the program's main window. It owns the terminal control, the attendance database connection
// and the pull scheduler's timer, shows the connection parameters and state, and opens the tool windows.

#include "shell/attendancedatabase.h"
#include "terminal/terminalaccess.h"
#include "frame/toolwindowtable.h"
#include "pull/logtransfer.h"
#include "shell/progresslogwindow.h"
#include "journal/punchjournal.h"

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
namespace kelvara::posting {
class AttendancePosting;
class DailyAttendance;
} // namespace kelvara::posting
namespace kelvara::journal {
class PunchJournal;
}

namespace kelvara::seams {
class SettingsStore;
}

namespace kelvara::shell {

struct MainWindowOptions
{
    QString settingsSection;                               // empty: the executable's name
    DatabaseParameters database;                           // the database fields' design values
    QString localServerHost = QStringLiteral("127.0.0.1"); // "IP local"
    QString deviceId;                                      // design value of the hidden device id
    QString journalPath; // empty: the per-user punch journal of this executable
    journal::JournalFileOwner journalOwner = journal::JournalFileOwner::User;
};

class MainWindow : public QMainWindow, private pull::TransferHost, private TerminalLogActions
{
    Q_OBJECT

public:
    explicit MainWindow(const MainWindowOptions &options = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The terminal number every command addresses; kept by the terminal's owner, so a tool window that
    // gives the terminal a new device id changes it for the next pull too.
    qint32 gMachineNumber() const { return m_terminal->machineNumber(); }
    // Shared state other windows read.
    bool gConnected = false;
    QString gLastError;
    QString gLastMinute;
    qint32 gMinuteCount = 1;

    terminal::TermCtl *TermCtl1 = nullptr; // the terminal owner's control
    AttendanceDatabase gConn;
    QTimer *Timer1 = nullptr;

    void ConnectDatabase();
    void SaveSettings();

    // One pull of the given range. A request while a pull (or "Lihat Data") runs is refused: the running
    // read would otherwise lose its terminal connection under it.
    void TransferGLogData(pull::PullRange mode);
    // After a restore of the attendance table: a pull that first marks the journaled punches of the
    // terminal from `since` on as unposted, then posts them again, in order.
    void repostSince(const QDate &since) override;
    // True while a pull, "Lihat Data" or an emptying (from its check on) works on the terminal.
    bool pullRunning() const
    {
        return m_terminal->holder() == TerminalWork::Pull || m_terminal->holder() == TerminalWork::Emptying;
    }
    // True (and says so in lblMessage) while such work or a tool window's command holds the terminal: a
    // command that would touch the terminal then must not start.
    bool refuseWhilePulling() override;

    // Who holds the terminal; the terminal's owner (TerminalAccess) keeps it.
    using TerminalWork = terminal::TerminalHolder;
    // Marks the terminal as in use for as long as it lives. Every event processed meanwhile (a button, the
    // scheduler's tick, closing the window) finds it so and keeps away from the terminal. Take it only
    // after refuseWhilePulling() said no.
    class TerminalWorkScope
    {
    public:
        TerminalWorkScope(MainWindow &window, TerminalWork work);
        ~TerminalWorkScope();
        TerminalWorkScope(const TerminalWorkScope &) = delete;
        TerminalWorkScope &operator=(const TerminalWorkScope &) = delete;

    private:
        terminal::TerminalAccess::Claim m_claim;
    };
    // "Lihat Data" of the progress log window: read every record, post it, list the outcome.
    void viewTerminalRecords(ProgressLogWindow *log) override;
    // The progress log window, created on first use.
    ProgressLogWindow *progressLogWindow();

    // Before the terminal's log is emptied: reads it into the punch journal and, when punches would be
    // lost, asks a second time. The caller holds a TerminalWorkScope of Emptying from before this call
    // until the emptying is over. On Proceed the terminal is left locked for the emptying.
    enum class EmptyingCheck
    {
        Proceed,
        Kept,     // the operator kept the log; the terminal is released
        NoDevice, // the terminal could not be locked, so nothing was read: it must not be emptied now
    };
    EmptyingCheck confirmUnpostedBeforeEmptying(QWidget *dialogParent);

    // The terminal, its number and who holds it; every tool window reaches it through its context.
    terminal::TerminalAccess &terminalAccess() { return *m_terminal; }
    // The tool windows by button name: created on first use by their factory from the context; opening
    // one hides this window and its hiding shows this window again.
    frame::ToolWindowTable &toolWindows() { return *m_tools; }
    // The punch journal the pull and the tool windows keep punches in.
    journal::PunchJournal *punchJournal() const { return m_journal.get(); }
    using ToolWindowFactory = frame::ToolWindowTable::Factory;
    void registerToolWindow(const QString &buttonName, ToolWindowFactory factory);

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

Q_SIGNALS:
    // Raised for every terminal event; the event monitor window listens.
    void terminalEvent(const QString &eventXml);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // pull::TransferHost
    void setMessage(const QString &text) override;
    void setLastError(const QString &text) override;
    void enablePullTimer() override;
    void reconnectDatabase() override;
    void setFingerStatus(const QString &text) override;
    void setConnected(bool connected) override;
    void setBusy(bool busy) override;
    void processEvents() override;
    void wait(int milliseconds) override;
    pull::ProgressLog *visibleLog() override;
    void setProgress(qint32 done, qint32 total) override;

    void schedulerTick();
    void manualPull(pull::PullRange mode, const QDate &repostSince = {});
    void runPull(pull::PullRange mode, const QDate &repostSince);
    void confirmEmptyTerminalLog();
    void emptyTerminalLogSteps();
    // Locks, empties and releases the terminal's log: the one emptying behind both windows.
    EmptyingOutcome emptyLockedTerminalLog();
    // TerminalLogActions: the check and the emptying of the progress log window's "Hapus Log".
    EmptyingOutcome emptyTerminalLog(QWidget *dialogParent) override;
    pull::TransferParameters transferParameters() const;

    void buildControls();
    void startUp();
    void setConnectedState(bool connected);
    // lblDb from the connection's real state; a failed attempt's "Gagal" stays until the next attempt.
    void showDatabaseState();
    // Adds a line saying why something failed to lblMessage.
    void addStatusReason(const QString &line);
    void showTerminalFailure(const QString &reason);
    void connectTerminal();
    void disconnectTerminal();
    void findTerminalAddress();
    void openToolWindow(const QString &buttonName);

    MainWindowOptions m_options;
    std::unique_ptr<seams::SettingsStore> m_settings;
    QList<QPushButton *> m_toolButtons; // the sixteen tool-window buttons
    terminal::TerminalAccess *m_terminal = nullptr;
    std::unique_ptr<frame::ToolWindowTable> m_tools;
    std::unique_ptr<journal::PunchJournal> m_journal;
    std::unique_ptr<posting::AttendancePosting> m_posting;
    std::unique_ptr<posting::DailyAttendance> m_daily;
    std::unique_ptr<pull::LogTransfer> m_transfer;
    QPointer<ProgressLogWindow> m_progressLog;
    bool m_closeWhenIdle = false; // the window was closed while the terminal was in use
    bool m_pullDue = false;       // a scheduled pull found the terminal held by a tool window
};

} // namespace kelvara::shell
