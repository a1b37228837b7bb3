#pragma once

#include <QString>

namespace kelvara::posting {

// Lateness and early leave are worked out by the database, not here: these build the SQL expression
// that an update statement carries inline for `terlambat` and `pulang_awal`. The time is "HH:MM" (or
// empty: nothing to measure, "0"); the schedule comes as arrival and departure hour and minute, and
// `night` says the schedule ends on the next day.
//
// Because the expression goes into the statement as text, only a strict "HH:MM" time and clock-range
// numbers are ever written into it; anything else gives "NULL" (minutes unknown) rather than a
// statement built from unchecked text. Lateness on a day schedule is measured without a departure time
// (-1, -1 for a day with an arrival time only), since it compares the time with the arrival alone.

// Minutes from the scheduled arrival to `time`.
QString LateMinutesSql(const QString &time, int arrivalHour, int arrivalMinute, int departureHour,
                       int departureMinute, bool night);

// Minutes from `time` to the scheduled departure.
QString EarlyLeaveMinutesSql(const QString &time, int arrivalHour, int arrivalMinute, int departureHour,
                             int departureMinute, bool night);

} // namespace kelvara::posting
