#pragma once

#include <QString>

namespace kelvara::journal {

// The name under which a terminal's punches are journaled. The serial number, when the terminal gave
// one, follows the terminal wherever it is plugged in; otherwise "<device id>@<address>:<port>" names
// the way it was reached. deviceId is the relay device id when the pull connects through the relay,
// otherwise the terminal's machine number as text. An IPv6 address is written in brackets so that the
// port stays readable.
//
// Both forms are plain text, so the same terminal journaled once under its serial and once without it
// counts as two terminals: a caller that could not read the serial should say so to the operator.
QString terminalIdentity(const QString &serialNumber, const QString &deviceId, const QString &address,
                         qint32 port);

} // namespace kelvara::journal
