#pragma once

#include "posting/postinghost.h"
#include "posting/postingrecords.h"
#include "posting/sqlstatement.h"

#include <QString>
#include <optional>

namespace kelvara::posting {

class PostingRecords;
class WorkUnitList;

struct PreparationResult
{
    int absenceRows = 0; // absence rows written by this call
    QString error;       // the last failure (also shown through the host); empty when none
};

// Run before every pull: puts the employee key on attendance rows that miss it or carry an old one,
// and, on the first pull of a day, writes a "TK" absence row for every active employee of the work units
// so that the day's punches turn them into attendance.
class DailyAttendance
{
public:
    DailyAttendance(QString connectionName, PostingHost &host);

    // The marking then takes the database's lock row first (see postingrecords.h); without, it relies on
    // the named lock its caller holds, which one server alone honours.
    void setRecords(const PostingRecords *records)
    {
        m_records = records && records->available() ? records : nullptr;
    }

    // `flag` empty (after trimming): only the key repair. The pull passes "0": both. A failure of the
    // marking that remains after the retries (a deadlock is tried again) is the result's error.
    PreparationResult PrepareDailyAttendance(const QString &flag, const QString &workUnitList,
                                             const QString &location);

private:
    std::optional<SqlFailure> markAbsences(const WorkUnitList &units, const QString &location, QString &stage,
                                           int &written);

    const PostingRecords *m_records = nullptr;
    PostingConnection m_db;
    PostingHost &m_host;
};

} // namespace kelvara::posting
