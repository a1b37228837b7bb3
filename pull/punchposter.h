#pragma once

// Posting from the punch journal. What a pull posts is every punch of its range that has not reached
// the database yet: the ones it has just read and journaled, and the ones journaled by earlier reads
// whose posting failed or never came (the terminal's log was emptied since, or a read broke off). They
// are posted in the order they were made (date and time to the second, then enrolment number, then
// verify mode), because the day rules are not order-free: a departure posted before its arrival, or a
// midday check after the departure, leaves a different row. Two equal records are one punch.
//
// Postings run in batches, each under the attendance table's lock (see attendancelock.h) and written in
// one transaction (see batchposting.h); a batch's results are reported and journaled once it has
// committed. A punch the journal has as posted already is not posted again: it is reported as
// "Duplicate/Dilewati" and no statement reaches the database.
//
// The database's own record of what is posted (posting/postingrecords.h) decides, where the account may
// keep it: each batch skips the punches recorded there and records the ones it posts in the transaction
// that writes their day rows, and the journal's posted flag is corrected from it (and follows each
// batch on a thread of its own while the next is posted: pull/journalwriter.h). So a punch whose
// posting committed is never posted again, whatever happened between the commit and the journal (a
// kill, a lost answer, a full disk, another PC, a new journal), and after a restore of the database the
// punches the backup lacks are posted again. Punches older than the records' retention, and every punch
// where the records cannot be kept, are decided by the journal as before.
//
// When a punch of an employee fails (or cannot be posted), all the employee's later punches of the pull
// are held back unposted ("Gagal: Ditahan ..."): the posting decides the day row from the stored times,
// and a night shift books the next morning's punches on the day before, so posting them first would
// build the days in the wrong order. The next pull posts them all, in order.
//
// A record no punch makes (an impossible date or time) is rejected once, for good: journaled as rejected
// with its reason, shown and counted under G by the pull that finds it, never posted, never held against
// the employee's other punches.
//
// A lost connection that one reconnect does not cure stops the posting; everything not posted stays
// unposted in the journal for the next pull. So does a journal that fails to record the results: from
// then on nothing more is posted.

#include "posting/attendancelock.h"
#include "posting/postingrecords.h"
#include "posting/punchrecord.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

namespace kelvara::posting {
class AttendancePosting;
class PostingHost;
} // namespace kelvara::posting
namespace kelvara::journal {
class PunchJournal;
}

namespace kelvara::pull {

struct TerminalRead;
class JournalWriter;

// The days of a pull, both included; an invalid date leaves that side open.
struct PunchRange
{
    QDate from;
    QDate to;

    bool contains(const posting::PunchRecord &record) const;
};

struct PendingPunch
{
    posting::PunchRecord record;
    bool alreadyPosted = false; // read by this pull, and the journal has it as posted
    // The journal holds it. One it failed to take is not posted ("Gagal: Jurnal lokal: ..."): its
    // posting could not be recorded, and the next pull would post it again, rewriting its day row.
    bool journaled = true;
    QString rejection; // why the record is no punch at all: rejected, never posted
    // Not read by this pull; the journal has it as posted and it is only checked against the database
    // (a restored database may lack it). Confirmed, it is neither shown nor counted.
    bool quiet = false;
};

enum class PostingStop
{
    None,
    DatabaseLost, // the connection was lost and one reconnect did not bring it back
    DatabaseBusy, // the attendance table's lock could not be had
    Interrupted,  // a stop was asked for (a signal): the batch in flight was finished and recorded
};

struct PostingTally
{
    qint32 handled = 0; // punches given a result, in order
    qint32 toHandle = 0;
    qint32 success = 0;
    qint32 duplicate = 0;
    qint32 other = 0;
    qint32 failed = 0; // of the others: failed or held back, so not in the database
    qint32 held = 0;   // of the failed: held back after an earlier failure of the same employee
    qint32 rejected = 0; // records no punch makes, rejected for good by this pull (counted under G)
    PostingStop stop = PostingStop::None;
    QString stopText; // why posting stopped, for the operator
    QString journalError;
    QString recordsNotice; // the database cannot keep the posting records (said once per connection)

    // Punches of the range that are not in the database after this posting.
    qint32 unposted() const { return failed + (toHandle - handled); }
};

class PunchPoster
{
public:
    // Punches posted together: read in a few statements, decided in memory and written in one
    // transaction under the table's lock (posting/batchposting.h). A batch costs about ten statements
    // whatever its size, each a round trip to a server across a network; a larger batch saves some of
    // them but holds the lock longer, and on a cluster two programs' longer transactions meet more often.
    static constexpr int kBatchSize = 1000;

    PunchPoster(posting::AttendancePosting &posting, journal::PunchJournal *journal,
                posting::PostingHost &host);

    void setLockTimeout(int seconds) { m_lockTimeout = seconds; }
    // Post each punch on its own through the record path (the batch path's reference), for comparisons.
    void setRecordByRecord(bool on) { m_recordByRecord = on; }
    // Days the database keeps its posting records (see posting/postingrecords.h).
    void setRetentionDays(int days) { m_retentionDays = days; }

    // Learns whether the database keeps its posting records on this connection (and records the
    // journal's earlier postings there once). Done by plan() when not done before; a pull does it before
    // its read, to know whether the journal may take the read behind it (pull/journalwriter.h).
    void prepare();
    // The database's records decide what is posted (after prepare()).
    bool trustsDatabase() const { return m_trustDatabase; }

    // The punches to post, in order: this read's records of the range (one per distinct punch) and the
    // terminal's unposted journaled punches of the range.
    QList<PendingPunch> plan(const QString &terminal, const TerminalRead &read, const PunchRange &range);

    using Report =
        std::function<void(const PendingPunch &punch, const QString &result, const PostingTally &)>;
    // Posts the plan; `report` runs after each punch with its result. `between` runs while waiting for
    // the table's lock, so that a window keeps repainting. The results go into the journal through
    // `writer` (none without a journal), and are all there when post() returns.
    PostingTally post(const QString &terminal, const QList<PendingPunch> &plan, const QString &workUnits,
                      const QString &location, const Report &report, const std::function<void()> &between,
                      JournalWriter *writer);

private:
    posting::AttendancePosting &m_posting;
    journal::PunchJournal *m_journal;
    posting::PostingHost &m_host;
    int m_lockTimeout = posting::AttendanceTableLock::kDefaultTimeoutSeconds;
    bool m_recordByRecord = false;
    int m_retentionDays = posting::PostingRecords::kDefaultRetentionDays;
    posting::PostingRecords m_records;
    bool m_prepared = false;
    bool m_trustDatabase = false; // the database's records decide what is posted
    QString m_seedError;          // why the journal's earlier postings could not be recorded there
    QString m_recordsNotice;
    QString m_journalError;
    QString m_readError; // why some of the read did not reach the journal
};

// "n data belum diposting; tarikan berikutnya mempostingnya."
QString unpostedText(qint32 unposted);
// The journal's punches posted before the database kept posting records are recorded there once, so
// that the records start out agreeing with the journal. Empty on success, else why not (then the journal
// alone decides about punches it has as posted until it is done).
QString recordJournalInDatabase(journal::PunchJournal &journal, const posting::PostingRecords &records);

// "Dihentikan atas permintaan (sinyal n): ..." for the signal that asked.
QString interruptedStopText();
// Why posting stopped and what is left for the next pull.
QString postingStoppedText(const PostingTally &tally);

} // namespace kelvara::pull
