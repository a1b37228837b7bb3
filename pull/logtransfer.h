#pragma once

// One pull: connect and lock the terminal, mark the day's absences, read every attendance record the
// terminal holds into the punch journal, then post every unposted journaled punch of the requested range
// in the order the punches were made, counting the outcomes, with progress on the way. The main window
// runs it on the UI thread; the headless pull runs it from the command line. Neither needs a widget here.

#include "posting/inputlimits.h"
#include "posting/postinghost.h"
#include "pull/progresslog.h"
#include "pull/punchposter.h"
#include "pull/terminalreader.h"
#include "terminal/terminalaccess.h"

#include <QDate>
#include <QString>
#include <optional>

#include <functional>
#include <memory>

namespace kelvara::posting {
class AttendanceDatabase;
class AttendancePosting;
class DailyAttendance;
} // namespace kelvara::posting
namespace kelvara::journal {
class PunchJournal;
}

namespace kelvara::pull {

enum class PullRange : qint16
{
    All = 1,   // every record read
    Month = 2, // records of the current month
    Today = 3, // records of today
};

struct TransferParameters
{
    qint32 password = 0;
    QString workUnits;
    QString location;
    // After a restore of the attendance table: the journaled punches of this terminal from that day on
    // are marked unposted and posted again, and the pull's range is that day on (the mode is not used).
    QDate repostSince;
};

// What a pull shows while it runs. The main window shows it on its labels and the progress log window,
// the headless pull prints it, tests keep it.
class PullProgress
{
public:
    virtual ~PullProgress() = default;
    // The pull's status line ("Getting...", "Proses ID [..]", the summary, why it stopped).
    virtual void message(const QString &text) = 0;
    // The posting's inner steps ("Proses Transfer : 0 posisi :9(id:548)"); on a window they are the
    // status line too.
    virtual void postingStep(const QString &text) { message(text); }
    // The terminal connection's outcome ("Koneksi FingerPrint : Sukses").
    virtual void terminalStatus(bool connected, const QString &text)
    {
        Q_UNUSED(connected);
        Q_UNUSED(text);
    }
    // How far the pull is: records read of the total while it reads, then punches handled of those to
    // post while it posts; (0, 0) when no pull runs.
    virtual void progress(qint32 done, qint32 total)
    {
        Q_UNUSED(done);
        Q_UNUSED(total);
    }
    // Where one line per posted punch goes, asked again every few records (a window may be opened or
    // closed meanwhile); null: nowhere.
    virtual ProgressLog *lines() { return nullptr; }
    // Long work under way (a busy cursor).
    virtual void busy(bool on) { Q_UNUSED(on); }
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
    TerminalBusy,     // other work (a tool window's command) holds the terminal: nothing was sent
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
    // The scheduler goes on after this pull (all but a terminal that refused its lock).
    bool resumeScheduler = false;
    // The database was lost during the pull and opening it again failed: why.
    QString databaseError;
    // For the pull log: the terminal as the journal names it (empty when the pull never got that far),
    // and its clock minus this computer's, in seconds, when it told its time.
    QString terminalIdentity;
    std::optional<qint32> clockDriftSeconds;

    // Fewer records read than the terminal says it holds: some never reached this pull.
    qint32 shortfall() const { return terminalCount >= 1 && read < terminalCount ? terminalCount - read : 0; }
};

// What "Lihat Data" did: every record read and posted, each one listed.
struct ViewOutcome
{
    bool ran = false;       // the terminal was free and answered its release
    QString refusal;        // other work held the terminal: nothing was sent
    QString failure;        // the read could not be prepared (the terminal's error text)
    QString postingStopped; // the posting stopped before its end: why, and what is left
    bool posted = false;    // some punch was posted (or failed to be): the scheduler goes on
};

// Emptying the terminal's attendance log behind the check for unposted punches.
struct EmptyingOutcome
{
    enum class Result
    {
        Emptied,
        Refused,  // the terminal refused to empty its log: `text` says why
        NoDevice, // the terminal could not be locked: nothing was emptied
        Kept,     // the operator kept the log after the check for unposted punches
        Busy,     // other work held the terminal: `text` says what; nothing was sent
    };
    Result result = Result::Kept;
    QString text;
};

// The pull as a component: it claims the terminal from its owner, connects, reads every record into the
// journal and posts what the journal has not seen posted; "Lihat Data" is the same loop over the
// terminal as it is connected; emptying the terminal's log goes through the check for unposted punches.
// It opens the database again by itself when the posting finds the connection lost. What it shows goes
// through a PullProgress; what it did comes back as its result.
class LogTransfer
{
public:
    // The total shown while the terminal does not tell its record count.
    static constexpr qint32 kUnknownTotal = 30000;

