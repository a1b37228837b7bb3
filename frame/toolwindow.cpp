#include "frame/toolwindow.h"

#include <QCloseEvent>
#include <QLabel>

namespace kelvara::frame {

ToolWindow::ToolWindow(const ToolContext &context, const QString &objectName, const QString &caption,
                       QWidget *parent)
    : QWidget(parent), m_context(context),
      m_runner(context.terminal, caption, [this](const QString &text) { showMessage(text); })
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
}

void ToolWindow::closeEvent(QCloseEvent *event)
{
    // Deleted now, the window would be gone under the command that is still running in it.
    if (m_commandsRunning > 0 && testAttribute(Qt::WA_DeleteOnClose)) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        m_unloadWhenIdle = true;
    }
    QWidget::closeEvent(event);
}

void ToolWindow::showMessage(const QString &text)
{
    if (m_message)
        m_message->setText(text);
}

bool ToolWindow::runCommand(const terminal::TerminalCommand &command)
{
    ++m_commandsRunning;
    const bool done = m_runner.run(command);
    if (--m_commandsRunning == 0 && m_unloadWhenIdle)
        deleteLater(); // after the caller, still inside this window, has returned
    return done;
}

QMessageBox::StandardButton ToolWindow::messageBox(QMessageBox::Icon icon, const QString &text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    return m_context.messageBox(this, icon, windowTitle(), text, buttons, defaultButton);
}

} // namespace kelvara::frame
