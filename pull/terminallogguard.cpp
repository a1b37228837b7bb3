#include "pull/terminallogguard.h"

#include "terminal/errorcodes.h"
#include "journal/punchjournal.h"
#include "terminal/termctl.h"
#include "pull/terminalreader.h"

namespace kelvara::pull {

TerminalLogCheck checkTerminalLog(terminal::TermCtl &control, journal::PunchJournal *journal, qint32 terminal,
                                  const terminal::TerminalRoute &route)
{
    TerminalLogCheck check;
    if (!control.EnableDevice(terminal, 0)) {
        check.error = QStringLiteral("No Device");
        return check;
    }
    check.reachable = true;

    TerminalReader reader(control, journal);
    reader.identifyTerminal(terminal, route.deviceId, route.address, route.port);
    // Its count bounds the read, as a pull's does: the terminal stays locked for as long as it runs.
    qint32 held = 0;
    reader.setExpectedCount(control.GetDeviceStatus(terminal, 6, held) ? held : -1);
    qint32 code = 0;
    TerminalRead read;
    if (reader.prepare(terminal, code)) {
        // The whole log, not only what a pull's range keeps: emptying loses all of it.
        read = reader.fetchAll(terminal);
        check.complete = read.completed();
        check.error = read.failureText();
    } else {
        check.error = terminal::TermCtl::ErrorText(code);
    }

    check.records = qint32(read.records.size());
    if (journal) {
        const journal::CountOutcome unposted = journal->unpostedCount(reader.identity(), read.records);
        check.unposted = unposted.error.isEmpty() ? unposted.count : read.records.size();
    } else {
        check.unposted = read.records.size();
    }
    return check;
}

QString unpostedWarning(const TerminalLogCheck &check)
{
    if (!check.complete) {
        return QStringLiteral(
                   "Data absensi di mesin tidak dapat dibaca seluruhnya untuk diperiksa (%1); %2 data "
                   "terbaca, %3 di antaranya belum masuk ke database.\n\nTetap KOSONGKAN data di "
                   "mesin fingerprint?")
            .arg(check.error)
            .arg(check.records)
            .arg(check.unposted);
    }
    if (check.unposted <= 0)
        return {};
    return QStringLiteral(
               "%1 data absensi di mesin BELUM masuk ke database dan akan hilang dari mesin (tetap "
               "tersimpan di jurnal lokal).\n\nTetap KOSONGKAN data di mesin fingerprint?")
        .arg(check.unposted);
}

EmptyingCheck checkBeforeEmptying(terminal::TermCtl &control, journal::PunchJournal *journal, qint32 terminal,
                                  const terminal::TerminalRoute &route,
                                  const std::function<bool(const QString &warning)> &confirmLoss)
{
    const TerminalLogCheck check = checkTerminalLog(control, journal, terminal, route);
    // Nothing was read, so nothing is known of what emptying would lose; the terminal may well be free
    // again a moment later, and emptying it then would take every punch with it unseen.
    if (!check.reachable)
        return EmptyingCheck::NoDevice;
    const QString warning = unpostedWarning(check);
    if (warning.isEmpty() || confirmLoss(warning))
        return EmptyingCheck::Proceed;
    return EmptyingCheck::Kept;
}

} // namespace kelvara::pull
