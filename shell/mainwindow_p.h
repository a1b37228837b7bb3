#pragma once

// The main window's private parts, shared by its two source files.

#include "shell/mainwindow.h"
#include "shell/progresslogwindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

namespace kelvara::shell {

// The pull's texts on the window: the status line, the terminal's label, the progress bars (the window's
// and the progress log's) and the busy cursor; lines go to the progress log window while it is shown.
class MainWindow::Progress : public pull::PullProgress
{
public:
    explicit Progress(MainWindow &window) : m_window(window) {}

    void message(const QString &text) override { m_window.lblMessage->setText(text); }
    void terminalStatus(bool connected, const QString &text, const QString &reason) override
    {
        m_window.gConnected = connected;
        m_window.lblFinger->setText(text);
        m_window.lblFinger->setToolTip(connected ? QString() : reason);
    }
    void progress(qint32 done, qint32 total) override
    {
        showPullProgress(m_window.prgPull, done, total);
        if (m_window.m_progressLog)
            m_window.m_progressLog->showProgress(done, total);
    }
    pull::ProgressLog *lines() override
    {
        ProgressLogWindow *log = m_window.m_progressLog;
        return log && log->isVisible() ? log : nullptr;
    }
    void busy(bool on) override
    {
        if (on && !QApplication::overrideCursor())
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (!on)
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
    }

private:
    MainWindow &m_window;
};

} // namespace kelvara::shell
