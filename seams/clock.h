#pragma once

// The PC clock as the scheduler and the pull see it, and the pauses the terminal needs between commands.
// Tests set the clock and switch the pauses off from inside their own process; the program itself reads
// the real clock and always pauses, unless a test that runs it fixes its clock with KELVARA_TEST_NOW.

#include <QDateTime>

namespace kelvara::seams {

class Clock
{
public:
    static QDateTime now();
    static void setFixed(const QDateTime &fixed); // an invalid value goes back to the real clock

    // Waits, blocking the calling thread; returns at once while pauses are skipped.
    static void sleep(int milliseconds);
    static void setPausesSkipped(bool skipped);
};

// One tick of the pull scheduler. `now` is the clock as "hh:mm". Returns true when a pull must start;
// updates the last minute seen and the ten-minute count the way the main window keeps them.
bool schedulerTick(const QString &now, const QString &time1, const QString &time2, QString &lastMinute,
                   qint32 &minuteCount);

} // namespace kelvara::seams
