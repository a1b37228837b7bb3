/*
 * Turns the fields of fetched records into the text of grid cells and headers. attendanceCell and
 * managementCell switch on the column and use one formatter per field. Dates go through
 * logDateTime and photo positions through photoText. Management action codes are looked up in a
 * small name table, and backup numbers are mapped by range. The attendance verify mode is turned
 * into text through verifyModeText, and its work code through VerifyMode::split. A column past a
 * record's own fields gives an empty string, so grids of either kind can share nine columns.
 */
#include "logs/logrecords.h"

#include "logs/verifymode.h"

namespace kelvara::logs {

namespace {

struct ActionName
{
    qint32 code;
    const char *name;
};

// Codes missing from this table, 0 to 2 among them, show as "--Unknown--" through actionText.
constexpr ActionName kActionNames[] = {
    {3, "Enroll User"},          {4, "Enroll Manager"},           {5, "Delete Fp Data"},
    {6, "Delete Password"},      {7, "Delete Card Data"},         {8, "Delete All LogData"},
    {9, "Modify System Info"},   {10, "Modify System Time"},      {11, "Modify Log Setting"},
    {12, "Modify Comm Setting"}, {13, "Modify Timezone Setting"},
};

// Backup values below this are shown as numbers, this one as Password, and any above it as Card.
constexpr qint32 kBackupPassword = 10;
constexpr qint32 kNoPhoto = -1;

// Names for columns 0 to 5 only. Column 6 takes its header from the work-code branch of
// attendanceHeader, and columns 7 and 8 get an empty header.
constexpr const char *kAttendanceHeaders[] = {"",           "PhotoNo",  "EnrollNo",
                                              "EMachineNo", "VeriMode", "DateTime"};
constexpr const char *kManagementHeaders[] = {"",     "TMNo",         "SEnlNo", "SMNo",    "GEnlNo",
                                              "GMNo", "Manipulation", "FpNo",   "DateTime"};
// Index 6 lies past kAttendanceHeaders, so attendanceHeader must test it before indexing the
// table.
constexpr int kWorkCodeColumn = 6;

QString twoDigits(qint32 value)
{
    // At least two digits: a negative or three-digit value (a terminal with a broken clock) is kept whole.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString logDateTime(qint32 year, qint32 month, qint32 day, qint32 hour, qint32 minute)
{
    // Only the year is left unpadded, so a year of 5 shows as "5/...".
    return QString::number(year) + u'/' + twoDigits(month) + u'/' + twoDigits(day) + u' ' + twoDigits(hour) +
           u':' + twoDigits(minute);
}

QString photoText(qint32 photo)
{
    return photo == kNoPhoto ? QStringLiteral("No Photo") : QString::number(photo);
}

QString actionText(qint32 action)
{
    // A linear search over eleven entries, and the first match wins.
    for (const ActionName &entry : kActionNames) {
        if (entry.code == action)
            return QString::number(action) + QStringLiteral("--") + QLatin1StringView(entry.name);
    }
    return QStringLiteral("--Unknown--");
}

QString backupNumberText(qint32 backup)
{
    // Negative values also take this branch and show as their number.
    if (backup < kBackupPassword)
        return QString::number(backup);
    return backup == kBackupPassword ? QStringLiteral("Password") : QStringLiteral("Card");
}

QString attendanceHeader(int column, AttendanceRead read)
{
    // The two spellings depend only on the read kind. For this reason the model signals a header
    // change on every restart.
    if (column == kWorkCodeColumn)
        return read == AttendanceRead::New ? QStringLiteral("DaiGong") : QStringLiteral("Daigong");
    if (column >= 0 && column < int(std::size(kAttendanceHeaders)))
        return QString::fromLatin1(kAttendanceHeaders[column]);
    return {};
}

QString managementHeader(int column)
{
    if (column >= 0 && column < int(std::size(kManagementHeaders)))
        return QString::fromLatin1(kManagementHeaders[column]);
    return {};
}

QString attendanceCell(const AttendanceRecord &record, qint64 number, int column)
{
    switch (column) {
    case 0:
        return QString::number(number);
    case 1:
        return photoText(record.photo);
    case 2:
        return QString::number(record.enrolment);
    case 3:
        return QString::number(record.machine);
    case 4:
        return verifyModeText(record.verifyMode);
    case 5:
        return logDateTime(record.year, record.month, record.day, record.hour, record.minute);
    case 6: {
        // The work code is unpacked from verifyMode; a work code of 0 leaves the cell empty rather
        // than showing "0".
        const qint32 workCode = VerifyMode::split(record.verifyMode).workCode;
        return workCode == 0 ? QString() : QString::number(workCode);
    }
    default:
        return {};
    }
}

QString managementCell(const ManagementRecord &record, qint64 number, int column)
{
    switch (column) {
    case 0:
        return QString::number(number);
    case 1:
        return QString::number(record.terminalMachine);
    case 2:
        return QString::number(record.managerEnrolment);
    case 3:
        return QString::number(record.managerMachine);
    case 4:
        return QString::number(record.userEnrolment);
    case 5:
        return QString::number(record.userMachine);
    case 6:
        return actionText(record.action);
    case 7:
        return backupNumberText(record.backup);
    case 8:
        return logDateTime(record.year, record.month, record.day, record.hour, record.minute);
    // Columns 0 to 8 are all filled here. Any other column gives an empty string.
    default:
        return {};
    }
}

} // namespace kelvara::logs
