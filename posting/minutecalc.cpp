/*
 * Works out in C++ the lateness and early leave the SQL expressions give, so a batch knows them
 * without the server. secondsOf turns the time and schedule into seconds after midnight, each
 * empty when no clock shows it; each function then takes the day or night form.
 */
#include "posting/minutecalc.h"

#include "posting/clocktime.h"

namespace kelvara::posting {

namespace {
constexpr int kDay = 86400;

// Seconds after midnight, as TIME_TO_SEC gives them for the texts the expressions are built from.
struct Seconds
{
    std::optional<int> time, arrival, departure;
};

std::optional<int> secondsOf(const std::optional<int> &minutes)
{
    return minutes ? std::optional<int>(*minutes * 60) : std::nullopt;
}

Seconds secondsOf(const QString &time, int aH, int aM, int dH, int dM)
{
    // A schedule's hour and minute count as its clock text would: nothing when no clock shows them.
    const auto minutesOf = [](int hour, int minute) {
        return isClockHour(hour) && isClockMinute(minute) ? std::optional<int>(hour * 60 + minute) : std::nullopt;
    };
    return {secondsOf(clockMinutes(time)), secondsOf(minutesOf(aH, aM)), secondsOf(minutesOf(dH, dM))};
}
} // namespace

std::optional<int> lateMinutes(const QString &time, int arrivalHour, int arrivalMinute, int departureHour,
                               int departureMinute, bool night)
{
    if (time.isEmpty())
        return 0;
    const Seconds s = secondsOf(time, arrivalHour, arrivalMinute, departureHour, departureMinute);
    if (!s.time || !s.arrival || (night && !s.departure))
        return std::nullopt;
    const int t = *s.time, in = *s.arrival;
    // Day form: a time of 08:10 against an arrival of 07:30 gives 2400 seconds, 40 minutes.
    if (!night)
        return t - in < 0 ? 0 : (t - in) / 60;
    // Night form, arrival 22:00 and departure 06:00: a time of 01:00 lies at or before the
    // departure, so a day is added, giving 90000 - 79200 = 10800 seconds, 180 minutes.
    if (t <= *s.departure)
        return (t + kDay) - in > 0 ? ((t + kDay) - in) / 60 : 0;
    return t - in > 0 ? (t - in) / 60 : 0;
}

std::optional<int> earlyLeaveMinutes(const QString &time, int arrivalHour, int arrivalMinute,
                                     int departureHour, int departureMinute, bool night)
{
    if (time.isEmpty())
        return 0;
    const Seconds s = secondsOf(time, arrivalHour, arrivalMinute, departureHour, departureMinute);
    if (!s.time || !s.arrival || !s.departure)
        return std::nullopt;
    const int t = *s.time, out = *s.departure;
    if (!night)
        return out - t < 0 ? 0 : (out - t) / 60;
    if (t <= out)
        return (out - t) / 60;
    if (t >= *s.arrival)
        return ((out + kDay) - t) / 60;
    return 0;
}

} // namespace kelvara::posting
