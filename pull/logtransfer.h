#pragma once

// One pull: connect and lock the terminal, mark the day's absences, read every attendance record the
// terminal holds into the punch journal, then post every unposted journaled punch of the requested range
// in the order the punches were made, counting the outcomes, with progress on the way. The main window
// runs it on the UI thread; the headless pull runs it from the command line. Neither needs a widget here.

#include "terminal/terminalaccess.h"
#include "posting/inputlimits.h"
#include "posting/postinghost.h"
#include "pull/punchposter.h"

#include <QDate>
#include <QString>
#include <optional>

namespace kelvara::posting {
class AttendancePosting;
class DailyAttendance;
} // namespace kelvara::posting
namespace kelvara::journal {
class PunchJournal;
}

namespace kelvara::pull {

class ProgressLog;

enum class PullRange : qint16
{
    All = 1,   // every record read
    Month = 2, // records of the current month
    Today = 3, // records of today
};

struct TransferParameters
{
    QString deviceId; // exactly 15 characters: connect through the relay
    QString address;
    qint32 port = 0;
    qint32 password = 0;
    QString workUnits;
    QString location;
    // After a restore of the attendance table: the journaled punches of this terminal from that day on
    // are marked unposted and posted again, and the pull's range is that day on (the mode is not used).
    QDate repostSince;
};

// What a pull shows and changes outside itself.
class TransferHost : public posting::PostingHost
{
public:
    virtual void enablePullTimer() = 0;                    // Timer1 on again at the end of a pull
    virtual void setFingerStatus(const QString &text) = 0; // lblFinger
    virtual void setConnected(bool connected) = 0;         // gConnected
    virtual void setBusy(bool busy) = 0;                   // busy cursor
    virtual void processEvents() = 0;
    virtual void wait(int milliseconds) = 0;
    virtual ProgressLog *visibleLog() = 0; // the progress log window when it is open and visible
    // How far the pull is: records read of the total while it reads, then punches handled of those to
    // post while it posts; (0, 0) when no pull runs (progress hidden).
    virtual void setProgress(qint32 done, qint32 total)
    {
        Q_UNUSED(done);
        Q_UNUSED(total);
    }
};

// Why a pull stopped before its end, other than the terminal.
enum class PullStop
{
    None,
    WorkUnitsRefused, // the work-unit list cannot be used: nothing was read, no statement sent
    InputRefused,     // the location or the work-unit list is longer than the database takes: nothing
                      // was read, nothing written
    DatabaseBusy,     // another program kept the attendance table's lock for the whole timeout
    DatabaseLost,     // the database connection was lost and one reconnect did not bring it back
    JournalRefused,   // the punches to post again could not be marked in the journal
    Interrupted,      // a stop was asked for (a signal): what was under way was finished and recorded
};

struct TransferCounts
{
    qint32 read = 0;
    qint32 success = 0;
    qint32 duplicate = 0;
    qint32 other = 0;
    qint32 failed = 0; // of the others, the postings that failed ("Gagal: ..."): not in the database
    qint32 total = 0;
    qint32 terminalCount = 0; // the terminal's own count of its records
    qint32 unposted = 0;      // punches of the range that are not in the database after this pull
    bool connected = false;
    bool refused = false;        // not connected: the terminal refused the password or terminal number
    bool terminalLocked = false; // the terminal accepted the lock: the pull went on past it
    bool completed = false;      // the read ran to its end
    PullStop stop = PullStop::None;
    QString stopText; // why, for the operator
    // The day's absence marking failed and the retries did not cure it ("Prepare Data :..."); the pull
    // went on with the punches.
    QString absenceError;
    qint32 rejected = 0; // records no punch makes, rejected for good by this pull
    // For the pull log: the terminal as the journal names it (empty when the pull never got that far),
    // and its clock minus this computer's, in seconds, when it told its time.
    QString terminalIdentity;
    std::optional<qint32> clockDriftSeconds;

    // Fewer records read than the terminal says it holds: some never reached this pull.
    qint32 shortfall() const { return terminalCount >= 1 && read < terminalCount ? terminalCount - read : 0; }
};

class LogTransfer
{
public:
    // The total shown while the terminal does not tell its record count.
    static constexpr qint32 kUnknownTotal = 30000;

    // The terminal and its number come from `access`; the caller holds it (a Pull claim) for the pull.
    LogTransfer(terminal::TerminalAccess &access, posting::AttendancePosting &posting,
                posting::DailyAttendance &daily, TransferHost &host);

    // With a journal every record read is kept locally before it is posted, and a record already
    // posted is not posted again.
    void setJournal(journal::PunchJournal *journal) { m_journal = journal; }
    // How long to wait for the attendance table's lock before giving up.
    void setLockTimeout(int seconds) { m_lockTimeout = seconds; }
    // Post record by record instead of in batches (see PunchPoster::setRecordByRecord).
    void setRecordByRecord(bool on) { m_recordByRecord = on; }
    // Days the database keeps its record of what was posted.
    void setRetentionDays(int days) { m_retentionDays = days; }

    TransferCounts TransferGLogData(PullRange mode, const TransferParameters &parameters, const QDate &today);

    // "ID:  12 ->  [ 2024-03-05 ]  ->  08:07  ->  Sukses"
    static QString logLine(const QString &enrolment, int year, int month, int day, int hour, int minute,
                           const QString &result);
    static QString countsText(const TransferCounts &counts);
    // "n/total (S:s D:d G:g) - p%"
    static QString countsText(qint32 n, qint32 total, qint32 success, qint32 duplicate, qint32 other);
    // The days a range keeps.
    static PunchRange rangeOf(PullRange mode, const QDate &today);

private:
    void stopPull(TransferCounts &counts, PullStop stop, const QString &text);
    // The day's absence rows, under the attendance table's lock.
    void markAbsences(TransferCounts &counts, const TransferParameters &parameters);
    // The final text: "Proses Transfer SELESAI (...)" or why it stopped, with the warnings that apply.
    static QString summaryText(const TransferCounts &counts, const PostingTally &tally,
                               const QString &readFailure);

    terminal::TerminalAccess &m_access;
    terminal::TermCtl &m_control;
    posting::AttendancePosting &m_posting;
    posting::DailyAttendance &m_daily;
    TransferHost &m_host;
    journal::PunchJournal *m_journal = nullptr;
    int m_lockTimeout = posting::AttendanceTableLock::kDefaultTimeoutSeconds;
    bool m_recordByRecord = false;
    int m_retentionDays = posting::PostingRecords::kDefaultRetentionDays;
    posting::InputCheck m_inputCheck;
};

} // namespace kelvara::pull
