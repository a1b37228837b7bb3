#include "terminal/terminalcommand.h"

#include <QCoreApplication>

namespace kelvara::terminal {

namespace {
constexpr qint32 kLock = 0;
constexpr qint32 kRelease = -1;
} // namespace

CommandRunner::CommandRunner(TerminalAccess &access, QString holderName,
                             std::function<void(const QString &)> showMessage)
    : m_access(access), m_holderName(std::move(holderName)), m_showMessage(std::move(showMessage))
{
}

qint32 CommandRunner::lastErrorCode(TermCtl &control)
{
    qint32 code = 0;
    control.GetLastError(code);
    return code;
}

QString CommandRunner::lastErrorText(TermCtl &control)
{
    return TermCtl::ErrorText(lastErrorCode(control));
}

bool CommandRunner::run(const TerminalCommand &command)
{
    // Taken before anything is shown: the events let run below may include the scheduler's tick, which
    // must find the terminal held.
    const TerminalAccess::Claim claim = m_access.claim(TerminalHolder::ToolWindow, m_holderName);
    if (!claim) {
        m_showMessage(claim.refusal());
        return false;
    }
    TermCtl &control = m_access.control();
    if (!command.busyText.isEmpty())
        m_showMessage(command.busyText);
    if (command.prepare)
        command.prepare();
    if (!command.busyText.isEmpty())
        QCoreApplication::processEvents();
    if (command.lockTerminal && !control.EnableDevice(m_access.machineNumber(), kLock)) {
        m_showMessage(QStringLiteral("No Device"));
        return false;
    }
    const CommandOutcome outcome = command.operation(control, m_access.machineNumber());
    if (!outcome.succeeded)
        m_showMessage(outcome.text ? *outcome.text : lastErrorText(control));
    else if (outcome.text)
        m_showMessage(*outcome.text);
    // Asked again: the operation may have given the terminal a new number (its device id).
    if (command.lockTerminal)
        control.EnableDevice(m_access.machineNumber(), kRelease);
    if (command.processEventsAfter)
        QCoreApplication::processEvents();
    return outcome.succeeded;
}

} // namespace kelvara::terminal
