#include "frame/toolwindow.h"

#include <QCloseEvent>
#include <QShowEvent>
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
    // The note that a pull holds the terminal goes once the pull is over.
    connect(&context.terminal, &terminal::TerminalAccess::released, this, [this] {
        if (m_message && !m_busyNote.isEmpty() && m_message->text() == m_busyNote)
            m_message->clear();
        m_busyNote.clear();
    });
}

void ToolWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Opened while a pull or an emptying holds the terminal: said at once, not only at the first refused
    // command.
    const terminal::TerminalHolder holder = m_context.terminal.holder();
    if (m_message && (holder == terminal::TerminalHolder::Pull || holder == terminal::TerminalHolder::Emptying)) {
        m_busyNote = m_context.terminal.holderText(terminal::TextLanguage::English) +
                     QStringLiteral("; its commands are not sent until it is over.");
        m_message->setText(m_busyNote);
    }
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
