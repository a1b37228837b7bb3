#include "posting/minutesql.h"

#include "posting/clocktime.h"

namespace kelvara::posting {

namespace {
// Each a TIME_TO_SEC(...) term, or empty when its input is unfit to be written into a statement.
struct Operands
{
    QString time, arrival, departure;
};

QString secondsOf(const QString &clock)
{
    return clock.isEmpty() ? QString() : QStringLiteral("TIME_TO_SEC('") + clock + QStringLiteral("')");
}

Operands operands(const QString &time, int aH, int aM, int dH, int dM)
{
    return {clockMinutes(time) ? secondsOf(time) : QString(), secondsOf(clockText(aH, aM)),
            secondsOf(clockText(dH, dM))};
}

const QString kUnknown = QStringLiteral("NULL");
} // namespace

QString LateMinutesSql(const QString &time, int arrivalHour, int arrivalMinute, int departureHour,
                       int departureMinute, bool night)
{
    if (time.isEmpty())
        return QStringLiteral("0");
    const Operands o = operands(time, arrivalHour, arrivalMinute, departureHour, departureMinute);
    const QString &t = o.time, &in = o.arrival, &out = o.departure;
    // A day schedule's lateness needs no departure: a day with an arrival time only is measured too.
    if (t.isEmpty() || in.isEmpty() || (night && out.isEmpty()))
        return kUnknown;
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
    const Operands o = operands(time, arrivalHour, arrivalMinute, departureHour, departureMinute);
    const QString &t = o.time, &in = o.arrival, &out = o.departure;
    if (t.isEmpty() || in.isEmpty() || out.isEmpty())
        return kUnknown;
    if (!night)
        return "CASE WHEN " + out + " - " + t + " < 0 THEN 0 ELSE (" + out + " - " + t + ")/60 END";
    return "CASE WHEN " + t + " <= " + out + " THEN " + "(" + out + " - " + t + ")/60 " + "WHEN " + t +
           " >= " + in + " THEN " + "((" + out + " + 86400) - " + t + ")/60 ELSE 0 END";
}

} // namespace kelvara::posting
