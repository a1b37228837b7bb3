#pragma once

// The two kinds of record the terminal logs, as fetched, and the text of each grid cell that shows them.
// Every grid has nine columns; column 0 holds the running number of the record in the read.

#include <QString>

namespace kelvara::logs {

inline constexpr int kGridColumns = 9;

// GetGeneralLogData / GetAllGLogData, in argument order after the terminal number.
struct AttendanceRecord
{
    qint32 photo = -1; // position of its photo in the terminal; -1: none
    qint32 enrolment = 0;
    qint32 machine = 0;
    qint32 verifyMode = 0; // packed, see VerifyMode
    qint32 year = 0;
    qint32 month = 0;
    qint32 day = 0;
    qint32 hour = 0;
    qint32 minute = 0;
    qint32 second = 0; // read, never shown
};

// GetSuperLogData / GetAllSLogData, in argument order after the terminal number.
struct ManagementRecord
{
    qint32 terminalMachine = 0;
    qint32 managerEnrolment = 0;
    qint32 managerMachine = 0;
    qint32 userEnrolment = 0;
    qint32 userMachine = 0;
    qint32 action = 0;
    qint32 backup = 0;
    qint32 year = 0;
    qint32 month = 0;
    qint32 day = 0;
    qint32 hour = 0;
    qint32 minute = 0;
    qint32 second = 0; // read, never shown
};

enum class AttendanceRead
{
    New, // "Read GLogData"
    All, // "Read All GLogData"
};

// "2024/03/05 08:07": the year as delivered, the rest with at least two digits, no seconds.
QString logDateTime(qint32 year, qint32 month, qint32 day, qint32 hour, qint32 minute);

// "No Photo" for -1, else the photo position.
QString photoText(qint32 photo);
// "3--Enroll User"; "--Unknown--" for a code without a name.
QString actionText(qint32 action);
// The number for a fingerprint (9 or less), "Password" for 10, "Card" above.
QString backupNumberText(qint32 backup);

// Header of a column; the work-code column is "DaiGong" for the new records and "Daigong" for all.
QString attendanceHeader(int column, AttendanceRead read);
QString managementHeader(int column);

// The text of one cell of a record numbered `number` in its read.
QString attendanceCell(const AttendanceRecord &record, qint64 number, int column);
QString managementCell(const ManagementRecord &record, qint64 number, int column);

} // namespace kelvara::logs
