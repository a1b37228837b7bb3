/*
 * Turns a finished pull into one pull-log row and writes it. pullSucceeded and outcomeText judge
 * the transfer counts, and rangeText names the range. pullLogEntry combines those with the route,
 * host, times and version into a PullLogEntry, and logPull writes that row through PullLog. The
 * terminal's name in the row is, in this order, the identity the pull read, the identity the
 * journal remembers for the route, or the route itself.
 */
#include "status/pullrecording.h"

#include "journal/punchjournal.h"
#include "journal/terminalidentity.h"
#include "pull/terminalreader.h"

#include <QSysInfo>

#ifndef KELVARA_VERSION
// Without a version defined at build time, every row records "unknown" as its version.
#define KELVARA_VERSION "unknown"
#endif

namespace kelvara::status {

bool pullSucceeded(const pull::TransferCounts &c)
{
    // Every condition must hold: a shortfall, a failed posting or an absence error makes even a
    // completed pull unsuccessful.
    return c.connected && c.terminalLocked && c.completed && c.stop == pull::PullStop::None &&
           c.shortfall() == 0 && c.failed == 0 && c.absenceError.isEmpty();
}

QString outcomeText(const pull::TransferCounts &c)
{
    // The first that applies, in the order the headless pull decides its exit code.
    if (c.stop != pull::PullStop::None && c.stop != pull::PullStop::DatabaseLost)
        return c.stopText;
    if (!c.connected)
        return c.refused ? QStringLiteral("Mesin menolak password atau nomor mesin")
                         : QStringLiteral("Mesin tidak dapat dihubungi");
    if (!c.terminalLocked)
        return QStringLiteral("Mesin tidak dapat dikunci");
    if (c.stop == pull::PullStop::DatabaseLost)
        return QStringLiteral("%1 %2 data belum diposting").arg(c.stopText).arg(c.unposted);
    if (!c.completed)
        return QStringLiteral("Pembacaan terputus (%1 data terbaca)").arg(c.read);
    if (c.shortfall() > 0)
        return QStringLiteral("Hanya %1 dari %2 data terbaca").arg(c.read).arg(c.terminalCount);
    if (c.failed > 0)
        return QStringLiteral("%1 data gagal diposting").arg(c.failed);
    if (!c.absenceError.isEmpty())
        return c.absenceError;
    return QStringLiteral("Selesai: %1").arg(pull::LogTransfer::countsText(c));
}

QString rangeText(pull::PullRange range, const QDate &repostSince)
{
    // A valid repostSince overrides the range and gives "since" followed by the ISO date.
    if (repostSince.isValid())
        return QStringLiteral("since ") + repostSince.toString(Qt::ISODate);
    switch (range) {
    case pull::PullRange::All:
        return QStringLiteral("all");
    case pull::PullRange::Month:
        return QStringLiteral("month");
    case pull::PullRange::Today:
        return QStringLiteral("today");
    }
    // A range value outside the three named cases is written as its number.
    return QString::number(int(range));
}

posting::PullLogEntry pullLogEntry(const FinishedPull &pull, const journal::PunchJournal *journal)
{
    const pull::TransferCounts &c = pull.counts;
    const terminal::TerminalRoute &p = pull.route;
    posting::PullLogEntry e;
    // Built with an empty serial, so this text depends only on how the terminal was reached:
    // device id (or terminal number), address and port.
    const QString route = journal::terminalIdentity(
        QString(), p.deviceId.isEmpty() ? QString::number(pull.terminalNumber) : p.deviceId, p.address,
        p.port);
    e.terminal = c.terminalIdentity;
    if (e.terminal.isEmpty() && journal)
        e.terminal = journal->meta(pull::TerminalReader::rememberedIdentityName(route));
    if (e.terminal.isEmpty())
        e.terminal = route;
    // A name other than the route came from the terminal or from the journal, so it is also stored
    // as the serial number.
    if (e.terminal != route)
        e.serialNumber = e.terminal;
    // With a device id, the row shows the relay's id; otherwise it shows address:port.
    e.address = p.deviceId.isEmpty() ? QStringLiteral("%1:%2").arg(p.address).arg(p.port)
                                     : QStringLiteral("relay %1").arg(p.deviceId);
    e.terminalNumber = pull.terminalNumber;
    e.program = pull.program;
    e.host = QSysInfo::machineHostName();
    e.started = pull.started.toUTC();
    e.ended = QDateTime::currentDateTimeUtc();
    e.range = rangeText(pull.range, pull.parameters.repostSince);
    e.read = c.read;
    e.success = c.success;
    e.duplicate = c.duplicate;
    e.other = c.other;
    e.unposted = c.unposted;
    e.exitCode = pull.exitCode;
    // A headless pull's exit code decides success. A window's pull has none and is judged by
    // pullSucceeded.
    e.succeeded = pull.exitCode ? *pull.exitCode == 0 : pullSucceeded(c);
    // One line: the window's texts break lines with CR LF.
    e.result = (pull.result.isEmpty() ? outcomeText(c) : pull.result).simplified();
    e.clockDriftSeconds = c.clockDriftSeconds;
    e.version = QStringLiteral(KELVARA_VERSION);
    return e;
}

QString logPull(const QString &connectionName, const FinishedPull &pull, const journal::PunchJournal *journal,
                int retentionDays, const std::function<bool()> &reconnect)
{
    // Refused settings are refused before anything is sent: the refused text must not reach the database
    // even as a log row. The terminal's line turns stale instead.
    if (pull.counts.stop == pull::PullStop::WorkUnitsRefused ||
        pull.counts.stop == pull::PullStop::InputRefused)
        return {};
    const posting::PullLogEntry entry = pullLogEntry(pull, journal);
    const posting::PullLog log(connectionName);
    std::optional<posting::SqlFailure> failed = log.write(entry, retentionDays);
    // Only a lost connection is retried, and only once, and only when reconnect is given and
    // returns true. Any other failure is returned at once.
    if (failed && failed->lostConnection && reconnect && reconnect())
        failed = log.write(entry, retentionDays);
    // Empty text means the row was written; otherwise the caller shows this text.
    return failed ? posting::pullLogNotWrittenText(*failed) : QString();
}

} // namespace kelvara::status
