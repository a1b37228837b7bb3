#pragma once

#include <QString>
#include <optional>

namespace kelvara::posting {

// Lateness and early leave worked out here, with exactly the numbers the database makes of
// LateMinutesSql and EarlyLeaveMinutesSql for the same arguments: the same day and night forms, the
// same comparisons at the boundaries, the same day of 86400 seconds added on a night schedule. Nothing
// (std::nullopt) where the expression is NULL, that is for a time or schedule unfit to be written into a
// statement; 0 for an empty time. The database divides whole minutes of seconds by 60, so every result
// is a whole number and the column stores it unchanged.

// Minutes from the scheduled arrival to `time`.
std::optional<int> lateMinutes(const QString &time, int arrivalHour, int arrivalMinute, int departureHour,
                               int departureMinute, bool night);

// Minutes from `time` to the scheduled departure.
std::optional<int> earlyLeaveMinutes(const QString &time, int arrivalHour, int arrivalMinute,
                                     int departureHour, int departureMinute, bool night);

} // namespace kelvara::posting
