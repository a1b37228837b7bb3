#include "minutesql.h"

#include "clocktime.h"

namespace kelvara::posting {

namespace {
struct Operands
{
    QString time, arrival, departure; // each a TIME_TO_SEC(...) term
};

QString secondsOf(const QString &clock)
{
    return QStringLiteral("TIME_TO_SEC('") + clock + QStringLiteral("')");
}

// Empty when any input is unfit to be written into a statement.
std::optional<Operands> operands(const QString &time, int aH, int aM, int dH, int dM)
{
    const QString arrival = clockText(aH, aM);
    const QString departure = clockText(dH, dM);
    if (!clockMinutes(time) || arrival.isEmpty() || departure.isEmpty())
        return std::nullopt;
    return Operands{secondsOf(time), secondsOf(arrival), secondsOf(departure)};
}

const QString kUnknown = QStringLiteral("NULL");
} // namespace

QString LateMinutesSql(const QString &time, int arrivalHour, int arrivalMinute, int departureHour,
                       int departureMinute, bool night)
{
    if (time.isEmpty())
        return QStringLiteral("0");
    const auto o = operands(time, arrivalHour, arrivalMinute, departureHour, departureMinute);
    if (!o)
        return kUnknown;
    const QString &t = o->time, &in = o->arrival, &out = o->departure;
    if (!night)
        return "CASE WHEN " + t + " - " + in + " < 0 THEN 0 ELSE (" + t + " - " + in + ")/60 END";
    // A time at or before the scheduled departure is after midnight: a day is added before comparing.
    return "CASE WHEN " + t + " <= " + out + " THEN " + "CASE WHEN (" + t + " + 86400) - " + in +
           " > 0 THEN ((" + t + " + 86400) - " + in + ")/60 ELSE 0 END " + "WHEN " + t + " - " + in +
           " > 0 THEN (" + t + " - " + in + ")/60 ELSE 0 END";
}

QString EarlyLeaveMinutesSql(const QString &time, int arrivalHour, int arrivalMinute, int departureHour,
                             int departureMinute, bool night)
{
    if (time.isEmpty())
        return QStringLiteral("0");
    const auto o = operands(time, arrivalHour, arrivalMinute, departureHour, departureMinute);
    if (!o)
        return kUnknown;
    const QString &t = o->time, &in = o->arrival, &out = o->departure;
    if (!night)
        return "CASE WHEN " + out + " - " + t + " < 0 THEN 0 ELSE (" + out + " - " + t + ")/60 END";
    return "CASE WHEN " + t + " <= " + out + " THEN " + "(" + out + " - " + t + ")/60 " + "WHEN " + t +
           " >= " + in + " THEN " + "((" + out + " + 86400) - " + t + ")/60 ELSE 0 END";
}

} // namespace kelvara::posting
