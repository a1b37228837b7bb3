#pragma once

// FrmLog2: the progress log. One list of text lines, at most 2000, that the pull writes into while the
// window is open; "Lihat Data" reads and posts every record of the terminal; "Hapus Log" empties the
// terminal's attendance log after confirmation.

#include "pull/progresslog.h"

#include <QWidget>

class QDateEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;

namespace kelvara::shell {

class ProgressLogWindow;

// What the progress log window asks of the program. The pull, the terminal and who holds it stay with
// their owner; the window only asks, and never reaches into another window's controls.
class TerminalLogActions
{
public:
    virtual ~TerminalLogActions() = default;

    // True (and says so) while other work holds the terminal: the caller then sends nothing.
    virtual bool refuseWhilePulling() = 0;
    // "Lihat Data": read every record, post it, list the outcome in `log`.
    virtual void viewTerminalRecords(ProgressLogWindow *log) = 0;
    enum class Emptying
    {
        Emptied,
        Refused,  // the terminal refused to empty its log: `text` says why
        NoDevice, // the terminal could not be locked: nothing was emptied
        Kept,     // the operator kept the log after the check for unposted punches
    };
    struct EmptyingOutcome
    {
        Emptying result = Emptying::Kept;
        QString text; // the terminal's error text when it refused
    };
    // Checks the terminal's log for unposted punches (asking again when some would be lost), then
    // empties it; questions are parented to `dialogParent`.
    virtual EmptyingOutcome emptyTerminalLog(QWidget *dialogParent) = 0;
    // Posts the journaled punches from `since` on again.
    virtual void repostSince(const QDate &since) = 0;
};

class ProgressLogWindow : public QWidget, public pull::ProgressLog
{
    Q_OBJECT

public:
    static constexpr int kMaxLines = 2000;

    explicit ProgressLogWindow(TerminalLogActions &actions, QWidget *parent = nullptr);

    void AddLogItem(const QString &logText) override;
    void SuspendLogDraw() override;
    void FlushLogBatch() override;

    // Lets the program end: from then on closing really closes instead of hiding.
    void allowClose() { m_allowClose = true; }

    QPushButton *Command1 = nullptr;  // "Lihat Data"
    QPushButton *Command2 = nullptr;  // "Hapus Log"
    QDateEdit *dtpRepost = nullptr;   // the first day to post again
    QPushButton *cmdRepost = nullptr; // "Posting Ulang"
    QListWidget *List1 = nullptr;
    QProgressBar *prgPull =
        nullptr; // the main window's pull progress, shown only while a pull reads and posts

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void copyLine(QListWidgetItem *item);
    void viewTerminalData();
    void emptyTerminalLog();
    void repostSince();

    TerminalLogActions &m_actions;
    bool m_allowClose = false;
};

} // namespace kelvara::shell
