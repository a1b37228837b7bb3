/*
 * A tool window with one button for each entry from doorCommands, laid out two per row, plus a
 * door-status button and a message label spanning the grid width. Each door button sends its code
 * to the terminal through runCommand and shows that command's success text. The status button
 * reads the door state and shows it as text through doorStateText.
 */
#include "sysinfo/lockcontrolwindow.h"

#include "sysinfo/terminaltexts.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace kelvara::sysinfo {

using terminal::CommandOutcome;
using terminal::TermCtl;

LockControlWindow::LockControlWindow(const frame::ToolContext &context, QWidget *parent)
    : ToolWindow(context, QStringLiteral("frmLockCtl"), QStringLiteral("Door Open Control"), parent)
{
    auto *grid = new QGridLayout(this);
    int position = 0;
    for (const DoorCommand &command : doorCommands()) {
        auto *button = named<QPushButton>(this, command.button, QString::fromLatin1(command.caption));
        // Two per row: the fourth command (position 3) goes to row 1, column 1.
        grid->addWidget(button, position / 2, position % 2);
        ++position;
        connect(button, &QPushButton::clicked, this,
                [this, code = command.code, text = QString::fromLatin1(command.successText)] {
                    sendDoorCommand(code, text);
                });
    }
    auto *status = named<QPushButton>(this, "cmdGetDoorStatus", QStringLiteral("Get DoorStatus"));
    grid->addWidget(status, position / 2, 0, 1, 2);
    connect(status, &QPushButton::clicked, this, &LockControlWindow::getDoorStatus);

    auto *message = named<QLabel>(this, "lblMessage", QStringLiteral("Message"));
    message->setWordWrap(true);
    grid->addWidget(message, position / 2 + 1, 0, 1, 2);
    setMessageLabel(message);
}

void LockControlWindow::sendDoorCommand(qint32 code, const QString &successText)
{
    runCommand({.operation = [code, successText](TermCtl &ctl, qint32 terminal) {
        return CommandOutcome::of(ctl.SetDoorStatus(terminal, code), successText);
    }});
}

void LockControlWindow::getDoorStatus()
{
    runCommand({.processEventsAfter = true, .operation = [](TermCtl &ctl, qint32 terminal) {
                    qint32 state = 0;
                    // A failed read gives the generic failure outcome. Otherwise the state number
                    // is turned into text.
                    if (!ctl.GetDoorStatus(terminal, state))
                        return CommandOutcome::failure();
                    return CommandOutcome::success(doorStateText(state));
                }});
}

} // namespace kelvara::sysinfo
