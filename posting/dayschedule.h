#pragma once

#include <QString>
#include <optional>

namespace kelvara::posting {

// The schedule of one weekday as the minute rules use it, read from the employee's m1..m7 and k1..k7
// texts (or the day row's stored ones).
struct DaySchedule
{
    int arrivalHour = -1, arrivalMinute = -1;     // -1: no schedule
    int departureHour = -1, departureMinute = -1; // -1 also on a day with an arrival time only
    bool night = false;                           // the departure lies on the next day
};

// Hour from the first two characters, minute from the last two (07:30), or from the two after the colon
// of "HH:MM:SS" (07:30:00). An empty arrival means no schedule; an arrival with an empty departure is a
// day with an arrival time only. Nothing when a non-empty text is not such a time: the record cannot be
// measured.
std::optional<DaySchedule> readDaySchedule(const QString &arrival, const QString &departure);

} // namespace kelvara::posting
