#pragma once

// frmBellInfo, "Setting Bell Time": the terminal's 24 daily bell points and its bell count.
//
// "Write" sends nothing while a field holds no number from 0 to 255 (hours and minutes are not held to 23
// and 59, as the terminal accepts them); the message names the field.

#include "frame/toolwindow.h"
#include "schedules/belltable.h"

#include <array>

class QCheckBox;
class QLineEdit;

namespace kelvara::schedules {

class BellWindow : public frame::ToolWindow
{
    Q_OBJECT

public:
    explicit BellWindow(const frame::ToolContext &context, QWidget *parent = nullptr);

private:
    void read();
    void write();

    std::array<QCheckBox *, kBellPoints> m_valid{};
    std::array<QLineEdit *, kBellPoints> m_hour{};
    std::array<QLineEdit *, kBellPoints> m_minute{};
    QLineEdit *m_count = nullptr;
};

} // namespace kelvara::schedules
