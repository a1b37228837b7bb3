#pragma once

// Why a terminal connection failed, in words for the operator. A wrong password or terminal number is
// told apart from a terminal that cannot be reached: the first needs the settings corrected, the second
// a cable, a power switch or a network, and retrying helps only the second.

#include "terminal/terminalaccess.h"

#include <QString>

namespace kelvara::pull {

struct ConnectionFailure
{
    bool refused = false; // the terminal (or relay) answered and refused the password or terminal number
    QString reason;
};

// After ConnectByIP returned false with the terminal's last error `code`.
ConnectionFailure directConnectionFailure(qint32 code, const QString &address, qint32 port);

// After ConnectP2p returned 0 with connection mode `mode`.
ConnectionFailure relayConnectionFailure(qint32 mode);

struct TerminalConnection
{
    bool connected = false;
    qint32 relayMode = 0;      // through the relay: how it connected, or why not
    ConnectionFailure failure; // when not connected
};

// Connects the owner's control by its route (TerminalAccess::connectByRoute), with the failure told in
// words.
TerminalConnection openTerminalConnection(terminal::TerminalAccess &access, qint32 terminal, qint32 password);

} // namespace kelvara::pull
