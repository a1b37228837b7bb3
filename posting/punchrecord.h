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

// The record's date and time as one number, yyyymmddhhmmss: ordered as the times are, and equal exactly
// when they are, for fields within their digits (a year of up to four, the others of up to two). The
// caller checks that first.
inline qint64 packedTime(const PunchRecord &r)
{
    return ((((qint64(r.year) * 100 + r.month) * 100 + r.day) * 100 + r.hour) * 100 + r.minute) * 100 + r.second;
}

} // namespace kelvara::posting
