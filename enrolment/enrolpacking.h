#pragma once

// How the values of one enrolled item travel in the 32-bit "password value" of GetEnrollData and
// SetEnrollData, the backup-number rules of the bulk passes, and the texts the enrolment window shows.
// The operator's number fields are read strictly: a text that is not a number, or a value that would
// spill into a neighbouring field of a packed value, is refused with a text that names the field, and
// nothing is sent.

#include "seams/checked.h"
#include "frame/numberfield.h"

#include <QString>
#include <array>

namespace kelvara::enrolment {

// Backup numbers of enrolment items.
inline constexpr qint32 kLastFingerprint = 9;
inline constexpr qint32 kBackupPasswordAlias = 10; // what the window offers; the terminal keeps it as 15
inline constexpr qint32 kBackupCard = 11;
inline constexpr qint32 kBackupTimeZones = 14;
inline constexpr qint32 kBackupPassword = 15;
inline constexpr qint32 kBackupDepartment = 16;
// Items of kinds these windows do not exchange start here; Get All leaves them on the terminal.
inline constexpr qint32 kFirstForeignBackup = 50;
// Added to a backup number to write the item without the terminal's duplicate-fingerprint check.
inline constexpr qint32 kNoDuplicateCheckOffset = 20;

inline constexpr int kPasswordDigits = 6;
inline constexpr int kTimeZoneCount = 5;
inline constexpr qint32 kMaxTimeZone = 63; // six bits each

inline bool isFingerprint(qint32 backup)
{
    return backup >= 0 && backup <= kLastFingerprint;
}

// 10 is read and written as 15.
qint32 terminalBackup(qint32 backup);

// The backup number a database row is written with: Set All adds 20 to fingerprints when the duplicate
// check is off; Send All adds 20 to every row.
enum class BulkSend
{
    SetAll,
    SendAll
};
qint32 bulkSendBackup(qint32 fingerNumber, BulkSend mode, bool duplicateCheck);

// The enrolment numbers a terminal keeps; the window refuses any other before sending.
inline constexpr frame::NumberRange kEnrollNumbers{1, 99999999};

// A number typed into a field, read by the rule of every window (frame/numberfield.h); `field` names the
// field in the refusal, which also names the range.
seams::Checked<qint32> readNumber(const QString &text, const QString &field, frame::NumberRange range = {});

// Digits only; the first six are sent, first digit in the lowest four bits, digit d coded as d + 1.
seams::Checked<qint32> packPassword(const QString &digits);
// The digits of a packed password, first from the lowest four bits; 0 and below give empty text.
QString unpackPassword(qint32 value);

// Five user time zones of 0 to 63, TZ1 in bits 0-5 up to TZ5 from bit 24 (1,2,3,0,0 is 12417).
seams::Checked<qint32> packTimeZones(const std::array<QString, kTimeZoneCount> &fields);
std::array<qint32, kTimeZoneCount> unpackTimeZones(qint32 value);

// "No.    EnNo   EMNo   Fp   Priv  Enable Duress"
QString userListingHeader();
// One line of Get Enroll Info; enable carries the enabled flag in its low byte and duress above it.
QString userListingLine(qint32 counter, qint32 enroll, qint32 eMachine, qint32 backup, qint32 privilege,
                        qint32 enable);

// "001-00005-0": terminal, enrolment number, backup number of the item Get All is at.
QString getAllProgress(qint32 eMachine, qint32 enroll, qint32 backup);
// "EMachine = 001, ID = 0005, FpNo = 0, Count = 1"
QString setAllProgress(qint32 eMachine, qint32 enroll, qint32 fingerNumber, qint64 position);
// The number padded with zeros to `digits` ("0000#" is five).
QString padded(qint64 value, int digits);

} // namespace kelvara::enrolment
