#pragma once

// Every terminal in the pull log, judged by its last pull: failed, stale or fine, worst first. What
// `kelvara --status` prints and the status window shows; no widget here.

#include "posting/pulllog.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace kelvara::status {

// In the order a report lists them: the worst first.
enum class TerminalState
{
    Failed, // its last pull did not do all it was asked
    Stale,  // its last pull went well, but longer ago than the threshold
    Ok,
};

struct TerminalStatus
{
    posting::PullLogEntry last;
    TerminalState state = TerminalState::Ok;
    qint64 ageSeconds = 0;                     // since the last pull ended, on the server's clock
    std::optional<qint64> sinceSuccessSeconds; // since its last good pull; none when it never had one
};

struct StatusReport
{
    QDateTime generated; // the server's UTC clock
    qint64 staleAfterSeconds = 0;
    QList<TerminalStatus> terminals;

    // Every terminal pulled well within the threshold. An empty log is not healthy: a watch that sees
    // no pull at all must not be told that all is well.
    bool healthy() const;
    int count(TerminalState state) const;
};

inline constexpr qint64 kDefaultStaleAfterSeconds = 3600;

StatusReport assess(const posting::PullLogSnapshot &snapshot, qint64 staleAfterSeconds);

// "90s", "30m", "2h", "1d", a bare number of seconds; combinations such as "1h30m". None for anything
// else, zero and negative durations included.
std::optional<qint64> parseDuration(const QString &text);
// The largest two units: "2d 3h", "5m 10s", "45s".
QString durationText(qint64 seconds);
// "+75s", "-2m 5s"; "-" when unknown.
QString driftText(const std::optional<qint32> &seconds);
// "FAILED", "STALE", "OK".
QString stateName(TerminalState state);

// A header line with the counts, then one aligned line per terminal.
QString reportText(const StatusReport &report);
QByteArray reportJson(const StatusReport &report);

} // namespace kelvara::status
