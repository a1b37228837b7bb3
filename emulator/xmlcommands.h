#pragma once

#include "terminal/errorcodes.h"

#include <QString>

namespace kelvara::emulator {

class TerminalMemory;

// Runs one XML request (ExecuteXml) on the terminal. On success `reply` holds the reply message.
terminal::ErrorCode executeXmlCommand(TerminalMemory &memory, const QString &request, QString &reply);

} // namespace kelvara::emulator
