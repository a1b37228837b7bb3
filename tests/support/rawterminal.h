#pragma once

// Speaks the terminal protocol directly, for what the terminal control has no operation for: the
// emulator's control requests (faults, punches) in end-to-end tests.

#include "terminal/protocol.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kelvara::testsupport {

// Connects to 127.0.0.1:port, says Hello as `terminal` with `password`, sends one request and returns the
// reply's status (nothing when the exchange itself failed).
std::optional<qint32> rawRequest(quint16 port, qint32 terminal, qint32 password, terminal::protocol::Op op,
                                 const QByteArray &payload);

// ControlFault(fault, a, b) on the emulator; true when it was accepted.
bool setFault(quint16 port, qint32 terminal, qint32 password, terminal::protocol::Fault fault, qint32 a = 0,
              qint32 b = 0);

} // namespace kelvara::testsupport
