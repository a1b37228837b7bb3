#pragma once

// frmSerialNo, "Serial Number": reads the terminal's serial number, product code and backup number.

#include "frame/toolwindow.h"

class QLineEdit;

namespace kelvara::sysinfo {

class SerialNumberWindow : public frame::ToolWindow
{
    Q_OBJECT

public:
    explicit SerialNumberWindow(const frame::ToolContext &context, QWidget *parent = nullptr);

private:
    // "Waiting...", the field emptied, then the read; the field shows what a successful read gave.
    using Read = std::function<std::optional<QString>(terminal::TermCtl &, qint32 terminal)>;
    void read(QLineEdit *field, const Read &readValue);
};

} // namespace kelvara::sysinfo
