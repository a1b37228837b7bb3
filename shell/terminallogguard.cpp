/*
 * Checks a terminal's log before it is emptied. It disables the terminal, reads the whole log
 * through a PunchPoster (which journals each chunk as it reads it), and asks the journal how many
 * of the records read are not yet posted. unpostedWarning turns that check into the operator's
 * question. It returns empty text only for a complete read with nothing unposted.
 */
#include "terminallogguard.h"

#include "errorcodes.h"
#include "punchjournal.h"
#include "punchposter.h"
#include "termctl.h"

namespace kelvara::shell {

TerminalLogCheck checkTerminalLog(terminal::TermCtl &control, posting::AttendancePosting &posting,
                                  journal::PunchJournal *journal, qint32 terminal, const QString &deviceId,
                                  const QString &address, qint32 port)
{
    TerminalLogCheck check;
    // EnableDevice with 0 is the first command sent to the terminal. If it fails, the check
    // returns at once with no records and with reachable never set.
    if (!control.EnableDevice(terminal, 0)) {
        check.error = QStringLiteral("No Device");
        return check;
    }
    check.reachable = true;

    PunchPoster poster(control, posting, journal);
    poster.identifyTerminal(terminal, deviceId, address, port);
    QList<posting::PunchRecord> all;
    if (control.ReadAllGLogData(terminal)) {
        // The whole log, not only the first records a pull takes: emptying loses all of it.
        while (poster.readChunk(terminal, PunchPoster::kChunkSize)) {
            all += poster.chunk();
            if (poster.fetchError() != terminal::Success)
                break;
        }
        // The last readChunk returns false on an empty fetch, so fetchError is that fetch's code.
        // LogEnd or Success counts as a whole log read.
        check.complete = poster.fetchError() == terminal::LogEnd || poster.fetchError() == terminal::Success;
        if (!check.complete)
            check.error = terminal::TermCtl::ErrorText(poster.fetchError());
    } else {
        qint32 code = 0;
        control.GetLastError(code);
        check.error = terminal::TermCtl::ErrorText(code);
    }

    check.records = qint32(all.size());
    if (journal) {
        const journal::CountOutcome unposted = journal->unpostedCount(poster.terminalIdentity(), all);
        // If the journal cannot count, every record read is counted as unposted, so the warning
        // shows the most that could be lost.
        check.unposted = unposted.error.isEmpty() ? unposted.count : all.size();
    } else {
        check.unposted = all.size();
    }
    return check;
}

QString unpostedWarning(const TerminalLogCheck &check)
{
    // An incomplete read always asks, even with no unposted records, because the unread part of
    // the log was not checked.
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

} // namespace kelvara::shell
