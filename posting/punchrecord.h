#pragma once

#include <QString>

namespace kelvara::posting {

// One attendance record as the terminal holds it, and the identity by which it is posted: the same
// record read again (every pull reads all of today's) is equal to the one posted before.
struct PunchRecord
{
    QString enrolment;  // enrolment number as decimal text
    QString verifyMode; // verification-mode value as decimal text
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0; // identity only: the day rules work in whole minutes

    friend bool operator==(const PunchRecord &, const PunchRecord &) = default;
};

} // namespace kelvara::posting
