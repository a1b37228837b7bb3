/*
 * Builds the Manage System Info window: a setting index picker, a value field, a keypad checkbox,
 * command buttons and a message label in one grid. Each button handler first reads the picked
 * index or the typed value. It then hands runCommand an operation lambda that calls TermCtl with
 * the terminal number and turns the result into a CommandOutcome. The texts for what comes back,
 * and the parsing of typed values, come from terminaltexts; the handlers only choose which call to
 * make.
 */
#include "sysinfo/systeminfowindow.h"

#include "seams/clock.h"
#include "sysinfo/terminaltexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kelvara::sysinfo {

using terminal::CommandOutcome;
using terminal::TermCtl;
using terminal::TerminalCommand;

namespace {
// The terminal takes a moment to answer under its new device id.
constexpr int kDeviceIdSettleMs = 1000;
} // namespace

SystemInfoWindow::SystemInfoWindow(const frame::ToolContext &context, QWidget *parent)
    : ToolWindow(context, QStringLiteral("frmSystemInfo"), QStringLiteral("Manage System Info"), parent)
{
    auto *grid = new QGridLayout(this);
    grid->addWidget(named<QLabel>(this, "lblStatus", QStringLiteral("Status Paramerter:  Info Paramerter:")),
                    0, 0);
    // Offers indexes 1 to kSettingCount (24). The same index also drives status reads, where
    // statusLine has text only for 1 to 8.
    m_index = named<QComboBox>(this, "cmbSatus");
    for (int i = 1; i <= kSettingCount; ++i)
        m_index->addItem(QString::number(i));
    m_index->setCurrentIndex(0);
    grid->addWidget(m_index, 0, 1);
    grid->addWidget(named<QLabel>(this, "Label1", QStringLiteral("Status Value:")), 1, 0);
    m_value = named<QLineEdit>(this, "txtSetDevInfo", QString());
    grid->addWidget(m_value, 1, 1);

    m_enable = named<QCheckBox>(this, "chkEnableDevice", QString());
    m_enable->setChecked(false);
    grid->addWidget(m_enable, 2, 0, Qt::AlignRight);

    // One entry per button; a null handler wires the button to close the window instead of to a
    // command.
    struct Button
    {
        const char *name;
        const char *caption;
        void (SystemInfoWindow::*handler)();
        int row;
        int column;
    };
    const Button buttons[] = {
        {"cmdEnableDevice", "DisableDevice", &SystemInfoWindow::toggleKeypad, 2, 1},
        {"cmdGetDeviceStaus", "GetDeviceStatus", &SystemInfoWindow::getDeviceStatus, 3, 0},
        {"cmdGetDeviceInfo", "GetDeviceInfo", &SystemInfoWindow::getDeviceInfo, 3, 1},
        {"cmdSetDeviceInfo", "SetDeviceInfo", &SystemInfoWindow::setDeviceInfo, 4, 1},
        {"cmdGetDeviceTime", "GetDeviceTime", &SystemInfoWindow::getDeviceTime, 5, 0},
        {"cmdSetDeviceTime", "SetDeviceTime", &SystemInfoWindow::setDeviceTime, 5, 1},
        {"PowerOffDevice", "PowerOffDevice", &SystemInfoWindow::powerOff, 6, 0},
        {"cmdPowerOn", "PowerOnDevice", &SystemInfoWindow::powerOn, 6, 1},
        {"cmdExit", "Exit", nullptr, 7, 1},
    };
    for (const Button &b : buttons) {
        auto *button = named<QPushButton>(this, b.name, QString::fromLatin1(b.caption));
        grid->addWidget(button, b.row, b.column);
        if (b.handler)
            connect(button, &QPushButton::clicked, this, b.handler);
        else
            connect(button, &QPushButton::clicked, this, &QWidget::close);
    }

    auto *message = named<QLabel>(this, "lblMessage", QStringLiteral("Message"));
    message->setWordWrap(true);
    message->setMinimumHeight(40);
    grid->addWidget(message, 8, 0, 1, 2);
    setMessageLabel(message);
}

qint32 SystemInfoWindow::selectedIndex() const
{
    // Combo rows are zero-based while the terminal numbers its settings from 1: row 0 gives index
    // 1, and row 23 gives 24.
    return m_index->currentIndex() + 1;
}

void SystemInfoWindow::getDeviceStatus()
{
    const qint32 index = selectedIndex();
    runCommand({.operation = [index](TermCtl &ctl, qint32 terminal) {
        qint32 value = 0;
        if (!ctl.GetDeviceStatus(terminal, index, value))
            return CommandOutcome::failure();
        const auto line = statusLine(index, value);
        // For indexes 9 to 24 statusLine has no text, so the read still counts as a success but
        // keeps the current message.
        return line ? CommandOutcome::success(*line) : CommandOutcome::successKeepingMessage();
    }});
}

