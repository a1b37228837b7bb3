#pragma once

// What the system-information windows show for the values a terminal reports, and how they read the
// operator's input. No widgets: the windows only put these texts into their labels.

#include <QDateTime>
#include <QString>
#include <optional>
#include <span>

namespace kelvara::sysinfo {

inline constexpr qint32 kStatusCount = 8;   // status counters with a text
inline constexpr qint32 kSettingCount = 24; // settings the window offers
inline constexpr qint32 kDeviceIdSetting = 2;

// The line of a status counter read; nothing for an index without a text (9 and up), which leaves the
// window's "Working..." in place.
std::optional<QString> statusLine(qint32 index, qint32 value);
// The line of a setting read: the setting's text and its value (an IPv4 address for 20 and 23; the
// text alone for 22). Empty for an index outside 1 to 24.
QString settingLine(qint32 index, qint32 value);

// The value to write to a setting, or the text that says why nothing may be written.
struct SettingValue
{
    std::optional<qint32> value;
    QString refusal;
};
// 20: the address as an integer (0 for text that is not an address); 23: the same, but 0 is refused;
// every other setting: a number read by the rule of every window (frame/numberfield.h). Text that is not
// a number, or one beyond 32 bits, is refused: writing 0 instead would, for setting 2, give the terminal
// device id 0 and cut the program off from it.
SettingValue settingValue(qint32 index, const QString &text);

// 1 "Sunday" to 7 "Saturday"; 0 is taken as 7; anything else is empty.
QString dayName(qint32 dayOfWeek);
// "Date = 2024/5/6 , Monday , Time = 8:07"
QString clockLine(qint32 year, qint32 month, qint32 day, qint32 hour, qint32 minute, qint32 dayOfWeek);
// How far the terminal's clock is from the PC's, when that is more than a minute; otherwise empty.
// Punches carry the terminal's time, so a drifting clock means wrong lateness figures.
QString clockDrift(const QDateTime &terminalTime, const QDateTime &pcTime);

struct DoorCommand
{
    qint32 code;
    const char *button;
    const char *caption;
    const char *successText;
};
std::span<const DoorCommand> doorCommands();
// The text of a door state; "User State !" for any state outside 1 to 7.
QString doorStateText(qint32 state);

} // namespace kelvara::sysinfo