    // The terminal, its number and its route come from `access`; the database is the program's one
    // connection. With a journal every record read is kept locally before it is posted, and a record
    // already posted is not posted again.
    LogTransfer(terminal::TerminalAccess &access, posting::AttendanceDatabase &database,
                journal::PunchJournal *journal = nullptr);
    ~LogTransfer();
    LogTransfer(const LogTransfer &) = delete;
    LogTransfer &operator=(const LogTransfer &) = delete;

    // How long to wait for the attendance table's lock before giving up.
    void setLockTimeout(int seconds) { m_lockTimeout = seconds; }
    // Post record by record instead of in batches (see PunchPoster::setRecordByRecord).
    void setRecordByRecord(bool on) { m_recordByRecord = on; }
    // Days the database keeps its record of what was posted.
    void setRetentionDays(int days) { m_retentionDays = days; }

    // Empty while the terminal is free; else what a caller that wanted it says ("Penarikan data sedang
    // berjalan; ..."). Such a caller sends nothing.
    QString refusal() const;
    // True while a pull, "Lihat Data" or an emptying (from its check on) works on the terminal.
    bool isRunning() const;

    TransferCounts TransferGLogData(PullRange mode, const TransferParameters &parameters, const QDate &today,
                                    PullProgress &progress);
    // "Lihat Data": every record of the terminal as it is connected, read into the journal, and every
    // unposted punch posted, each listed in `log`.
    ViewOutcome viewRecords(const TransferParameters &parameters, PullProgress &progress, ProgressLog &log);
    // Checks the terminal's log for unposted punches (asking `confirmLoss` when some would be lost),
    // then empties it.
    EmptyingOutcome emptyTerminalLog(const std::function<bool(const QString &warning)> &confirmLoss);

    // What the posting left as its last error; a pull ends with none.
    QString lastError() const { return m_lastError; }

    // "ID:  12 ->  [ 2024-03-05 ]  ->  08:07  ->  Sukses"
    static QString logLine(const QString &enrolment, int year, int month, int day, int hour, int minute,
                           const QString &result);
    static QString countsText(const TransferCounts &counts);
    // "n/total (S:s D:d G:g) - p%"
    static QString countsText(qint32 n, qint32 total, qint32 success, qint32 duplicate, qint32 other);
    // The days a range keeps.
    static PunchRange rangeOf(PullRange mode, const QDate &today);

private:
    class Hosts;

    void stopPull(TransferCounts &counts, PullStop stop, const QString &text, PullProgress &progress);
    // The day's absence rows, under the attendance table's lock.
    void markAbsences(TransferCounts &counts, const TransferParameters &parameters, PullProgress &progress);
    // The loop both a pull and "Lihat Data" run: every record into the journal, then the journal's
    // unposted punches of the range posted in order, each line to `log` when there is one.
    struct ReadAndPost
    {
        TerminalRead read;
        PostingTally tally;
        qint32 planned = 0;
        bool stopAsked = false;
    };
    ReadAndPost readAndPost(TerminalReader &reader, qint32 terminal, const PunchRange &range,
                            const TransferParameters &parameters, TransferCounts &counts,
                            PullProgress &progress, const std::function<ProgressLog *()> &log);
    // The final text: "Proses Transfer SELESAI (...)" or why it stopped, with the warnings that apply.
    static QString summaryText(const TransferCounts &counts, const PostingTally &tally,
                               const QString &readFailure);
    // The posting found the connection lost: open it again.
    void reconnectDatabase();

    terminal::TerminalAccess &m_access;
    terminal::TermCtl &m_control;
    posting::AttendanceDatabase &m_database;
    journal::PunchJournal *m_journal = nullptr;
    std::unique_ptr<Hosts> m_hosts;
    std::unique_ptr<posting::AttendancePosting> m_posting;
    std::unique_ptr<posting::DailyAttendance> m_daily;
    PullProgress *m_progress = nullptr; // of the work under way
    bool m_viewing = false;             // "Lihat Data" runs
    QString m_lastError;
    QString m_databaseError;
    int m_lockTimeout = posting::AttendanceTableLock::kDefaultTimeoutSeconds;
    bool m_recordByRecord = false;
    int m_retentionDays = posting::PostingRecords::kDefaultRetentionDays;
    posting::InputCheck m_inputCheck;
};

} // namespace kelvara::pull
