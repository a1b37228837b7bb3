#include "pull/logtransfer.h"

#include "posting/attendancelock.h"
#include "posting/attendanceposting.h"
#include "pull/connectionfailure.h"
#include "posting/dailyattendance.h"
#include "terminal/errorcodes.h"
#include "terminal/terminalcommand.h"
#include "posting/postingresult.h"
#include "pull/progresslog.h"
#include "posting/postingrecords.h"
#include "journal/punchjournal.h"
#include "pull/stoprequest.h"
#include "terminal/termctl.h"
#include "pull/terminalreader.h"
#include "posting/workunitlist.h"

#include <limits>

namespace kelvara::pull {

namespace {
QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0'));
}

qint32 percentOf(qint32 read, qint32 total)
{
    return total > 0 ? qint32(qint64(read) * 100 / total) : 0;
}

// One command, before the read is prepared; a terminal that does not tell its time leaves it unknown.
std::optional<qint32> clockDrift(terminal::TermCtl &control, qint32 terminal)
{
    qint32 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, dayOfWeek = 0;
    if (!control.GetDeviceTime(terminal, year, month, day, hour, minute, second, dayOfWeek))
        return std::nullopt;
    const QDateTime shown(QDate(year, month, day), QTime(hour, minute, second));
    if (!shown.isValid())
        return std::nullopt;
    // The real clock, not the scheduler's: the drift is between two real clocks.
    const qint64 drift = QDateTime::currentDateTime().secsTo(shown);
    // Beyond what an int column holds the clock is not set at all; the number would mean nothing.
    if (drift > std::numeric_limits<qint32>::max() || drift < std::numeric_limits<qint32>::min())
        return std::nullopt;
    return qint32(drift);
}
} // namespace

LogTransfer::LogTransfer(terminal::TerminalAccess &access, posting::AttendancePosting &posting,
                         posting::DailyAttendance &daily, TransferHost &host)
    : m_access(access), m_control(access.control()), m_posting(posting), m_daily(daily), m_host(host),
      m_inputCheck(posting.connectionName())
{
}

QString LogTransfer::logLine(const QString &enrolment, int year, int month, int day, int hour, int minute,
                             const QString &result)
{
    return QStringLiteral("ID:  ") + enrolment + QStringLiteral(" ->  [ ") + QString::number(year) + u'-' +
           twoDigits(month) + u'-' + twoDigits(day) + QStringLiteral(" ]  ->  ") + twoDigits(hour) + u':' +
           twoDigits(minute) + QStringLiteral("  ->  ") + result;
}

QString LogTransfer::countsText(qint32 n, qint32 total, qint32 success, qint32 duplicate, qint32 other)
{
    return QStringLiteral("%1/%2 (S:%3 D:%4 G:%5) - %6%")
        .arg(n)
        .arg(total)
        .arg(success)
        .arg(duplicate)
        .arg(other)
        .arg(percentOf(n, total));
}

QString LogTransfer::countsText(const TransferCounts &c)
{
    return countsText(c.read, c.total, c.success, c.duplicate, c.other);
}

PunchRange LogTransfer::rangeOf(PullRange mode, const QDate &today)
{
    switch (mode) {
    case PullRange::All:
        return {};
    case PullRange::Month:
        return {QDate(today.year(), today.month(), 1),
                QDate(today.year(), today.month(), today.daysInMonth())};
    case PullRange::Today:
        return {today, today};
    }
    // Any other range reads and counts, but posts nothing: a range that ends before it begins.
    return {today.addDays(1), today};
}

void LogTransfer::markAbsences(TransferCounts &counts, const TransferParameters &p)
{
    // One program at a time: two that both find the day unmarked would both write every absence row.
    posting::AttendanceTableLock lock(m_posting.connectionName());
    const posting::LockOutcome locked = lock.acquire(
        m_lockTimeout, [this] { m_host.processEvents(); }, &m_host);
    if (locked == posting::LockOutcome::Held) {
        posting::PostingRecords records(m_posting.connectionName());
        records.prepare(m_retentionDays);
        m_daily.setRecords(&records);
        const posting::PreparationResult prepared =
            m_daily.PrepareDailyAttendance(QStringLiteral("0"), p.workUnits, p.location);
        m_daily.setRecords(nullptr);
        if (!prepared.error.isEmpty())
            counts.absenceError = QStringLiteral("Prepare Data :") + prepared.error;
        lock.release();
    } else if (lock.failure().lostConnection) {
        stopPull(counts, PullStop::DatabaseLost, QStringLiteral("Koneksi MySQL Terputus, coba lagi."));
    } else {
        stopPull(counts, PullStop::DatabaseBusy,
                 lock.failure().description.isEmpty() ? posting::lockRefusedText(lock.name(), m_lockTimeout)
                                                      : lock.failure().description);
    }
}

