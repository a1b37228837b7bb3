#pragma once

// The plain records the emulated terminal keeps in its memory.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <map>

namespace kelvara::emulator {

// Capacities of the emulated terminal. They keep a misbehaving client (or a huge import) from growing the
// process without bound; a real terminal has such limits too.
inline constexpr int kMaxUsers = 60000;
inline constexpr int kMaxGLogRecords = 1000000;
inline constexpr int kMaxSLogRecords = 100000; // the oldest management records make room for new ones
inline constexpr int kMaxPhotoSize = 8192;
inline constexpr int kMaxFetchBatch = 10000; // records per FetchLog reply, well below the frame limit
inline constexpr qint32 kMaxEnrollNumber = 99999999;
inline constexpr qint32 kMaxPrivilege = 3; // 0 user, 1 manager, 2 administrator, 3 super administrator

// Backup numbers of enrolment items.
inline constexpr qint32 kLastFingerprint = 9;
inline constexpr qint32 kBackupPasswordAlias = 10; // a password as the windows name it; kept as 15
inline constexpr qint32 kBackupCard = 11;
inline constexpr qint32 kBackupTimeZones = 14;
inline constexpr qint32 kBackupPassword = 15;
inline constexpr qint32 kBackupDepartment = 16;
inline constexpr qint32 kNoDuplicateCheckOffset = 20; // 20-36: the same item, sent without the fingerprint check
// 50-59: items of kinds the PC's windows do not exchange (a newer terminal's face or palm data), kept with
// their value only; the PC lists them and leaves them alone.
inline constexpr qint32 kFirstForeignBackup = 50;
inline constexpr qint32 kLastForeignBackup = 59;

enum class ManagementAction : qint32 {
    EnrollUser = 3,
    EnrollManager = 4,
    DeleteFingerprint = 5,
    DeletePassword = 6,
    DeleteCard = 7,
    DeleteAllLogData = 8,
    ModifySystemInfo = 9,
    ModifySystemTime = 10,
    ModifyLogSetting = 11,
    ModifyCommSetting = 12,
    ModifyTimezoneSetting = 13,
};

// A calendar time as the terminal's clock gives it, to the second.
struct Stamp
{
    qint32 year = 2000;
    qint32 month = 1;
    qint32 day = 1;
    qint32 hour = 0;
    qint32 minute = 0;
    qint32 second = 0;

    static Stamp fromDateTime(const QDateTime &dt);
    QDateTime toDateTime() const;
    QDate date() const { return QDate(year, month, day); }
};

struct GLogRecord
{
    qint64 id = 0; // increasing; the order in which the terminal recorded them
    qint32 photo = -1;
    qint32 enroll = 0;
    qint32 machine = 0;
    qint32 verifyMode = 0;
    Stamp time;
    bool read = false;
};

struct SLogRecord
{
    qint64 id = 0;
    qint32 terminalMachine = 0;
    qint32 managerEnroll = 0; // 0: the action came from the PC
    qint32 managerMachine = 0;
    qint32 userEnroll = 0;
    qint32 userMachine = 0;
    qint32 action = 0;
    qint32 backup = 0;
    Stamp time;
    bool read = false;
};

struct EnrollItem
{
    qint32 eMachine = 0;
    qint32 value = 0;            // password code, card number, time zones or department
    QList<qint32> fingerprint;   // kTemplateSize values for backups 0-9, empty otherwise
};

struct User
{
    qint32 enroll = 0;
    qint32 privilege = 0;
    bool enabled = true;
    quint16 duressMask = 0; // bit n: fingerprint n is a duress finger
    QString name;
    QByteArray photo;
    std::map<qint32, EnrollItem> items; // by backup number
};

} // namespace kelvara::emulator
