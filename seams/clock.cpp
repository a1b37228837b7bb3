/*
 * Keeps the process-wide clock override and pause switch that tests set, and decides each
 * scheduler tick. The fixed time sits in a function-local static and the pause switch in an
 * atomic; every caller in the process shares both.
 */
#include "seams/clock.h"

#include <QThread>

#include <atomic>

namespace kelvara::seams {

namespace {
QDateTime &fixedTime()
{
    static QDateTime fixed;
    return fixed;
}

std::atomic<bool> g_pausesSkipped{false};
} // namespace

QDateTime Clock::now()
{
    return fixedTime().isValid() ? fixedTime() : QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime &fixed)
{
    fixedTime() = fixed;
}

void Clock::sleep(int milliseconds)
{
    if (!g_pausesSkipped && milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void Clock::setPausesSkipped(bool skipped)
{
    g_pausesSkipped = skipped;
}

// Only a new minute can start a pull: at the first or second pull time, or once ten other new
// minutes have been counted. For example, a count of 9 becomes 10 and returns false, and every new
// minute after that returns true, because the count is not reset here.
bool schedulerTick(const QString &now, const QString &time1, const QString &time2, QString &lastMinute,
                   qint32 &minuteCount)
{
    if (now == lastMinute)
        return false; // a second tick in the same minute
    lastMinute = now;

    const QString t1 = time1.trimmed();
    const QString t2 = time2.trimmed();
    if ((!t1.isEmpty() && t1 == now) || (!t2.isEmpty() && t2 == now))
        return true;
    if (minuteCount < 10) {
        ++minuteCount;
        return false;
    }
    return true;
}

} // namespace kelvara::seams
