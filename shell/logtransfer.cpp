/*
 * Runs one pull from a terminal. The day's attendance rows are prepared first. The pull then
 * connects directly, or through the relay when the device id has exactly 15 characters, disables
 * the terminal while reading, and reads its punch log in chunks. Records inside the chosen range
 * are posted, and the terminal is re-enabled at the end. PunchPoster does the chunked reads, the
 * postings and the journal writes. The TransferHost receives messages, progress and per-record log
 * lines, and decides whether a log is visible. TransferCounts gathers what was read, posted,
 * duplicated, failed and whether the read finished; callers turn these into exit codes and
 * summaries.
 */
#include "logtransfer.h"

#include "attendanceposting.h"
#include "connectionfailure.h"
#include "dailyattendance.h"
#include "errorcodes.h"
#include "postingresult.h"
#include "progresslog.h"
#include "punchposter.h"
#include "termctl.h"

namespace kelvara::shell {

namespace {
// Zero-padded to two digits: 7 gives "07", 12 stays "12".
QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0'));
}

qint32 percentOf(qint32 read, qint32 total)
{
    // Widened to 64 bits so read × 100 cannot overflow, and truncated by integer division: 2 of 3
    // gives 66. A total of 0 gives 0 instead of dividing by zero.
    return total > 0 ? qint32(qint64(read) * 100 / total) : 0;
}
} // namespace

LogTransfer::LogTransfer(terminal::TermCtl &control, posting::AttendancePosting &posting,
                         posting::DailyAttendance &daily, TransferHost &host)
    : m_control(control), m_posting(posting), m_daily(daily), m_host(host)
{
}

QString LogTransfer::logLine(const QString &enrolment, int year, int month, int day, int hour, int minute,
                             const QString &result)
{
    // The year is unpadded, while month, day, hour and minute are two digits each; the posting
    // result ends the line.
    return QStringLiteral("ID:  ") + enrolment + QStringLiteral(" ->  [ ") + QString::number(year) + u'-' +
           twoDigits(month) + u'-' + twoDigits(day) + QStringLiteral(" ]  ->  ") + twoDigits(hour) + u':' +
           twoDigits(minute) + QStringLiteral("  ->  ") + result;
}

QString LogTransfer::countsText(const TransferCounts &c)
{
    // Example: 40 read of 120, with 30 success, 8 duplicate and 2 other, gives "40/120 (S:30 D:8
    // G:2) - 33%". Failed postings are not shown separately.
    return QStringLiteral("%1/%2 (S:%3 D:%4 G:%5) - %6%")
        .arg(c.read)
        .arg(c.total)
        .arg(c.success)
        .arg(c.duplicate)
        .arg(c.other)
        .arg(percentOf(c.read, c.total));
}

bool LogTransfer::keeps(PullRange mode, const QDate &today, int year, int month, int day) const
{
    // Month and Today compare against the day passed in, not a clock, so the caller decides what
    // today is.
    switch (mode) {
    case PullRange::All:
        return true;
    case PullRange::Month:
        return year == today.year() && month == today.month();
    case PullRange::Today:
        return year == today.year() && month == today.month() && day == today.day();
    }
    return false; // any other range reads and counts, but posts nothing
}

