#pragma once

#include "postinghost.h"
#include "sqlstatement.h"

#include <QString>

namespace kelvara::posting {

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

    // `flag` empty (after trimming): only the key repair. The pull passes "0": both.
    PreparationResult PrepareDailyAttendance(const QString &flag, const QString &workUnitList,
                                             const QString &location);

private:
    PostingConnection m_db;
    PostingHost &m_host;
};

} // namespace kelvara::posting
