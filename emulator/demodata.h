#pragma once

// Data sets the emulator can fill itself with: the demo (--demo) and bulk records for benchmarks
// (--generate). Both are deterministic for a given day.

#include <QDateTime>

namespace kelvara::emulator {

class TerminalMemory;

struct DemoSummary
{
    int users = 0;
    int records = 0;
    QDate first;
    QDate last;
};

inline constexpr qint32 kDemoFirstEnroll = 1001;
inline constexpr int kDemoEmployees = 40;
inline constexpr int kDemoNightShift = 4; // the last four employees work nights
inline constexpr int kDemoDays = 30;

// 40 employees with fingerprints and names, a few cards, and the punches of the weekdays from `now` minus
// 30 days up to `now`. Records later than `now` are left out.
DemoSummary generateDemo(TerminalMemory &memory, const QDateTime &now);

// Adds `count` attendance records of 300 employees spread over the 30 days up to `today`. Returns how
// many were added (fewer only when the log is full).
int generateRecords(TerminalMemory &memory, int count, const QDate &today);

} // namespace kelvara::emulator
