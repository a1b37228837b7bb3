#pragma once

// FrmLog2: the progress log. One list of text lines, at most 2000, that the pull writes into while the
// window is open; "Lihat Data" reads and posts every record of the terminal; "Hapus Log" empties the
// terminal's attendance log after confirmation.

#include "pull/logtransfer.h"
#include "pull/progresslog.h"

#include <QWidget>

#include <functional>

class QDateEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;

namespace kelvara::shell {

// A pull's progress on a bar: `done` of `total`, hidden when no pull runs (total 0).
void showPullProgress(QProgressBar *bar, qint32 done, qint32 total);

class ProgressLogWindow : public QWidget, public pull::ProgressLog
{
    Q_OBJECT

public:
    static constexpr int kMaxLines = 2000;

    // "Lihat Data" and "Hapus Log" go through the pull, which holds the terminal while they run;
    // `status` is the main window's status line, where refusals and the work's texts appear, and
    // `parameters` the work-unit list and location "Lihat Data" posts with.
    ProgressLogWindow(pull::LogTransfer &transfer, pull::PullProgress &status,
                      std::function<pull::TransferParameters()> parameters, QWidget *parent = nullptr);

    void AddLogItem(const QString &logText) override;
    void SuspendLogDraw() override;
    void FlushLogBatch() override;
    void ClearLog() override;

    // The main window's pull progress, shown only while a pull reads and posts.
    void showProgress(qint32 done, qint32 total);
    // Lets the program end: from then on closing really closes instead of hiding.
    void allowClose() { m_allowClose = true; }

Q_SIGNALS:
    // "Posting Ulang": the journaled punches from `since` on are to be posted again.
    void repostRequested(const QDate &since);
    // "Lihat Data" posted punches: the scheduler goes on, as after a pull.
    void punchesPosted();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void copyLine(QListWidgetItem *item);
    void viewTerminalData();
    void emptyTerminalLog();
    void repostSince();

    pull::LogTransfer &m_transfer;
    pull::PullProgress &m_status;
    std::function<pull::TransferParameters()> m_parameters;
    QPushButton *Command1 = nullptr;  // "Lihat Data"
    QPushButton *Command2 = nullptr;  // "Hapus Log"
    QDateEdit *dtpRepost = nullptr;   // the first day to post again
    QPushButton *cmdRepost = nullptr; // "Posting Ulang"
    QListWidget *List1 = nullptr;
    QProgressBar *prgPull = nullptr;
    bool m_allowClose = false;
};

} // namespace kelvara::shell
