/*
 * Lays the 24 bell points out in a two-column grid and moves them between the fields and the
 * terminal. Read calls GetBellTime inside runCommand and fills the fields through decodeBells.
 * Write collects the fields and lets encodeBells check them, and it sends the result through
 * SetBellTime only when every field is accepted. A refused field's text is shown in the message
 * label, and no command runs.
 */
#include "schedules/bellwindow.h"

#include "schedules/indexedwidget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kelvara::schedules {

using terminal::CommandOutcome;
using terminal::TermCtl;

namespace {
constexpr int kRowsPerColumn = 12;
constexpr int kColumnsPerPoint = 5; // label, check box, hour, ":", minute
} // namespace

BellWindow::BellWindow(const frame::ToolContext &context, QWidget *parent)
    : ToolWindow(context, QStringLiteral("frmBellInfo"), QStringLiteral("Setting Bell Time"), parent)
{
    auto *grid = new QGridLayout(this);
    for (int column = 0; column < 2; ++column) {
        // Each column of points takes five grid columns plus one spacer, so the second column
        // starts at grid column 6.
        const int left = column * (kColumnsPerPoint + 1);
        grid->addWidget(new QLabel(QStringLiteral("Bell Point"), this), 0, left);
        grid->addWidget(new QLabel(QStringLiteral("UseFlag"), this), 0, left + 1);
        grid->addWidget(new QLabel(QStringLiteral("Start Time"), this), 0, left + 2, 1, 3);
    }
    for (int k = 0; k < kBellPoints; ++k) {
        // Points 1 to 12 fill rows 1 to 12 on the left and points 13 to 24 fill them on the right;
        // for example, k = 12 lands at row 1, grid column 6.
        const int row = 1 + k % kRowsPerColumn;
        const int left = (k / kRowsPerColumn) * (kColumnsPerPoint + 1);
        grid->addWidget(indexedWidget<QLabel>(this, "lblPoint", k, QStringLiteral("Point %1:").arg(k + 1)),
                        row, left);
        m_valid[k] = indexedWidget<QCheckBox>(this, "chkValid", k, QString());
        m_hour[k] = indexedWidget<QLineEdit>(this, "txtHour", k, QString());
        m_minute[k] = indexedWidget<QLineEdit>(this, "txtMinute", k, QString());
        m_hour[k]->setMaximumWidth(40);
        m_minute[k]->setMaximumWidth(40);
        grid->addWidget(m_valid[k], row, left + 1);
        grid->addWidget(m_hour[k], row, left + 2);
        grid->addWidget(new QLabel(QStringLiteral(":"), this), row, left + 3);
        grid->addWidget(m_minute[k], row, left + 4);
    }
    // Row 13, below the twelve point rows, holds the bell count; the buttons follow on row 14 and
    // the message on row 15.
    const int bottom = kRowsPerColumn + 1;
    grid->addWidget(named<QLabel>(this, "lblBellCount", QStringLiteral("Bell Count :")), bottom, 0);
    m_count = named<QLineEdit>(this, "txtBellCount", QString());
    grid->addWidget(m_count, bottom, 1, 1, 2);

    grid->addWidget(button("cmdRead", QStringLiteral("Read"), &BellWindow::read), bottom + 1, 0, 1, 2);
    grid->addWidget(button("cmdWrite", QStringLiteral("Write"), &BellWindow::write), bottom + 1, 2, 1, 3);
    grid->addWidget(button<BellWindow>("cmdExit", QStringLiteral("Exit")), bottom + 1, 6, 1, 2);

    auto *message = named<QLabel>(this, "lblMessage", QString());
    message->setWordWrap(true);
    // The message spans all 2 * 5 + 1 = 11 grid columns.
    grid->addWidget(message, bottom + 2, 0, 1, 2 * kColumnsPerPoint + 1);
    setMessageLabel(message);
}

void BellWindow::read()
{
    runCommand({.busyText = QStringLiteral("Waiting..."), .operation = [this](TermCtl &ctl, qint32 terminal) {
                    qint32 count = 0;
                    terminal::BellTable table{};
                    if (!ctl.GetBellTime(terminal, count, table))
                        return CommandOutcome::failure();
                    const BellSchedule schedule = decodeBells(count, table);
                    for (int k = 0; k < kBellPoints; ++k) {
                        m_valid[k]->setChecked(schedule.points[k].used);
                        m_hour[k]->setText(QString::number(schedule.points[k].hour));
                        m_minute[k]->setText(QString::number(schedule.points[k].minute));
                    }
                    m_count->setText(QString::number(schedule.count));
                    return CommandOutcome::success(QStringLiteral("Success!"));
                }});
}

void BellWindow::write()
{
    std::array<BellPointText, kBellPoints> points;
    for (int k = 0; k < kBellPoints; ++k)
        points[k] = {m_valid[k]->isChecked(), m_hour[k]->text(), m_minute[k]->text()};
    const auto encoded = encodeBells(m_count->text(), points);
    // A refusal names the first field that failed, and nothing reaches the terminal.
    if (const auto *refusal = std::get_if<QString>(&encoded)) {
        showMessage(*refusal);
        return;
    }
    const BellTableToSend bells = std::get<BellTableToSend>(encoded);
    runCommand(
        {.busyText = QStringLiteral("Waiting..."), .operation = [bells](TermCtl &ctl, qint32 terminal) {
             return CommandOutcome::of(ctl.SetBellTime(terminal, bells.count, bells.table),
                                       QStringLiteral("Success!"));
         }});
}

} // namespace kelvara::schedules