TransferCounts LogTransfer::TransferGLogData(PullRange mode, const TransferParameters &p, const QDate &today)
{
    TransferCounts counts;
    const qint32 terminal = p.terminal;

    // Prepared before connecting; its result is not checked here.
    m_daily.PrepareDailyAttendance(QStringLiteral("0"), p.workUnits, p.location);

    // Any earlier connection is dropped, and events run for half a second before the new connect.
    m_control.Disconnect();
    m_host.processEvents();
    m_host.wait(500);

    qint32 connectionMode = 0;
    // Exactly 15 characters choose the relay. Its returned number becomes the host's machine
    // number, and 0 means no connection.
    if (p.deviceId.size() == 15) {
        const qint32 number = m_control.ConnectP2p(p.deviceId, p.address, p.port, p.password, connectionMode);
        m_host.setMachineNumber(number);
        counts.connected = number != 0;
    } else {
        counts.connected = m_control.ConnectByIP(terminal, p.address, p.port, p.password);
    }
    m_host.setConnected(counts.connected);
    m_host.setFingerStatus(counts.connected ? QStringLiteral("Koneksi FingerPrint : Sukses")
                                            : QStringLiteral("Koneksi FingerPrint : Gagal"));
    if (!counts.connected) {
        // "Gagal" alone leaves the operator guessing between a wrong password and a dead cable.
        qint32 code = 0;
        // Read on both paths but used only on the direct one; the relay path is explained from its
        // connection mode.
        m_control.GetLastError(code);
        const ConnectionFailure failure = p.deviceId.size() == 15
                                              ? relayConnectionFailure(connectionMode)
                                              : directConnectionFailure(code, p.address, p.port);
        counts.refused = failure.refused;
        m_host.setMessage(failure.reason);
    }

    if (counts.connected) {
        m_host.setBusy(true);
        if (!m_control.EnableDevice(terminal, 0)) {
            qint32 code = 0;
            m_control.GetLastError(code);
            m_host.setMessage(terminal::TermCtl::ErrorText(code));
            m_host.setBusy(false);
            return counts; // the terminal could not be locked: the pull ends here, timer left off
        }
        m_host.processEvents();
        m_host.wait(200);
        qint32 count = 0;
        m_control.GetDeviceStatus(terminal, 6, count);
        // A count below 1 makes the record limit the progress total. terminalCount keeps the raw
        // count for the shortfall.
        counts.total = count < 1 ? kRecordLimit : count;
        m_host.processEvents();
        m_host.wait(100);

        // Asked before the read is prepared: a terminal may drop a prepared read for any other command.
        PunchPoster poster(m_control, m_posting, m_journal);
        poster.identifyTerminal(terminal, p.deviceId, p.address, p.port);
        // A failed read preparation only shows its error; the terminal is still re-enabled below.
        if (!m_control.ReadAllGLogData(terminal)) {
            qint32 code = 0;
            m_control.GetLastError(code);
            m_host.setMessage(terminal::TermCtl::ErrorText(code));
        } else {
            m_host.setMessage(QStringLiteral("Getting..."));
            m_host.setProgress(0, counts.total);
            m_host.setBusy(true);
            m_host.processEvents();
            // Null when no log is visible; per-record lines are built only when one exists.
            ProgressLog *log = m_host.visibleLog();
            if (log)
                log->SuspendLogDraw();

            // Starts as LogEnd so a loop that stops on reaching the record limit counts as
            // completed.
            qint32 fetchError = terminal::LogEnd;
            while (counts.read < kRecordLimit) {
                // Each chunk asks for at most what remains below the record limit.
                const bool fetched = poster.readChunk(terminal, kRecordLimit - counts.read);
                const QList<posting::PunchRecord> &chunk = poster.chunk();
                for (qsizetype i = 0; i < chunk.size(); ++i) {
                    const posting::PunchRecord &r = chunk.at(i);
                    // Every record read is counted, kept or not, so progress and the shortfall
                    // cover the whole log.
                    ++counts.read;
                    if (keeps(mode, today, r.year, r.month, r.day)) {
                        const QString result = poster.post(i, p.workUnits, p.location);
                        const posting::PostingOutcome outcome = posting::classifyPostingResult(result);
                        // A failed posting also lands in one of the three counters below, so
                        // failed overlaps them.
                        if (outcome == posting::PostingOutcome::Failed)
                            ++counts.failed;
                        switch (posting::pullCounterFor(outcome)) {
                        case posting::PullCounter::Success:
                            ++counts.success;
                            break;
                        case posting::PullCounter::Duplicate:
                            ++counts.duplicate;
                            break;
                        case posting::PullCounter::Other:
                            ++counts.other;
                            break;
                        }
                        if (log)
                            log->AddLogItem(
                                logLine(r.enrolment, r.year, r.month, r.day, r.hour, r.minute, result));
                    }
                    // Every fifth record read, the journal gets the results so far, the log is
                    // flushed and the message and progress are updated. Events then run.
                    if (counts.read % 5 == 0) {
                        poster.journalResults();
                        if (log)
                            log->FlushLogBatch();
                        m_host.setMessage(QStringLiteral("Proses ID [") + r.enrolment +
                                          QStringLiteral("] \r\n") + countsText(counts));
                        m_host.setProgress(counts.read, counts.total);
                        m_host.processEvents();
                        // The window may have been closed or opened while events ran.
                        log = m_host.visibleLog();
                        if (log)
                            log->SuspendLogDraw();
                    }
                }
                poster.journalResults();
                // The loop ends on a failed fetch or any fetch error but Success. A LogEnd error
                // still counts as completed below.
                if (!fetched || poster.fetchError() != terminal::Success) {
                    fetchError = poster.fetchError();
                    break;
                }
            }
            // A fetch that fails for any reason but the end of the log is a broken read, not a finished
            // one: saying "SELESAI" then would hide that records were left on the terminal.
            counts.completed = fetchError == terminal::LogEnd || fetchError == terminal::Success;
            counts.terminalCount = count;
            if (log)
                log->FlushLogBatch();
            QString summary;
            if (counts.completed) {
                summary = QStringLiteral("Proses Transfer SELESAI (") + QString::number(counts.read) +
                          QStringLiteral(" data diproses)\r\n") + countsText(counts);
            } else {
                summary = QStringLiteral("Proses Transfer TERHENTI (") + QString::number(counts.read) +
                          QStringLiteral(" data diproses): ") + terminal::TermCtl::ErrorText(fetchError) +
                          QStringLiteral("\r\n") + countsText(counts);
            }
            // The shortfall is measured against the terminal's own count, not against the progress
            // total.
            if (counts.shortfall() > 0)
                summary +=
                    QStringLiteral("\r\nPERINGATAN: hanya %1 dari %2 data di mesin terbaca; %3 data belum "
                                   "ditarik.")
                        .arg(counts.read)
                        .arg(counts.terminalCount)
                        .arg(counts.shortfall());
            // A journal failure does not stop the pull; it is only appended to the summary.
            if (!poster.journalError().isEmpty())
                summary += QStringLiteral("\r\nJurnal lokal: ") + poster.journalError();
            m_host.setMessage(summary);
        }
        m_control.EnableDevice(terminal, 1);
    }

    // Ending. Every posting leaves its own failure text (or only its suffix) as the last error; the pull
    // itself raises none, so it ends with an empty one instead of the stale text of its last record.
    m_host.setBusy(false);
    m_host.setProgress(0, 0);
    m_host.setLastError(QString());
    if (counts.connected)
        m_control.EnableDevice(terminal, 1);
    // Reached by every path but the failed device lock, including a failed connection.
    m_host.enablePullTimer();
    return counts;
}

} // namespace kelvara::shell