void SystemInfoWindow::getDeviceInfo()
{
    const qint32 index = selectedIndex();
    runCommand({.operation = [index](TermCtl &ctl, qint32 terminal) {
        qint32 value = 0;
        if (!ctl.GetDeviceInfo(terminal, index, value))
            return CommandOutcome::failure();
        return CommandOutcome::success(settingLine(index, value));
    }});
}

void SystemInfoWindow::setDeviceInfo()
{
    const qint32 index = selectedIndex();
    // Parsing happens before any terminal call. On a refusal, such as text that is not a number or
    // 0 for setting 23, the reason is shown and nothing is sent.
    const SettingValue value = settingValue(index, m_value->text());
    if (!value.value) {
        showMessage(value.refusal);
        return;
    }
    // Captured by reference into the operation, so setMachineNumber changes the context's own
    // TerminalAccess.
    terminal::TerminalAccess &access = context().terminal;
    runCommand({.processEventsAfter = true,
                .operation = [&access, index, v = *value.value](TermCtl &ctl, qint32 terminal) {
                    if (!ctl.SetDeviceInfo(terminal, index, v))
                        return CommandOutcome::failure();
                    // Only setting 2 changes the id. The one-second sleep runs inside the
                    // operation, after the new number is stored.
                    if (index == kDeviceIdSetting) {
                        // The terminal answers to its new device id from now on, so every later command must
                        // use it.
                        access.setMachineNumber(v);
                        seams::Clock::sleep(kDeviceIdSettleMs);
                    }
                    return CommandOutcome::success(QStringLiteral("Success!"));
                }});
}

void SystemInfoWindow::getDeviceTime()
{
    // now is kept as a callable and invoked inside the operation, after GetDeviceTime has
    // answered, so the PC time is taken right after the read.
    const auto now = context().now;
    runCommand({.operation = [now](TermCtl &ctl, qint32 terminal) {
        qint32 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, dayOfWeek = 0;
        if (!ctl.GetDeviceTime(terminal, year, month, day, hour, minute, second, dayOfWeek))
            return CommandOutcome::failure();
        // The shown line leaves out the seconds, but the drift check uses them. For example,
        // terminal 10:05:30 against PC 10:00:00 appends "Terminal clock is 5 min 30 s ahead of
        // this PC!".
        QString line = clockLine(year, month, day, hour, minute, dayOfWeek);
        // An impossible date from the terminal makes this QDateTime invalid, so clockDrift returns
        // nothing and only the clock line is shown.
        const QDateTime terminalTime(QDate(year, month, day), QTime(hour, minute, second));
        const QString drift = clockDrift(terminalTime, now());
        if (!drift.isEmpty())
            line += QStringLiteral(" ; ") + drift;
        return CommandOutcome::success(line);
    }});
}

void SystemInfoWindow::setDeviceTime()
{
    runCommand({.operation = [](TermCtl &ctl, qint32 terminal) {
        return CommandOutcome::of(ctl.SetDeviceTime(terminal), QStringLiteral("Success!"));
    }});
}

void SystemInfoWindow::toggleKeypad()
{
    // The checkbox carries the flag to send. Unchecked, as at start under the DisableDevice
    // caption, it sends 0; after a success the box is flipped, so the next click sends 1. A failed
    // call leaves the box as it was.
    runCommand({.lockTerminal = false, .operation = [this](TermCtl &ctl, qint32 terminal) {
                    const qint32 flag = m_enable->isChecked() ? 1 : 0;
                    if (!ctl.EnableDevice(terminal, flag))
                        return CommandOutcome::failure();
                    m_enable->setChecked(flag != 1);
                    return CommandOutcome::success(flag == 1 ? QStringLiteral("Enable Device Success!")
                                                             : QStringLiteral("Disable Device Success!"));
                }});
}

void SystemInfoWindow::powerOff()
{
    runCommand({.lockTerminal = false, .operation = [](TermCtl &ctl, qint32 terminal) {
                    return CommandOutcome::of(ctl.PowerOffDevice(terminal), QStringLiteral("Success!"));
                }});
}

void SystemInfoWindow::powerOn()
{
    // PowerOnDevice takes no terminal number and its result is not checked, so this always reports
    // success while keeping the current message.
    runCommand({.busyText = QString(), .lockTerminal = false, .operation = [](TermCtl &ctl, qint32) {
                    ctl.PowerOnDevice();
                    return CommandOutcome::successKeepingMessage();
                }});
}

} // namespace kelvara::sysinfo
