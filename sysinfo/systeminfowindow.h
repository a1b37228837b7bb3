#pragma once

// frmSystemInfo, "Manage System Info": the terminal's status counters and settings, its clock, the
// keypad lock and power.

#include "frame/toolwindow.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace kelvara::sysinfo {

class SystemInfoWindow : public frame::ToolWindow
{
    Q_OBJECT

public:
    explicit SystemInfoWindow(const frame::ToolContext &context, QWidget *parent = nullptr);

private:
    qint32 selectedIndex() const;
    void getDeviceStatus();
    void getDeviceInfo();
    void setDeviceInfo();
    void getDeviceTime();
    void setDeviceTime();
    void toggleKeypad();
    void powerOff();
    void powerOn();

    QComboBox *m_index = nullptr;
    QLineEdit *m_value = nullptr;
    QCheckBox *m_enable = nullptr;
};

} // namespace kelvara::sysinfo
