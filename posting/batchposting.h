#pragma once

// Posts a list of records with a few statements instead of a few per record. The employees (once for
// all the batches of one BatchPosting) and day rows the records need are read first, every record is decided in memory in the listed order by the same
// rules as the record path (a later record of a day sees what an earlier one wrote), and the outcome is
// written in one transaction: new day rows as multi-row INSERTs, changed ones as an UPDATE that finds
// them by their ids.
//
// The result texts and what the main window is told are those of InsertLogToDatabase on each record in
// turn. A batch commits whole or not at all. A statement the server refuses for any reason but a lost
// connection (a text too long for a column of the site's schema, say) rolls the batch back and posts its
// records one by one through the record path, which reports each record's own failure.

#include "posting/attendanceposting.h"
#include "posting/postingrecords.h"
#include "posting/punchrecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace kelvara::posting {

namespace batchinternal {
struct EmployeeCache;
}

// Asked for each record in order, by its position in the list, before it is posted, with the positions
// of the records of the batch that failed before it: a result text to give the record without posting it
// (a punch held back after an earlier failure, one posted already), or an empty text to post it. A batch
// that ends in a lost connection or is posted record by record asks again from the start. An earlier
// failure may make it answer a record, never the other way round.
using BatchGate = std::function<QString(qsizetype index, const QList<qsizetype> &failedBefore)>;

struct BatchResult
{
    QStringList results; // one per record, as InsertLogToDatabase would have returned it
    QList<bool> sent;    // the record was posted (not given its result by the gate)
    // Per record: the database's own record of an earlier posting of the punch (its result text), for a
    // punch found recorded and therefore not posted again ("Duplicate/Dilewati"); empty otherwise.
    QStringList recordedResults;
    // Every result stands as given: the batch committed, or was posted record by record. False after a
    // lost connection in the batch's transaction: nothing of the batch was written, and every posted
    // record's result is "Gagal".
    bool committed = false;
    bool lostConnection = false;
    bool recordByRecord = false; // the server refused the batch's writes; the record path posted it
    QString error;               // why the batch's own writes did not commit
};

class BatchPosting
{
public:
    // Posts on `posting`'s connection and tells its host.
    explicit BatchPosting(AttendancePosting &posting);

    BatchResult post(const QList<PunchRecord> &records, const QString &workUnitList, const QString &location,
                     const BatchGate &gate = {});
    // The same through the record path, one record after the other: the reference the batch path is
    // measured against, and what a batch the server refuses falls back to. After a lost connection the
    // remaining records are not posted; they get the lost record's failure text.
    BatchResult postRecordByRecord(const QList<PunchRecord> &records, const QString &workUnitList,
                                   const QString &location, const BatchGate &gate = {});

    // Keeps the database's record of what is posted (see postingrecords.h): every batch then takes the
    // lock row first, skips the punches recorded already and records the ones it posts, in its own
    // transaction, and is done again from the start after a deadlock or a cluster's certification
    // failure. `terminal` names the terminal in the records. Without records (the account may not keep
    // them), a batch posts as before.
    void setRecords(const PostingRecords *records, const QString &terminal)
    {
        m_records = records && records->available() ? records : nullptr;
        m_terminal = terminal;
    }

private:
    struct Attempt;
    std::optional<SqlFailure> attempt(Attempt &a);
    std::optional<SqlFailure> exec(const QString &statement);

    AttendancePosting &m_posting;
    const PostingRecords *m_records = nullptr;
    QString m_terminal;
    qint64 m_idStep = 0; // the server's auto_increment_increment, once read
    // Each employee is read once by all the batches of this posting (a pull): the first batch that
    // needs it reads it, the later ones find it here.
    std::shared_ptr<batchinternal::EmployeeCache> m_employees;
};

} // namespace kelvara::posting
