#include "frame/toolwindow.h"

#include <QLabel>

namespace kelvara::frame {

ToolWindow::ToolWindow(const ToolContext &context, const QString &objectName, const QString &caption,
                       QWidget *parent)
    : QWidget(parent), m_context(context),
      m_runner(context.terminal, caption, [this](const QString &text) { showMessage(text); })
{
    setObjectName(objectName);
    setWindowTitle(caption);
}

void ToolWindow::showMessage(const QString &text)
{
    if (m_message)
        m_message->setText(text);
}

bool ToolWindow::runCommand(const terminal::TerminalCommand &command)
{
    return m_runner.run(command);
}

QMessageBox::StandardButton ToolWindow::messageBox(QMessageBox::Icon icon, const QString &text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    return m_context.messageBox(this, icon, windowTitle(), text, buttons, defaultButton);
}

} // namespace kelvara::frame