QString LogTransfer::summaryText(const TransferCounts &counts, const PostingTally &tally,
                                 const QString &readFailure)
{
    QString summary;
    if (counts.completed && counts.stop == PullStop::None) {
        summary = QStringLiteral("Proses Transfer SELESAI (") + QString::number(counts.read) +
                  QStringLiteral(" data diproses)\r\n") + countsText(counts);
    } else {
        // The read's own failure first; a stopped posting then says why and what is left.
        const QString why = counts.completed ? tally.stopText : readFailure;
        summary = QStringLiteral("Proses Transfer TERHENTI (") + QString::number(counts.read) +
                  QStringLiteral(" data diproses): ") + why + QStringLiteral("\r\n") + countsText(counts);
        if (counts.stop != PullStop::None)
            summary += QStringLiteral("\r\n") +
                       (counts.completed ? unpostedText(counts.unposted) : postingStoppedText(tally));
    }
    if (counts.shortfall() > 0)
        summary += QStringLiteral("\r\nPERINGATAN: hanya %1 dari %2 data di mesin terbaca; %3 data belum "
                                  "ditarik.")
                       .arg(counts.read)
                       .arg(counts.terminalCount)
                       .arg(counts.shortfall());
    if (!counts.absenceError.isEmpty())
        summary += QStringLiteral("\r\n") + counts.absenceError;
    if (tally.rejected > 0)
        summary += QStringLiteral("\r\n%1 data mesin ditolak: tanggal atau jam yang tidak mungkin; tidak "
                                  "diposting dan tidak dicoba lagi.")
                       .arg(tally.rejected);
    if (!tally.journalError.isEmpty())
        summary += QStringLiteral("\r\nJurnal lokal: ") + tally.journalError;
    if (!tally.recordsNotice.isEmpty())
        summary += QStringLiteral("\r\n") + tally.recordsNotice;
    return summary;
}

void LogTransfer::stopPull(TransferCounts &counts, PullStop stop, const QString &text)
{
    counts.stop = stop;
    counts.stopText = text;
    m_host.setMessage(text);
}

