#pragma once

// The punch journal: a local SQLite record of every attendance record read from a terminal and of what
// became of its posting. A pull journals each batch it reads before posting it and reports the results
// after, so that a punch read is never lost (a crash, a killed database or a pulled cable in between
// leaves it journaled and unposted) and a punch that reached the database is never posted again (the
// posting rules are not idempotent: a repeat rewrites the midday check and lowers overtime).
//
// Use from the pull:
//
//     PunchJournal journal;                        // punch-journal-<executable name>.sqlite
//     const OpenOutcome opened = journal.open();   // show opened.message when it is not empty
//     const QString terminal = terminalIdentity(serial, deviceId, address, port);
//     const ReadOutcome read = journal.recordRead(terminal, batch);    // before posting
//     // post batch[i] unless read.alreadyPosted[i], and only when it is in the pull's range
//     journal.recordResults(terminal, {{batch[i], resultText}, ...}); // after posting
//
// A record is posted once a reported result was "Sukses", "Update (...)" or "Duplicate/Dilewati". A
// "Gagal: ..." result, or no result at all (a record outside the pull's range), leaves it unposted, so
// the next pull that keeps it posts it. Once posted it stays posted: a later failure of a repeat does
// not take the first posting out of the database, and posting it again is exactly what must not happen.
// The last result text and its time are still updated, for the audit export. The time is when that
// text was first reported: a result reported again unchanged (the same text, the flag as it is) leaves
// the record alone rather than rewrite it on every pull. The one way back is markUnpostedSince(), for a
// database restored from a backup that lacks what the journal says it has.
//
// Where the attendance database keeps its own record of what was posted (posting/postingrecords.h),
// that record decides and the posted flag here is a cache the pull corrects from it; the journal alone
// decides only where the database cannot keep one.
//
// The journal, not the terminal, is what a pull posts from: unpostedPunches() gives every punch of a
// terminal still waiting for the database, whether or not the terminal still holds it.
//
// When the journal cannot be opened (see open()), it is Unavailable: every call is then a harmless no-op
// that reports nothing as posted, so the pull posts everything as it would without a journal. Calls made
// before open() behave the same.
//
// One instance uses one SQLite connection of its own (never the program's database connection) from the
// thread that opened it. Two instances, or two copies of the program, may share one file: writes wait
// for each other.

#include "posting/punchrecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace kelvara::journal {

class SqliteStatements;

enum class JournalState
{
    Closed,      // open() has not been called
    Open,        // records are kept
    Unavailable, // open() failed: every call is a no-op that reports nothing as posted
};

// Who chose the journal's file. The program's own journal may be moved aside when it cannot be read;
// a file the user named (the command line's --journal, the window's journal option) may be anything of
// theirs and is never renamed or changed: it is refused.
enum class JournalFileOwner
{
    Program,
    User,
};

struct OpenOutcome
{
    JournalState state = JournalState::Closed;
    // Empty when the journal opened as expected. Otherwise a sentence for the operator: why it is
    // Unavailable, or (state Open) that an unreadable file was moved aside and a new journal started.
    QString message;
    QString setAsidePath; // where an unreadable journal file was moved; empty when none was
    // The file was named by the user and is not a journal (or one this version cannot use): it was left
    // untouched and the journal is Unavailable. A command line stops here rather than run without it.
    bool refused = false;
};

struct PunchResult
{
    posting::PunchRecord record;
    QString result; // the text InsertLogToDatabase returned
};

struct ReadOutcome
{
    // One flag per record given, in the same order: true when that record was posted by an earlier pull
    // (or rejected by one: a record no punch makes, see rejectRecords()).
    // All false when the journal is not open or the batch could not be written.
    QList<bool> alreadyPosted;
    QString error; // empty on success; on failure nothing of the batch was kept
};

struct UnpostedOutcome
{
    QList<posting::PunchRecord> punches; // in time order (see unpostedPunches)
    QString error;                       // empty on success; on failure the list is empty
};

struct CountOutcome
{
    qint64 count = 0;
    QString error; // empty on success; on failure count is the cautious figure described at the call
};

class PunchJournal
{
public:
    using Clock = std::function<QDateTime()>;

    // An empty path means defaultPath(), which is always the program's own.
    explicit PunchJournal(const QString &path = QString(), JournalFileOwner owner = JournalFileOwner::User);
    ~PunchJournal();
    PunchJournal(const PunchJournal &) = delete;
    PunchJournal &operator=(const PunchJournal &) = delete;

    // "<per-user data folder>/punch-journal-<executable name>.sqlite": two copies of the program under
    // two names, serving two terminals, never share a journal. Empty when there is no data folder.
    static QString defaultPath();
    static QString defaultPathFor(const QString &executableName);

    // Opens (or creates) the journal, creating its folder. A file that is not a journal, is damaged or
    // was written by a newer version is never changed or deleted. The program's own file is renamed to
    // "<path>.unreadable-<UTC time>" (with its -wal/-shm companions) and a new, empty journal is started
    // in its place, so the punches of this pull and later ones are kept; the message says both. A file
    // the user named is refused instead (OpenOutcome::refused) and stays where it is. The
    // journal is Unavailable when the folder cannot be created or written, when the bad file cannot be
    // moved, or when the file cannot be examined now (locked, no permission): then the file is left as
    // it is. Calling open() again closes and reopens.
    OpenOutcome open();
    // Opens a second connection to a file another instance has opened, for use from another thread.
    // The file was examined then: it is not examined again (a check that reads the whole file), never
    // moved aside, and only the connection's own settings are made.
    OpenOutcome openAlongside();

