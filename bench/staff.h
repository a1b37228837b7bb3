#pragma once

// The employees behind the emulator's generated log: enrolment numbers 1001-1300 in work unit "1021".

#include <QSqlDatabase>
#include <QString>

namespace kelvara::bench {

struct StaffSummary
{
    int employees = 0;
    int nightShift = 0;
    int withShiftCode = 0;
};

inline constexpr const char *kWorkUnit = "1021";

// Fills tbPegawai: a 07:30-16:00 Monday-Friday schedule for most, 22:00-06:00 for a few, shift codes
// for some of both. False with `error` set when the insert fails.
bool addStaff(QSqlDatabase db, StaffSummary &summary, QString &error);

} // namespace kelvara::bench
