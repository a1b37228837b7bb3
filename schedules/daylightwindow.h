#pragma once

// frmDayLight, "DayLight": when daylight saving begins and ends (long-information kinds 1 and 2: month,
// day, hour, minute) and its offset in hours (the terminal's setting 19).
//
// A date or time from the terminal that the pickers cannot hold (month 0, hour 25) leaves that picker as
// it was, and the message names what could not be shown. The offset must be a whole number text from 0
// to 3 (a number followed by letters is refused, as is empty text); nothing is sent otherwise. The
// pickers start on this year's 1 January, 00:00, so writing before reading asks first.

#include "frame/toolwindow.h"

#include <array>

class QDateEdit;
class QLineEdit;
class QTimeEdit;

namespace kelvara::schedules {

class DayLightWindow : public frame::ToolWindow
{
    Q_OBJECT

public:
    explicit DayLightWindow(const frame::ToolContext &context, QWidget *parent = nullptr);

    static constexpr qint32 kOffsetSetting = 19;

private:
    void read();
    void write();
    // Shows one block in picker pair `which`; returns what could not be shown.
    QStringList show(int which, const QList<qint32> &block);
    QList<qint32> block(int which) const;

    std::array<QDateEdit *, 2> m_date{};
    std::array<QTimeEdit *, 2> m_time{};
    QLineEdit *m_offset = nullptr;
    bool m_matchesTerminal = false;
};

} // namespace kelvara::schedules