    JournalState state() const { return m_state; }
    bool isOpen() const { return m_state == JournalState::Open; }
    const QString &path() const { return m_path; }

    // Journals a batch just read from a terminal, in one transaction, before any of it is posted. A
    // record already journaled keeps its first-read time. Records equal in every field are one punch.
    ReadOutcome recordRead(const QString &terminal, const QList<posting::PunchRecord> &records);

    // Reports the posting results of a batch, in one transaction. Only records actually posted belong
    // here: a record skipped because it was already posted would have the text of its real posting
    // replaced. A result for a record never journaled journals it too. Empty on success, else the error
    // (then nothing of the batch is marked, and the next pull posts those records again).
    QString recordResults(const QString &terminal, const QList<PunchResult> &results);

    // Records no punch makes (an impossible date or time), rejected for good with the reason as their
    // result: never posted, never counted as waiting. Empty on success, else the error.
    QString rejectRecords(const QString &terminal, const QList<PunchResult> &rejections);

    // How many of the terminal's journaled records have not reached the database. 0 when not open.
    CountOutcome unpostedCount(const QString &terminal) const;
    // How many of these records (distinct punches) have not reached the database, counting those the
    // journal has never seen. When not open, or on an error, every one of them is counted.
    CountOutcome unpostedCount(const QString &terminal, const QList<posting::PunchRecord> &records) const;

    // The terminal's journaled punches that have not reached the database, made from `from` to `to`
    // (days of the punch, both included; an invalid date leaves that side open), in time order: punch
    // date and time to the second, then enrolment number (as a number), then verify mode. Empty when not
    // open.
    UnpostedOutcome unpostedPunches(const QString &terminal, const QDate &from = {},
                                    const QDate &to = {}) const;

    // Every journaled punch of the terminal made from `from` to `to`, posted or not, in the same order,
    // each with the journal's posted flag; rejected records are left out unless asked for (a pull that
    // did not look its read up in the journal learns from them which records were rejected already).
    // For checking the journal against the database's own record of what was posted.
    struct JournaledPunch
    {
        posting::PunchRecord record;
        bool posted = false;
        bool rejected = false; // a record no punch makes, rejected for good (see rejectRecords())
    };
    struct JournaledOutcome
    {
        QList<JournaledPunch> punches;
        QString error;
    };
    enum class Rejected
    {
        LeftOut,
        Included,
    };
    JournaledOutcome journaledPunches(const QString &terminal, const QDate &from, const QDate &to,
                                      Rejected rejected = Rejected::LeftOut) const;

    // Small facts of the journal's own, by name; an empty text when unknown (or not open).
    QString meta(const QString &name) const;
    // Empty on success, else the error text.
    QString setMeta(const QString &name, const QString &value);
    // Every punch of every terminal the journal has as posted, with the text of its posting, oldest
    // first; `each` is called per punch and may stop the walk by returning false.
    QString walkPosted(const std::function<bool(const QString &terminal, const PunchResult &)> &each) const;

    // After the attendance table was restored from a backup: the terminal's punches made on `since` or
    // later count as not posted again, so the next pull of that range posts them again. count is how
    // many were marked; an error leaves every flag as it was.
    CountOutcome markUnpostedSince(const QString &terminal, const QDate &since);

    // Writes the whole journal as CSV (UTF-8, CRLF, RFC 4180 quoting) with the header
    // terminal,enrolment,verify_mode,punch_time,first_read_at,last_result,last_result_at,posted;
    // punch_time is the terminal's local time (ISO 8601, no zone), the two "_at" times are UTC, posted
    // is 1 or 0. The file is replaced only when complete. Empty on success, else the error text.
    QString exportCsv(const QString &csvPath) const;

    // The clock for the first-read, result and set-aside times (UTC); tests set it.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    const Clock &clock() const { return m_clock; }

private:
    // The terminal's punches of the days from `from` to `to` (either open) in time order, every one or
    // only the unposted, rejected ones too or not, each with its posted and rejected flags. Empty, or why
    // they cannot be read.
    QString readPunches(const QString &terminal, const QDate &from, const QDate &to, bool unpostedOnly,
                        bool withRejected, const QString &what,
                        const std::function<void(posting::PunchRecord &&record, bool posted, bool rejected)>
                            &take) const;
    OpenOutcome unavailable(const QString &message, const QString &setAsidePath = {});
    QString connect();
    void disconnect();
    QString timestamp() const;
    enum class ResultKind
    {
        Posting,   // the posting's result; posted when it did not fail
        Rejection, // a record no punch makes: rejected with the text as its reason
    };
    QString writeResults(const QString &terminal, const QList<PunchResult> &results, ResultKind kind);

    QString m_path;
    JournalFileOwner m_owner;
    QString m_connectionName;
    JournalState m_state = JournalState::Closed;
    QString m_unavailableReason;
    Clock m_clock;
    // The per-record statements, prepared on the open connection; released before it closes.
    std::unique_ptr<SqliteStatements> m_statements;
};

} // namespace kelvara::journal
