#pragma once

// FrmLog2: the progress log. One list of text lines, at most 2000, that the pull writes into while the
// window is open; "Lihat Data" reads and posts every record of the terminal; "Hapus Log" empties the
// terminal's attendance log after confirmation.

#include "progresslog.h"

#include <QWidget>

class QDateEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;

namespace kelvara::shell {

class MainWindow;

class ProgressLogWindow : public QWidget, public ProgressLog
{
    Q_OBJECT

public:
    static constexpr int kMaxLines = 2000;

    explicit ProgressLogWindow(MainWindow *main, QWidget *parent = nullptr);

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

    MainWindow *m_main;
    bool m_allowClose = false;
};

} // namespace kelvara::shell
