#pragma once

// The attendance database's own record of what was posted: one row per posted punch, written in the
// same transaction as the day rows the punch changed. A punch is identified by its enrolment number,
// its time to the second and its verify mode, not by the terminal that read it, so the same punch read
// by a second PC, through a new journal or under another terminal name is still known as posted. The
// local journal's posted flag is only a cache of this table: where they disagree, this table holds.
//
// A restore of the attendance database from a backup restores these rows with the day rows, so the two
// agree again, and the next pull posts what the backup lacks.
//
// The same tables carry the lock row. Every posting transaction first writes it, then reads: on one
// server the row lock makes the transactions of all programs take turns; on a Galera cluster, where
// neither GET_LOCK nor a row lock reaches the other nodes, two transactions through two nodes that both
// wrote it cannot both commit: the later one fails certification (error 1213) and is done again from
// the start, reading what the first wrote.
//
// The program creates the tables when they are missing and its account may. When it may not, posting
// goes on as before (the journal alone says what was posted) and the operator is told, once per
// connection, the statements an administrator runs (`kelvara --print-schema`).

#include "posting/punchrecord.h"
#include "posting/sqlstatement.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kelvara::posting {

inline constexpr int kPostingRecordsVersion = 1;

// The statements that create the program's tables, for the administrator and for the program itself.
QStringList postingRecordsSchema();
// The same as one script, each statement ended by ";".
QString postingRecordsScript();

// Whether a failed statement is worth doing again from the start of its transaction: a deadlock, a lock
// wait that timed out, a certification failure on a cluster, and a duplicate key that another node's
// transaction made meanwhile.
bool isRetryable(const SqlFailure &failure);

// How often a transaction that failed for such a reason is tried in all.
inline constexpr int kTransactionAttempts = 5;

// Runs `attempt` until it succeeds, fails for a reason not worth another try (isRetryable), or has been
// tried kTransactionAttempts times; the last failure, if any. `undo` runs after every failed try that
// left the connection open (a ROLLBACK, say).
std::optional<SqlFailure> withRetries(const std::function<std::optional<SqlFailure>()> &attempt,
                                      const std::function<void()> &undo = {});


class PostingRecords
{
public:
    static constexpr int kDefaultRetentionDays = 3653; // ten years: longer than terminals keep punches

    // Records on the named connection (the program's one attendance connection).
    explicit PostingRecords(QString connectionName);

    // Makes sure the tables are there and usable by this account, creating them when missing. Asked at
    // the start of every pull; the checks run once per database connection (a new connection after a
    // reconnect is checked again). Records older than the retention are pruned then too.
    void prepare(int retentionDays = kDefaultRetentionDays);

    bool available() const { return m_available; }
    // Why the records cannot be kept, with what the administrator does about it; empty when available.
    const QString &unavailableReason() const { return m_reason; }
    // The reason, the first time it is asked for on this connection; empty afterwards and when
    // available. Whoever shows it to the operator takes it.
    QString takeNotice();
    // Names this database's records; a restored dump carries the same name.
    const QString &instance() const { return m_instance; }
    // Punches made before this day are older than the retention: their records may be pruned already,
    // so only the journal can tell whether they were posted.
    QDate horizon() const { return m_horizon; }

    // Inside an open transaction: writes the lock row (see above). Waits for another program's
    // transaction on the same server.
    std::optional<SqlFailure> takeLockRow() const;
    // Inside the transaction, after the lock row: which of the punches are recorded as posted. `results`
    // gets one text per punch: the result of its recorded posting, or a null text when it has none.
    std::optional<SqlFailure> recorded(const QList<PunchRecord> &punches, QStringList &results) const;

    struct Posted
    {
        PunchRecord record;
        QString result;
    };
    // Inside the transaction that wrote their day rows.
    std::optional<SqlFailure> record(const QList<Posted> &posted, const QString &terminal,
                                     bool ignoreRecorded = false) const;

    // For a database restored from a backup older than these records (an installation that kept none
    // then): the terminal's records of punches made on `since` or later are dropped, so that those
    // punches are posted again.
    std::optional<SqlFailure> forgetSince(const QString &terminal, const QDate &since) const;

    // Forgets what was learnt about connections (tests that drop and create the tables).
    static void forgetConnections();

private:
    PostingConnection m_db;
    bool m_available = false;
    QString m_reason;
    QString m_instance;
    QDate m_horizon;
};

// The text the operator is shown when the records cannot be kept.
QString postingRecordsMissingText(const QString &why);

} // namespace kelvara::posting
