#pragma once

#include <QString>
#include <optional>

namespace kelvara::posting {

// Record times, stored arrival/departure times and schedule columns are all "HH:MM" texts.

// Minutes after midnight of a strict "HH:MM" text (00-23, 00-59); nothing for any other text, so a
// value that passes can be written into a statement as it is.
std::optional<int> clockMinutes(const QString &text);

// "07:05" for 7 and 5. Hours and minutes outside a clock's range give an empty text.
QString clockText(int hour, int minute);

bool isClockHour(int hour);
bool isClockMinute(int minute);

// The number in the first two characters of a schedule text ("07" of "07:30"); nothing when they are
// not two digits.
std::optional<int> leadingTwoDigits(const QString &text);
// The number in the last two characters ("30" of "07:30").
std::optional<int> trailingTwoDigits(const QString &text);

} // namespace kelvara::posting
