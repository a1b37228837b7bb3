#include "posting/dayschedule.h"

#include "posting/clocktime.h"

namespace kelvara::posting {

namespace {
bool readTime(const QString &text, int &hour, int &minute)
{
    // A schedule column of type TIME reads as "HH:MM:SS": its last two characters are the seconds, and
    // taking them for the minute would put 07:30:00 at 07:00.
    const bool withSeconds = text.size() == 8 && text[2] == u':' && text[5] == u':';
    const QString clock = withSeconds ? text.left(5) : text;
    const auto h = leadingTwoDigits(clock), m = trailingTwoDigits(clock);
    if (!h || !m || !isClockHour(*h) || !isClockMinute(*m))
        return false;
    hour = *h;
    minute = *m;
    return true;
}
} // namespace

std::optional<DaySchedule> readDaySchedule(const QString &arrival, const QString &departure)
{
    DaySchedule s;
    if (arrival.isEmpty())
        return s;
    if (!readTime(arrival, s.arrivalHour, s.arrivalMinute))
        return std::nullopt;
    // A day with an arrival time and no departure time measures lateness against the arrival time it
    // stores; without a departure there is no early leave and no overtime (departure stays -1).
    if (!departure.isEmpty() && !readTime(departure, s.departureHour, s.departureMinute))
        return std::nullopt;
    s.night = s.departureHour != -1 && s.departureHour < s.arrivalHour;
    return s;
}

} // namespace kelvara::posting
