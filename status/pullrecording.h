#pragma once

// A finished pull, as the pull log keeps it. Whoever ran the pull (the window, its scheduler, the
// headless pull) calls logPull() once at its end, after it has told the operator the outcome, and shows
// what logPull() returns when that is not empty: the row could not be written, and why.

#include "posting/pulllog.h"
#include "pull/logtransfer.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace kelvara::journal {
class PunchJournal;
}

namespace kelvara::status {

struct FinishedPull
{
    pull::TransferCounts counts;
    pull::TransferParameters parameters;
    pull::PullRange range = pull::PullRange::Today;
    qint32 terminalNumber = 1;
    QDateTime started; // taken before the pull began
    QString program;   // the settings section: the profile, or the executable's name
    // What the operator was shown at the end; empty: a short text made from the counts.
    QString result;
    // The headless pull's exit code, which then decides success; a window's pull has none.
    std::optional<qint32> exitCode;
    terminal::TerminalRoute route; // how the terminal was reached
};

// Whether the counts make a pull that did all it was asked: the same conditions under which the
// headless pull exits 0.
bool pullSucceeded(const pull::TransferCounts &counts);
// A short account of the outcome, for a pull whose caller gave no text of its own.
QString outcomeText(const pull::TransferCounts &counts);
// "today", "month", "all" or "since YYYY-MM-DD".
QString rangeText(pull::PullRange range, const QDate &repostSince);

// The row for the pull. A pull that never reached the terminal's identity is named as the journal
// named that route's terminal before (its serial), else by its route, so that a terminal that is gone
// stays on the same line as its earlier pulls.
posting::PullLogEntry pullLogEntry(const FinishedPull &pull, const journal::PunchJournal *journal);

// Writes the row on the named connection; not for a pull refused for its work units or location before
// it began, which sends the database nothing at all. A connection lost is opened again once with `reconnect`
// (when given; true when it opened) and the row tried again. Empty when the row was written, otherwise
// the text for the operator.
QString logPull(const QString &connectionName, const FinishedPull &pull, const journal::PunchJournal *journal,
                int retentionDays = posting::PullLog::kDefaultRetentionDays,
                const std::function<bool()> &reconnect = {});

} // namespace kelvara::status
