/*
 * Keeps the one terminal control and the route to it, connects by relay or by address, remembers
 * the password of a successful connection so later commands can reconnect, and hands out Claim
 * objects that record who holds the terminal. A Claim releases the terminal in its destructor, and
 * release emits released so that work put off while the terminal was held can start. m_lost, set
 * by reportLost, makes the next successful connection emit terminalAnswered once.
 */
#include "terminal/terminalaccess.h"

namespace kelvara::terminal {

// The control is a child of this object and is deleted with it. A drop reported by the control
// becomes a loss with a fixed Indonesian reason.
TerminalAccess::TerminalAccess(QObject *parent) : QObject(parent), m_control(new TermCtl(this))
{
    m_control->setObjectName(QStringLiteral("TermCtl1"));
    connect(m_control, &TermCtl::connectionLost, this, [this] {
        reportLost(QStringLiteral("Mesin memutus koneksi (mati atau dinyalakan ulang)"));
    });
}

TerminalAccess::Connection TerminalAccess::connectByRoute(qint32 terminal, qint32 password)
{
    Connection connection;
    // Through the relay, the terminal number is ConnectP2p's result, so a failed relay connection
    // sets it to 0; errorCode stays 0 on that path.
    if (m_route.deviceId.size() == 15) {
        setMachineNumber(
            m_control->ConnectP2p(m_route.deviceId, m_route.address, m_route.port, password, connection.relayMode));
        connection.connected = m_machineNumber != 0;
    } else if (m_control->ConnectByIP(terminal, m_route.address, m_route.port, password)) {
        connection.connected = true;
        setMachineNumber(terminal);
    } else {
        m_control->GetLastError(connection.errorCode);
    }
    if (connection.connected) {
        // Kept only on success, so reconnect retries with a password the terminal accepted.
        m_password = password;
        if (m_lost) {
            m_lost = false;
            Q_EMIT terminalAnswered();
        }
    }
    return connection;
}

bool TerminalAccess::reconnect()
{
    if (m_control->isConnected())
        return true;
    // No stored password means the terminal was never connected or was closed by the operator. A
    // route with neither an address nor a 15-character device id has nothing to reach.
    if (!m_password || (m_route.address.trimmed().isEmpty() && m_route.deviceId.size() != 15))
        return false;
    return connectByRoute(m_machineNumber, *m_password).connected;
}

void TerminalAccess::closeConnection()
{
    // Clearing m_lost means a later connection does not announce terminalAnswered for a loss the
    // operator ended.
    m_password.reset();
    m_lost = false;
    m_control->Disconnect();
}

void TerminalAccess::reportLost(const QString &reason)
{
    m_lost = true;
    Q_EMIT terminalLost(reason);
}

TerminalAccess::~TerminalAccess() = default;

void TerminalAccess::setMachineNumber(qint32 number)
{
    // Emits only on a real change, so connecting again as the same terminal is silent.
    if (number == m_machineNumber)
        return;
    m_machineNumber = number;
    Q_EMIT machineNumberChanged(number);
}

TerminalAccess::Claim TerminalAccess::claim(TerminalHolder holder, const QString &description,
                                            TextLanguage language)
{
    // A refused Claim holds no pointer, so its destructor releases nothing and cannot free another
    // holder's terminal.
    if (isHeld() || holder == TerminalHolder::None)
        return Claim(nullptr, refusalText(language));
    m_holder = holder;
    m_description = description;
    return Claim(this);
}

QString TerminalAccess::holderText(TextLanguage language) const
{
    // The Indonesian text always names the holder by its description; the English one uses the
    // description only for a tool window.
    if (language == TextLanguage::Indonesian)
        return QStringLiteral("Mesin sedang dipakai (%1)").arg(m_description);
    // The pull and the emptying describe themselves in the main window's Indonesian; an English window
    // names them in its own words.
    switch (m_holder) {
    case TerminalHolder::Pull:
        return QStringLiteral("The terminal is in use by a pull of its attendance log");
    case TerminalHolder::Emptying:
        return QStringLiteral("The terminal is in use by the check and emptying of its attendance log");
    case TerminalHolder::ToolWindow:
        return QStringLiteral("The terminal is in use by a command of the window \"%1\"").arg(m_description);
    case TerminalHolder::None:
        break;
    }
    return QStringLiteral("The terminal is free");
}

QString TerminalAccess::refusalText(TextLanguage language) const
{
    // Example: while a pull holds the terminal, an English refusal reads "The terminal is in use
    // by a pull of its attendance log; this command was not sent."
    return holderText(language) + (language == TextLanguage::Indonesian
                                       ? QStringLiteral("; perintah ini tidak dikirim.")
                                       : QStringLiteral("; this command was not sent."));
}

void TerminalAccess::release()
{
    m_holder = TerminalHolder::None;
    m_description.clear();
    Q_EMIT released();
}

TerminalAccess::Claim::Claim(Claim &&other) noexcept
    : m_access(std::exchange(other.m_access, nullptr)), m_refusal(std::move(other.m_refusal))
{
}

TerminalAccess::Claim::~Claim()
{
    if (m_access)
        m_access->release();
}

} // namespace kelvara::terminal
