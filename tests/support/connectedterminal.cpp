/*
 * Connects a terminal access object to the emulator through a request recorder placed between
 * them, so that tests can see every command sent. start must run in this order: emulator, then
 * recorder, then connection, and the ops recorded during the greeting are then discarded. Faults
 * and events go straight to the emulator's own port, so they never show up among the recorded ops.
 */
#include "tests/support/connectedterminal.h"

#include "tests/support/rawterminal.h"

namespace kelvara::testsupport {

using terminal::protocol::Op;
using terminal::protocol::PayloadWriter;

ConnectedTerminal::ConnectedTerminal() = default;

ConnectedTerminal::~ConnectedTerminal()
{
    m_access.control().Disconnect();
}

bool ConnectedTerminal::start(const QStringList &arguments)
{
    if (!m_emulator.start(arguments)) {
        m_error = m_emulator.error();
        return false;
    }
    m_recorder = std::make_unique<RequestRecorder>();
    if (!m_recorder->start(m_emulator.tcpPort())) {
        m_error = QStringLiteral("the request recorder cannot listen");
        return false;
    }
    m_access.setMachineNumber(1);
    if (!m_access.control().ConnectByIP(1, QStringLiteral("127.0.0.1"), m_recorder->port(), 0)) {
        m_error = QStringLiteral("cannot connect to the emulator through the recorder");
        return false;
    }
    m_recorder->takeOps(); // the greeting is not a command
    return true;
}

bool ConnectedTerminal::setFault(terminal::protocol::Fault fault, qint32 a, qint32 b)
{
    return testsupport::setFault(m_emulator.tcpPort(), m_access.machineNumber(), 0, fault, a, b);
}

bool ConnectedTerminal::pushEvent(const QString &elementsXml)
{
    const auto status = rawRequest(m_emulator.tcpPort(), m_access.machineNumber(), 0, Op::ControlEvent,
                                   PayloadWriter().str(elementsXml).data());
    // A request that gets no reply and one the emulator answers with a non-zero status both count
    // as failure.
    return status && *status == 0;
}

} // namespace kelvara::testsupport
