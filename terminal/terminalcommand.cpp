#include "terminal/terminalcommand.h"

#include "terminal/errorcodes.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace kelvara::terminal {

namespace {
constexpr qint32 kLock = 0;
constexpr qint32 kRelease = -1;
} // namespace

CommandRunner::CommandRunner(TerminalAccess &access, QString holderName,
                             std::function<void(const QString &)> showMessage, TextLanguage language)
    : m_access(access), m_holderName(std::move(holderName)), m_showMessage(std::move(showMessage)),
      m_language(language)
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
    const TerminalAccess::Claim claim = m_access.claim(TerminalHolder::ToolWindow, m_holderName, m_language);
    if (!claim) {
        // Naming this window's own caption would send the operator looking for another window.
        if (m_running)
            m_showMessage(m_language == TextLanguage::Indonesian
                              ? QStringLiteral("Perintah lain di jendela ini masih berjalan; perintah ini tidak "
                                               "dikirim.")
                              : QStringLiteral("Another command of this window is still running; this command "
                                               "was not sent."));
        else
            m_showMessage(claim.refusal());
        return false;
    }
    m_running = true;
    const auto finished = qScopeGuard([this] { m_running = false; });
    TermCtl &control = m_access.control();
    if (!command.busyText.isEmpty())
        m_showMessage(command.busyText);
    if (command.prepare)
        command.prepare();
    if (!command.busyText.isEmpty())
        QCoreApplication::processEvents();
    // A connection the terminal dropped since (it restarted) is opened again first.
    if (!control.isConnected())
        m_access.reconnect();
    if (command.lockTerminal && !control.EnableDevice(m_access.machineNumber(), kLock)) {
        const qint32 code = lastErrorCode(control);
        if (code == ComPortError || code == WriteFail || code == ReadFail)
            m_access.reportLost(lastErrorText(control));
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
