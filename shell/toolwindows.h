#pragma once

// The program's tool windows in one table: the name of the main window's button that opens each, its
// caption, whether the button is on the form but hidden (or not on the form at all), and the factory that
// makes the window. The form's buttons and the tools menu are both made from it.

#include "frame/toolwindowtable.h"

#include <span>

namespace kelvara::shell {

inline const QString kEventMonitorButton = QStringLiteral("cmdEvent");

struct ToolWindowEntry
{
    enum class Button
    {
        Shown,  // a button of the "Management Group"
        Hidden, // a button of the group, hidden as the form lays it out
        None,   // no button on the form: the menu alone opens it
    };
    const char *name; // the button's object name
    const char *caption;
    Button button;
    frame::ToolWindowTable::Factory factory;
};

// In the order of the form's buttons, then the windows without one.
std::span<const ToolWindowEntry> toolWindowEntries();
void addToolWindows(frame::ToolWindowTable &table);

} // namespace kelvara::shell
