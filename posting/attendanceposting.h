#pragma once

#include "posting/postinghost.h"
#include "posting/postingstore.h"
#include "posting/punchrecord.h"
#include "posting/sqlstatement.h"

#include <QDate>
#include <QString>

namespace kelvara::posting {

class WorkUnitList;

// Posts attendance records on the main window's one database connection, named here by its connection
// name; it never opens a connection of its own. Everything the main window shows about a posting goes
// through the host.
class AttendancePosting
{
public:
    AttendancePosting(QString connectionName, PostingHost &host);

    // One record into its day row. `workUnitList` is the work-unit field, `location` the location
    // field. Returns "Sukses", "Update (...)", "Duplicate/Dilewati" or "Gagal: ... (Pos: ...)".
    QString InsertLogToDatabase(const PunchRecord &record, const QString &workUnitList,
                                const QString &location);
    // The last InsertLogToDatabase failed because the connection was lost (it was closed and the host
    // asked to open it again).
    bool lostConnection() const { return m_lostConnection; }
    // The statement failure behind the last InsertLogToDatabase's "Gagal", if a statement failed.
    const std::optional<SqlFailure> &lastFailure() const { return m_lastFailure; }
    // The connection is open (again): after a lost one, whether the host's reconnect cured it.
    bool connectionOpen() const { return m_db.isOpen(); }
    const QString &connectionName() const { return m_db.connectionName(); }
    QString InsertLogToDatabase(const QString &enrolment, const QString &verifyMode, int year, int month,
                                int day, int hour, int minute, const QString &workUnitList,
                                const QString &location);

private:
    friend class BatchPosting;
    using Run = PostingRun;
    // The rules of one record, reading and writing through `store`. A valid work-unit list only.
    Run decide(const PunchRecord &record, const WorkUnitList &units, const QString &location,
               PostingStore &store);
    bool post(Run &run, const PunchRecord &record, const WorkUnitList &units, const QString &location,
              PostingStore &store);
    bool applyNightShiftRule(Run &run, const PunchRecord &record, const WorkUnitList &units, QDate &date,
                             PostingStore &store);
    bool weekdayIndex(Run &run, QDate date, int &index);
    QString commonEnding(const Run &run);

    PostingConnection m_db;
    PostingHost &m_host;
    bool m_lostConnection = false;
    std::optional<SqlFailure> m_lastFailure;
};

// Why a record cannot be a punch at all (an enrolment number that is not one, a date or time no clock
// shows); empty for a record the rules can post.
QString punchRecordProblem(const PunchRecord &record);

// "Kartu" for the card verification values, "Jari" (finger) for any other.
QString verificationWord(const QString &verifyMode);

} // namespace kelvara::posting
