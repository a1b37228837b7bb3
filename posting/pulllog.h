#pragma once

// The pull log: one row per pull, written when the pull ends, in the attendance database every program
// posts into. It is how the people who look after many terminals see all of them in one place: which
// terminal was pulled when, by which program on which computer, and how it went.
//
// Writing it is best effort. The pull has done its work by then; a database that is gone, or an account
// that may not create or write the table, costs the row and nothing else, and the caller tells the
// operator locally instead.
//
// Times: `loggedAt` is the database server's UTC clock when the row was written; ages are measured on
// the same clock (the server's UTC now), so a computer whose clock is wrong cannot make its terminal
// look fresh or stale. `started` and `ended` are the pulling computer's clock, in UTC, for the record.

#include "posting/sqlstatement.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace kelvara::posting {

struct PullLogEntry
{
    QString terminal;     // the journal's name of the terminal: its serial number, else its route
    QString serialNumber; // empty when the terminal did not tell it during this pull
    QString address;      // how it was reached: "address:port", or the relay's device id
    qint32 terminalNumber = 0;
    QString program;   // the profile, or the executable's name
    QString host;      // the computer that pulled
    QDateTime started; // the pulling computer's clock
    QDateTime ended;
    QString range; // "today", "month", "all" or "since YYYY-MM-DD"
    qint32 read = 0;
    qint32 success = 0;
    qint32 duplicate = 0;
    qint32 other = 0;
    qint32 unposted = 0;
    bool succeeded = false;
    std::optional<qint32> exitCode; // the headless pull's; none for a pull in the window
    QString result;
    std::optional<qint32> clockDriftSeconds; // terminal minus computer; none when it was not read
    QString version;

    // Filled in by PullLog::read.
    qint64 id = 0;
    QDateTime loggedAt; // the server's UTC clock
};

// What the status needs of the log at once: the last pull of every terminal and when each last
// succeeded, on the server's clock.
struct PullLogSnapshot
{
    QDateTime serverNow; // UTC
    QList<PullLogEntry> latest;
    QHash<QString, QDateTime> lastSuccess; // by terminal; missing when it never succeeded
};

// One terminal's pulls and punches for a chart.
struct TerminalHistory
{
    QDate today;                                  // the server's
    QList<PullLogEntry> pulls;                    // of the last day, oldest first
    QList<std::pair<QDate, qint32>> postedPerDay; // punch days with posted punches and their count, ascending
};

class PullLog
{
public:
    static constexpr int kDefaultRetentionDays = 365;
    static constexpr qsizetype kResultLength = 1024;

    // The statement that creates the table, for the administrator and for the program itself.
    static QStringList schema();
    static QString script();

    // On the named connection (the program's one attendance connection).
    explicit PullLog(QString connectionName);

    // Writes the entry, creating the table when it is missing and the account may; then prunes rows
    // older than `retentionDays`. The failure, when the row could not be written.
    std::optional<SqlFailure> write(const PullLogEntry &entry,
                                    int retentionDays = kDefaultRetentionDays) const;

    std::optional<SqlFailure> read(PullLogSnapshot &snapshot) const;
    // `terminal`'s pulls in the last day and its posted punches per punch day in the last `days` days
    // (today by the server's clock included).
    std::optional<SqlFailure> history(const QString &terminal, int days, TerminalHistory &history) const;

private:
    PostingConnection m_db;
};

// What the operator is told when a pull's row could not be written.
QString pullLogNotWrittenText(const SqlFailure &why);

} // namespace kelvara::posting