TransferCounts LogTransfer::TransferGLogData(PullRange mode, const TransferParameters &p, const QDate &today)
{
    TransferCounts counts;

    // A list the posting would refuse for every punch is refused before anything is read or sent.
    const posting::WorkUnitList units = posting::WorkUnitList::parse(p.workUnits);
    if (!units.isValid()) {
        stopPull(counts, PullStop::WorkUnitsRefused,
                 QStringLiteral("Daftar ID Satuan Kerja ditolak: %1. Tidak ada data yang ditarik.")
                     .arg(units.error()));
        m_host.setLastError(QString());
        m_host.enablePullTimer();
        return counts;
    }
    // So is a location or a work-unit code longer than the site's columns, and a list too long for one
    // statement.
    const QString tooLong = m_inputCheck.refusal(p.location, p.workUnits);
    if (!tooLong.isEmpty()) {
        stopPull(counts, PullStop::InputRefused, tooLong + QStringLiteral(" Tidak ada data yang ditarik."));
        m_host.setLastError(QString());
        m_host.enablePullTimer();
        return counts;
    }

    m_control.Disconnect();
    m_host.processEvents();
    m_host.wait(500);

    const TerminalConnection connection =
        openTerminalConnection(m_access, m_access.machineNumber(), p.deviceId, p.address, p.port, p.password);
    counts.connected = connection.connected;
    // The number every command of this pull addresses: the relay's answer, or the one the terminal was
    // connected with (the terminal list, or a device id a tool window has given it since).
    const qint32 terminal = m_access.machineNumber();
    m_host.setConnected(counts.connected);
    m_host.setFingerStatus(counts.connected ? QStringLiteral("Koneksi FingerPrint : Sukses")
                                            : QStringLiteral("Koneksi FingerPrint : Gagal"));
    if (!counts.connected) {
        // "Gagal" alone leaves the operator guessing between a wrong password and a dead cable.
        counts.refused = connection.failure.refused;
        m_host.setMessage(connection.failure.reason);
    }

    const auto processEvents = [this] { m_host.processEvents(); };
    if (counts.connected) {
        m_host.setBusy(true);
        if (!m_control.EnableDevice(terminal, 0)) {
            m_host.setMessage(terminal::CommandRunner::lastErrorText(m_control));
            m_host.setBusy(false);
            return counts; // the terminal could not be locked: the pull ends here, timer left off
        }
        counts.terminalLocked = true;

        // Only a pull that holds its terminal marks the day.
        markAbsences(counts, p);

        TerminalReader reader(m_control, m_journal);
        reader.setPause([this](int milliseconds) { m_host.wait(milliseconds); });
        qint32 count = 0;
        if (counts.stop == PullStop::None) {
            m_host.processEvents();
            m_host.wait(200);
            // The count also bounds the read: a terminal whose read never ends is stopped past it.
            reader.setExpectedCount(m_control.GetDeviceStatus(terminal, 6, count) ? count : -1);
            counts.total = count < 1 ? kUnknownTotal : count;
            m_host.processEvents();
            m_host.wait(100);
            reader.identifyTerminal(terminal, p.deviceId, p.address, p.port);
            counts.terminalIdentity = reader.identity();
            counts.clockDriftSeconds = clockDrift(m_control, terminal);
            if (p.repostSince.isValid()) {
                const journal::CountOutcome marked =
                    m_journal ? m_journal->markUnpostedSince(reader.identity(), p.repostSince)
                              : journal::CountOutcome{0, QStringLiteral("The punch journal is not kept.")};
                if (!marked.error.isEmpty()) {
                    stopPull(counts, PullStop::JournalRefused,
                             QStringLiteral("Posting ulang dibatalkan, jurnal lokal: %1").arg(marked.error));
                } else {
                    // The database's records of those punches go too, or they would still count as posted.
                    posting::PostingRecords records(m_posting.connectionName());
                    records.prepare(m_retentionDays);
                    if (records.available()) {
                        if (auto failed = records.forgetSince(reader.identity(), p.repostSince))
                            stopPull(counts, PullStop::JournalRefused,
                                     QStringLiteral("Posting ulang dibatalkan, catatan posting: %1")
                                         .arg(failed->description));
                    }
                }
            }
        }

        qint32 prepareError = 0;
        if (counts.stop != PullStop::None) {
            // Nothing read: the reason stays in the message.
        } else if (!reader.prepare(terminal, prepareError)) {
            m_host.setMessage(terminal::TermCtl::ErrorText(prepareError));
        } else {
            m_host.setMessage(QStringLiteral("Getting..."));
            m_host.setProgress(0, counts.total);
            m_host.setBusy(true);
            m_host.processEvents();
            ProgressLog *log = m_host.visibleLog();
            const auto progress = [&](const QString &enrolment, qint32 done, qint32 total,
                                      const QString &counters) {
                if (log)
                    log->FlushLogBatch();
                m_host.setMessage(QStringLiteral("Proses ID [") + enrolment + QStringLiteral("] \r\n") +
                                  counters);
                m_host.setProgress(done, total);
                m_host.processEvents();
                // The window may have been closed or opened while events ran.
                log = m_host.visibleLog();
                if (log)
                    log->SuspendLogDraw();
            };

            // First every record into the journal, with the read as progress ...
            const TerminalRead read = reader.fetchAll(terminal, [&](const TerminalRead &sofar) {
                counts.read = qint32(sofar.records.size());
                // A terminal that did not tell its count, or took punches while it was read.
                counts.total = std::max(counts.total, counts.read);
                if (counts.read % 5 == 0)
                    progress(sofar.records.back().enrolment, counts.read, counts.total, countsText(counts));
            });
            counts.read = qint32(read.records.size());
            counts.completed = read.completed();
            counts.terminalCount = count;
            // Asked to stop while reading: what was read is journaled; posting waits for the next pull.
            const bool stopAsked = StopRequest::requested();

            // ... then the journal's unposted punches of the range, in the order they were made.
            PunchPoster poster(m_posting, m_journal, m_host);
            poster.setLockTimeout(m_lockTimeout);
            poster.setRecordByRecord(m_recordByRecord);
            poster.setRetentionDays(m_retentionDays);
            const PunchRange range =
                p.repostSince.isValid() ? PunchRange{p.repostSince, {}} : rangeOf(mode, today);
            QList<PendingPunch> plan = poster.plan(reader.identity(), read, range);
            const qint32 planned = qint32(plan.size());
            if (stopAsked)
                plan.clear();
            if (log)
                log->SuspendLogDraw();
            const PostingTally tally = poster.post(
                reader.identity(), plan, p.workUnits, p.location,
                [&](const PendingPunch &punch, const QString &result, const PostingTally &t) {
                    const posting::PunchRecord &r = punch.record;
                    if (log)
                        log->AddLogItem(
                            logLine(r.enrolment, r.year, r.month, r.day, r.hour, r.minute, result));
                    if (t.handled % 5 == 0)
                        progress(r.enrolment, t.handled, t.toHandle,
                                 countsText(t.handled, t.toHandle, t.success, t.duplicate, t.other));
                },
                processEvents);
            counts.success = tally.success;
            counts.duplicate = tally.duplicate;
            counts.other = tally.other;
            counts.failed = tally.failed;
            counts.unposted = tally.unposted();
            counts.rejected = tally.rejected;
            if (tally.stop == PostingStop::DatabaseLost)
                counts.stop = PullStop::DatabaseLost;
            else if (tally.stop == PostingStop::DatabaseBusy)
                counts.stop = PullStop::DatabaseBusy;
            else if (tally.stop == PostingStop::Interrupted)
                counts.stop = PullStop::Interrupted;
            counts.stopText = tally.stopText;
            if (stopAsked) {
                counts.stop = PullStop::Interrupted;
                counts.stopText = interruptedStopText();
                counts.unposted = planned;
            }

            if (log)
                log->FlushLogBatch();
            QString summary = summaryText(counts, tally, read.failureText());
            if (!reader.identityWarning().isEmpty())
                summary += QStringLiteral("\r\n") + reader.identityWarning();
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
    m_host.enablePullTimer();
    return counts;
}

} // namespace kelvara::pull
