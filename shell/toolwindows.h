#pragma once

// The program's tool windows, by the name of the main window's button that opens them. Buttons of windows
// that do not exist yet have no entry and do nothing.

#include "frame/toolwindowtable.h"

namespace kelvara::shell {

inline const QString kEventMonitorButton = QStringLiteral("cmdEvent");

void addToolWindows(frame::ToolWindowTable &table);

} // namespace kelvara::shell
