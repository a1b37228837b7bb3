/*
 * Edits the daylight-saving period: a date and a time picker for each of the blocks of kinds 1 and
 * 2, plus an offset read and written as a device setting. Index 0 is the begin block and index 1
 * the end block, for kKinds, captions and both picker arrays. Read fetches begin, end and then the
 * offset, putting each into the controls. Write checks the offset, asks first if nothing has been
 * read, then writes begin, end and offset in that order. It stops at the first failure and reports
 * which steps were done.
 */
#include "schedules/daylightwindow.h"

#include "schedules/blocklayout.h"
#include "schedules/indexedwidget.h"
#include "frame/numberfield.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimeEdit>

namespace kelvara::schedules {

using terminal::CommandOutcome;
using terminal::TermCtl;

namespace {
// Index i matches m_date[i], m_time[i] and captions[i].
constexpr BlockKind kKinds[2] = {BlockKind::DaylightBegin, BlockKind::DaylightEnd};
const QString kOffsetRefusal = QStringLiteral("offset must be from 0 to 3 hours !");

// The three writes of "Write", in their order: a failure stops the rest, and what went before stays
// written on the terminal.
const char *const kWriteSteps[3] = {"Begin", "end", "offset"};

// "Begin written; end refused (ERR_NON_CARRYOUT); offset not sent."
QString stoppedWriteText(int failedStep, const QString &error)
{
    // Tracing two cases: failedStep 0 gives "Begin refused (e); end and offset not sent.", and
    // failedStep 2 gives "Begin and end written; offset refused (e)."
    QStringList parts;
    if (failedStep > 0) {
        QStringList written;
        for (int i = 0; i < failedStep; ++i)
            written << QString::fromLatin1(kWriteSteps[i]);
        parts << written.join(QStringLiteral(" and ")) + QStringLiteral(" written");
    }
    parts << QStringLiteral("%1 refused (%2)").arg(QString::fromLatin1(kWriteSteps[failedStep]), error);
    // The offset is the last step, so nothing follows a failure there.
    if (failedStep < 2) {
        QStringList rest;
        for (int i = failedStep + 1; i < 3; ++i)
            rest << QString::fromLatin1(kWriteSteps[i]);
        parts << rest.join(QStringLiteral(" and ")) + QStringLiteral(" not sent");
    }
    QString text = parts.join(QStringLiteral("; ")) + u'.';
    text[0] = text[0].toUpper();
    return text;
}
} // namespace

DayLightWindow::DayLightWindow(const frame::ToolContext &context, QWidget *parent)
    : ToolWindow(context, QStringLiteral("frmDayLight"), QStringLiteral("DayLight"), parent)
{
    auto *grid = new QGridLayout(this);
    // The pickers carry the current year, so whether 29 February can be shown follows that year.
    const int year = context.now().date().year();
    const char *captions[2] = {"Begin of Time :", "End of Time :"};
    for (int i = 0; i < 2; ++i) {
        grid->addWidget(indexedWidget<QLabel>(this, "Label1", i, QString::fromLatin1(captions[i])), i, 0);
        m_date[i] = indexedWidget<QDateEdit>(this, "dtpDate", i);
        m_date[i]->setDisplayFormat(QStringLiteral("MM-dd"));
        m_date[i]->setDate(QDate(year, 1, 1));
        grid->addWidget(m_date[i], i, 1);
        m_time[i] = indexedWidget<QTimeEdit>(this, "dtpTime", i);
        m_time[i]->setDisplayFormat(QStringLiteral("HH:mm"));
        grid->addWidget(m_time[i], i, 2);
    }
    grid->addWidget(named<QLabel>(this, "Label2", QStringLiteral("Offset :")), 2, 0);
    m_offset = named<QLineEdit>(this, "txtOffset", QStringLiteral("0"));
    grid->addWidget(m_offset, 2, 1);

    grid->addWidget(button("cmdRead", QStringLiteral("Read"), &DayLightWindow::read), 3, 0);
    grid->addWidget(button("cmdWrite", QStringLiteral("Write"), &DayLightWindow::write), 3, 1);
    grid->addWidget(button<DayLightWindow>("cmdExit", QStringLiteral("Exit")), 3, 2);

    auto *message = named<QLabel>(this, "lblMessage", QString());
    message->setWordWrap(true);
    grid->addWidget(message, 4, 0, 1, 3);
    setMessageLabel(message);
}

// Reads month, day, hour and minute at their layout offsets and puts each pair into the pickers
// when it fits. It returns the descriptions of the pairs that did not fit, which read joins into
// its message.
QStringList DayLightWindow::show(int which, const QList<qint32> &values)
{
    const BlockLayout &layout = blockLayout(kKinds[which]);
    const auto at = [&](const char *name) { return values.at(layout.field(name)->offset); };
    const qint32 month = at("month"), day = at("day"), hour = at("hour"), minute = at("minute");
    QStringList notShown;
    const int year = m_date[which]->date().year();
    // The day is checked against the month in the picker's year. For example, 02-29 in a non-leap
    // year is returned as not shown, and the picker keeps its date.
    if (month >= 1 && month <= 12 && day >= 1 && day <= QDate(year, month, 1).daysInMonth())
        m_date[which]->setDate(QDate(year, month, day));
    else
        notShown << QStringLiteral("%1 date %2-%3")
                        .arg(QLatin1StringView(layout.title), padded(month, 2), padded(day, 2));
    // This accepts hours 0 to 23 and minutes 0 to 59.
    if (QTime::isValid(hour, minute, 0))
        m_time[which]->setTime(QTime(hour, minute));
    else
        notShown << QStringLiteral("%1 time %2:%3")
                        .arg(QLatin1StringView(layout.title), padded(hour, 2), padded(minute, 2));
    return notShown;
}

// Builds the whole block from the pickers. The list starts filled with zeros, so any integer not
// named by these four fields is written as 0.
QList<qint32> DayLightWindow::block(int which) const
{
    const BlockLayout &layout = blockLayout(kKinds[which]);
    QList<qint32> values(layout.size());
    const QDate date = m_date[which]->date();
    const QTime time = m_time[which]->time();
    values[layout.field("month")->offset] = date.month();
    values[layout.field("day")->offset] = date.day();
    values[layout.field("hour")->offset] = time.hour();
    values[layout.field("minute")->offset] = time.minute();
    return values;
}

// The blocks are read in order and then the offset. On a failure it returns at once: a block
// already shown keeps its new values, and m_matchesTerminal stays as it was.
void DayLightWindow::read()
{
    runCommand({.busyText = QStringLiteral("Waiting..."), .operation = [this](TermCtl &ctl, qint32 terminal) {
                    QStringList notShown;
                    for (int i = 0; i < 2; ++i) {
                        QList<qint32> values(blockLayout(kKinds[i]).size());
                        if (!ctl.ReadLongInfo(terminal, qint32(kKinds[i]), values))
                            return CommandOutcome::failure();
                        notShown << show(i, values);
                    }
                    qint32 offset = 0;
                    if (!ctl.GetDeviceInfo(terminal, kOffsetSetting, offset))
                        return CommandOutcome::failure();
                    m_offset->setText(QString::number(offset));
                    m_matchesTerminal = true;
                    if (notShown.isEmpty())
                        return CommandOutcome::success(QStringLiteral("Success!"));
                    return CommandOutcome::success(
                        QStringLiteral("Success! The pickers cannot show the %1; they keep what they showed.")
                            .arg(notShown.join(QStringLiteral(", "))));
                }});
}

void DayLightWindow::write()
{
    // The offset is checked (0 to 3) before the question is asked, so a bad value sends nothing.
    const auto offset = frame::readNumberField(m_offset->text(), QStringLiteral("Offset"), {0, 3});
    if (!offset) {
        messageBox(QMessageBox::Information, kOffsetRefusal);
        return;
    }
    if (!m_matchesTerminal &&
        messageBox(
            QMessageBox::Warning,
            QStringLiteral("The terminal's daylight-saving period has not been read in this window. Writing "
                           "now replaces it with the dates and times shown here.\n\nWrite anyway?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        showMessage(QStringLiteral("Nothing was written."));
        return;
    }
    // The offset is captured as a copy. The blocks are built from the pickers only when the
    // operation runs.
    runCommand({.busyText = QStringLiteral("Waiting..."),
                .operation = [this, value = *offset](TermCtl &ctl, qint32 terminal) {
                    // Each step only after the one before it succeeded; the steps before a failure stay
                    // applied.
                    for (int i = 0; i < 2; ++i) {
                        if (!ctl.WriteLongInfo(terminal, qint32(kKinds[i]), block(i)))
                            return CommandOutcome::failure(
                                stoppedWriteText(i, terminal::CommandRunner::lastErrorText(ctl)));
                    }
                    if (!ctl.SetDeviceInfo(terminal, kOffsetSetting, value))
                        return CommandOutcome::failure(
                            stoppedWriteText(2, terminal::CommandRunner::lastErrorText(ctl)));
                    // This is set only after all three writes have succeeded.
                    m_matchesTerminal = true;
                    return CommandOutcome::success(QStringLiteral("Success!"));
                }});
}

} // namespace kelvara::schedules
