#pragma once

// frmLockCtl, "Door Open Control": the door lock attached to the terminal.

#include "frame/toolwindow.h"

namespace kelvara::sysinfo {

class LockControlWindow : public frame::ToolWindow
{
    Q_OBJECT

public:
    explicit LockControlWindow(const frame::ToolContext &context, QWidget *parent = nullptr);

private:
    void sendDoorCommand(qint32 code, const QString &successText);
    void getDoorStatus();
};

} // namespace kelvara::sysinfo
