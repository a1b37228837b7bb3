#include "pull/logtransfer.h"

#include "posting/attendancedatabase.h"
#include "posting/attendancelock.h"
#include "posting/attendanceposting.h"
#include "pull/connectionfailure.h"
#include "pull/journalwriter.h"
#include "posting/dailyattendance.h"
#include "terminal/errorcodes.h"
#include "terminal/terminalcommand.h"
#include "posting/postingresult.h"
#include "pull/progresslog.h"
#include "posting/postingrecords.h"
#include "journal/punchjournal.h"
#include "pull/stoprequest.h"
#include "terminal/termctl.h"
#include "pull/terminallogguard.h"
#include "pull/terminalreader.h"
#include "seams/clock.h"
#include "posting/workunitlist.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QScopedValueRollback>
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

namespace {
void letEventsRun()
{
    QCoreApplication::processEvents();
}

// The terminal needs a moment between commands.
void pause(int milliseconds)
{
    seams::Clock::sleep(milliseconds);
}

const QString kConnectionName = QString::fromLatin1(posting::AttendanceDatabase::kConnectionName);
} // namespace

// What the posting asks of its host, answered by the pull: its messages go to the work under way, a lost
// connection is opened again here. The posting's inner steps and the absence marking's messages are told
// apart, so that a console can keep the steps for --verbose.
class LogTransfer::Hosts
{
public:
    class Host : public posting::PostingHost
    {
    public:
        Host(LogTransfer &transfer, bool steps) : m_transfer(transfer), m_steps(steps) {}
        void setMessage(const QString &text) override
        {
            if (PullProgress *progress = m_transfer.m_progress)
                m_steps ? progress->postingStep(text) : progress->message(text);
        }
        void setLastError(const QString &text) override { m_transfer.m_lastError = text; }
        void reconnectDatabase() override { m_transfer.reconnectDatabase(); }

    private:
        LogTransfer &m_transfer;
        bool m_steps;
    };

    explicit Hosts(LogTransfer &transfer) : pull(transfer, false), steps(transfer, true) {}
    Host pull;
    Host steps;
};

LogTransfer::LogTransfer(terminal::TerminalAccess &access, posting::AttendanceDatabase &database,
                         journal::PunchJournal *journal)
    : m_access(access), m_control(access.control()), m_database(database), m_journal(journal),
      m_hosts(std::make_unique<Hosts>(*this)),
      m_posting(std::make_unique<posting::AttendancePosting>(kConnectionName, m_hosts->steps)),
      m_daily(std::make_unique<posting::DailyAttendance>(kConnectionName, m_hosts->pull)),
      m_inputCheck(kConnectionName)
{
}

LogTransfer::~LogTransfer() = default;

QString LogTransfer::refusal() const
{
    switch (m_access.holder()) {
    case terminal::TerminalHolder::None:
        return {};
    case terminal::TerminalHolder::Pull:
        // Starting a second read from inside the running one would disconnect the terminal under it.
        return QStringLiteral("Penarikan data sedang berjalan; permintaan ini diabaikan.");
    case terminal::TerminalHolder::Emptying:
        // A read now would reconnect or release the terminal that the emptying keeps locked since its
        // check, and a punch could then be emptied away unseen.
        return QStringLiteral("Pengosongan log mesin sedang berjalan; permintaan ini diabaikan.");
    case terminal::TerminalHolder::ToolWindow:
        return m_access.refusalText();
    }
    return m_access.refusalText();
}

bool LogTransfer::isRunning() const
{
    return m_access.holder() == terminal::TerminalHolder::Pull ||
           m_access.holder() == terminal::TerminalHolder::Emptying;
}

void LogTransfer::reconnectDatabase()
{
    m_database.close();
    if (m_database.reopen()) {
        m_databaseError.clear();
        return;
    }
    m_databaseError = m_database.lastError();
    m_lastError = QStringLiteral("Koneksi DB Gagal");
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
    // "n/total (S:s D:d G:g) - p%", every fifth record of a pull: built in one go.
    QString text;
    text.reserve(48);
    text += QString::number(n) + u'/' + QString::number(total) + QLatin1String(" (S:") +
            QString::number(success) + QLatin1String(" D:") + QString::number(duplicate) +
            QLatin1String(" G:") + QString::number(other) + QLatin1String(") - ") +
            QString::number(percentOf(n, total)) + u'%';
    return text;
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

void LogTransfer::markAbsences(TransferCounts &counts, const TransferParameters &p, PullProgress &progress)
{
    // One program at a time: two that both find the day unmarked would both write every absence row.
    posting::AttendanceTableLock lock(kConnectionName);
    const posting::LockOutcome locked = lock.acquire(m_lockTimeout, letEventsRun, &m_hosts->pull);
    if (locked == posting::LockOutcome::Held) {
        posting::PostingRecords records(kConnectionName);
        records.prepare(m_retentionDays);
        m_daily->setRecords(&records);
        const posting::PreparationResult prepared =
            m_daily->PrepareDailyAttendance(QStringLiteral("0"), p.workUnits, p.location);
        m_daily->setRecords(nullptr);
        if (!prepared.error.isEmpty())
            counts.absenceError = QStringLiteral("Prepare Data :") + prepared.error;
        lock.release();
    } else if (lock.failure().lostConnection) {
        stopPull(counts, PullStop::DatabaseLost, QStringLiteral("Koneksi MySQL Terputus, coba lagi."), progress);
    } else {
        stopPull(counts, PullStop::DatabaseBusy,
                 lock.failure().description.isEmpty() ? posting::lockRefusedText(lock.name(), m_lockTimeout)
                                                      : lock.failure().description,
                 progress);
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

void LogTransfer::stopPull(TransferCounts &counts, PullStop stop, const QString &text, PullProgress &progress)
{
    counts.stop = stop;
    counts.stopText = text;
    progress.message(text);
}

LogTransfer::ReadAndPost LogTransfer::readAndPost(TerminalReader &reader, qint32 terminal,
                                                  const PunchRange &range, const TransferParameters &p,
                                                  TransferCounts &counts, PullProgress &progress,
                                                  const std::function<ProgressLog *()> &logNow)
{
    ReadAndPost done;
    ProgressLog *log = logNow();
    // A pull shows its counters as it goes; "Lihat Data" shows the lines alone.
    const bool showCounters = !m_viewing;
    const auto showProgress = [&](const QString &enrolment, qint32 handled, qint32 total,
                                  const QString &counters) {
        if (log)
            log->FlushLogBatch();
        if (showCounters) {
            progress.message(QStringLiteral("Proses ID [") + enrolment + QStringLiteral("] \r\n") + counters);
            progress.progress(handled, total);
        }
        letEventsRun();
        // The window may have been closed or opened while events ran.
        log = logNow();
        if (log)
            log->SuspendLogDraw();
    };

    PunchPoster poster(*m_posting, m_journal, m_hosts->pull);
    poster.setLockTimeout(m_lockTimeout);
    poster.setRecordByRecord(m_recordByRecord);
    poster.setRetentionDays(m_retentionDays);
    poster.prepare();
    // Where the database's records decide what is posted, the journal takes the read and the results
    // on a thread of its own while the posting goes on; where the journal decides, it takes each chunk
    // before the next is read.
    std::optional<JournalWriter> writer;
    if (m_journal && m_journal->isOpen()) {
        writer.emplace(*m_journal, reader.identity());
        if (poster.trustsDatabase() && writer->writeBehind())
            reader.setJournalWriter(&*writer);
    }
    const auto readerDone = qScopeGuard([&reader] { reader.setJournalWriter(nullptr); });

    // First every record into the journal, with the read as progress ...
    done.read = reader.fetchAll(terminal, [&](const TerminalRead &sofar) {
        counts.read = qint32(sofar.records.size());
        // A terminal that did not tell its count, or took punches while it was read.
        counts.total = std::max(counts.total, counts.read);
        if (counts.read % 5 == 0)
            showProgress(sofar.records.back().enrolment, counts.read, counts.total, countsText(counts));
    });
    counts.read = qint32(done.read.records.size());
    counts.completed = done.read.completed();
    // Asked to stop while reading: what was read is journaled; posting waits for the next pull.
    done.stopAsked = StopRequest::requested();

    // ... then the journal's unposted punches of the range, in the order they were made.
    QList<PendingPunch> plan = poster.plan(reader.identity(), done.read, range);
    done.planned = qint32(plan.size());
    if (done.stopAsked)
        plan.clear();
    if (log)
        log->SuspendLogDraw();
    done.tally = poster.post(
        reader.identity(), plan, p.workUnits, p.location,
        [&](const PendingPunch &punch, const QString &result, const PostingTally &t) {
            const posting::PunchRecord &r = punch.record;
            if (log)
                log->AddLogItem(logLine(r.enrolment, r.year, r.month, r.day, r.hour, r.minute, result));
            if (t.handled % 5 == 0)
                showProgress(r.enrolment, t.handled, t.toHandle,
                             countsText(t.handled, t.toHandle, t.success, t.duplicate, t.other));
        },
        letEventsRun, writer ? &*writer : nullptr);
    if (log)
        log->FlushLogBatch();
    return done;
}

TransferCounts LogTransfer::TransferGLogData(PullRange mode, const TransferParameters &p, const QDate &today,
                                             PullProgress &progress)
{
    TransferCounts counts;
    m_databaseError.clear();
    const QScopedValueRollback<PullProgress *> showingOn(m_progress, &progress);

    const terminal::TerminalAccess::Claim claim =
        m_access.claim(terminal::TerminalHolder::Pull, QStringLiteral("penarikan data"));
    if (!claim) {
        // Nothing is sent: the holder's own work goes on, and so does the scheduler.
        stopPull(counts, PullStop::TerminalBusy, refusal(), progress);
        counts.resumeScheduler = true;
        return counts;
    }

    // A list the posting would refuse for every punch is refused before anything is read or sent.
    const posting::WorkUnitList units = posting::WorkUnitList::parse(p.workUnits);
    if (!units.isValid()) {
        stopPull(counts, PullStop::WorkUnitsRefused,
                 QStringLiteral("Daftar ID Satuan Kerja ditolak: %1. Tidak ada data yang ditarik.")
                     .arg(units.error()),
                 progress);
        m_lastError.clear();
        counts.resumeScheduler = true;
        return counts;
    }
    // So is a location or a work-unit code longer than the site's columns, and a list too long for one
    // statement.
    const QString tooLong = m_inputCheck.refusal(p.location, p.workUnits);
    if (!tooLong.isEmpty()) {
        stopPull(counts, PullStop::InputRefused, tooLong + QStringLiteral(" Tidak ada data yang ditarik."),
                 progress);
        m_lastError.clear();
        counts.resumeScheduler = true;
        return counts;
    }

    m_control.Disconnect();
    letEventsRun();
    pause(500);

    const terminal::TerminalRoute route = m_access.route();
    const TerminalConnection connection =
        openTerminalConnection(m_access, m_access.machineNumber(), p.password);
    counts.connected = connection.connected;
    // The number every command of this pull addresses: the relay's answer, or the one the terminal was
    // connected with (the terminal list, or a device id a tool window has given it since).
    const qint32 terminal = m_access.machineNumber();
    progress.terminalStatus(counts.connected,
                            counts.connected ? QStringLiteral("Koneksi FingerPrint : Sukses")
                                             : QStringLiteral("Koneksi FingerPrint : Gagal"),
                            connection.failure.reason);
    if (!counts.connected) {
        // "Gagal" alone leaves the operator guessing between a wrong password and a dead cable.
        counts.refused = connection.failure.refused;
        progress.message(connection.failure.reason);
    }

    if (counts.connected) {
        progress.busy(true);
        if (!m_control.EnableDevice(terminal, 0)) {
            progress.message(terminal::CommandRunner::lastErrorText(m_control));
            progress.busy(false);
            return counts; // the terminal could not be locked: the pull ends here, the scheduler stays off
        }
        counts.terminalLocked = true;

        // Only a pull that holds its terminal marks the day.
        markAbsences(counts, p, progress);

        TerminalReader reader(m_control, m_journal);
        reader.setPause(pause);
        qint32 count = 0;
        if (counts.stop == PullStop::None) {
            letEventsRun();
            pause(200);
            // The count also bounds the read: a terminal whose read never ends is stopped past it.
            reader.setExpectedCount(m_control.GetDeviceStatus(terminal, 6, count) ? count : -1);
            counts.total = count < 1 ? kUnknownTotal : count;
            letEventsRun();
            pause(100);
            reader.identifyTerminal(terminal, route.deviceId, route.address, route.port);
            counts.terminalIdentity = reader.identity();
            counts.clockDriftSeconds = clockDrift(m_control, terminal);
            if (p.repostSince.isValid()) {
                const journal::CountOutcome marked =
                    m_journal ? m_journal->markUnpostedSince(reader.identity(), p.repostSince)
                              : journal::CountOutcome{0, QStringLiteral("The punch journal is not kept.")};
                if (!marked.error.isEmpty()) {
                    stopPull(counts, PullStop::JournalRefused,
                             QStringLiteral("Posting ulang dibatalkan, jurnal lokal: %1").arg(marked.error),
                             progress);
                } else {
                    // The database's records of those punches go too, or they would still count as posted.
                    posting::PostingRecords records(kConnectionName);
                    records.prepare(m_retentionDays);
                    if (records.available()) {
                        if (auto failed = records.forgetSince(reader.identity(), p.repostSince))
                            stopPull(counts, PullStop::JournalRefused,
                                     QStringLiteral("Posting ulang dibatalkan, catatan posting: %1")
                                         .arg(failed->description),
                                     progress);
                    }
                }
            }
        }

        qint32 prepareError = 0;
        if (counts.stop != PullStop::None) {
            // Nothing read: the reason stays in the message.
        } else if (!reader.prepare(terminal, prepareError)) {
            progress.message(terminal::TermCtl::ErrorText(prepareError));
        } else {
            progress.message(QStringLiteral("Getting..."));
            progress.progress(0, counts.total);
            progress.busy(true);
            letEventsRun();
            const PunchRange range =
                p.repostSince.isValid() ? PunchRange{p.repostSince, {}} : rangeOf(mode, today);
            const ReadAndPost done =
                readAndPost(reader, terminal, range, p, counts, progress, [&progress] { return progress.lines(); });
            counts.terminalCount = count;
            const PostingTally &tally = done.tally;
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
            if (done.stopAsked) {
                counts.stop = PullStop::Interrupted;
                counts.stopText = interruptedStopText();
                counts.unposted = done.planned;
            }

            QString summary = summaryText(counts, tally, done.read.failureText());
            if (!reader.identityWarning().isEmpty())
                summary += QStringLiteral("\r\n") + reader.identityWarning();
            progress.message(summary);
        }
        m_control.EnableDevice(terminal, 1);
    }

    // Ending. Every posting leaves its own failure text (or only its suffix) as the last error; the pull
    // itself raises none, so it ends with an empty one instead of the stale text of its last record.
    progress.busy(false);
    progress.progress(0, 0);
    m_lastError.clear();
    if (counts.connected)
        m_control.EnableDevice(terminal, 1);
    counts.resumeScheduler = true;
    counts.databaseError = m_databaseError;
    return counts;
}

ViewOutcome LogTransfer::viewRecords(const TransferParameters &p, PullProgress &progress, ProgressLog &log)
{
    ViewOutcome outcome;
    m_databaseError.clear();
    const QScopedValueRollback<PullProgress *> showingOn(m_progress, &progress);
    const terminal::TerminalAccess::Claim claim =
        m_access.claim(terminal::TerminalHolder::Pull, QStringLiteral("penarikan data"));
    if (!claim) {
        outcome.refusal = refusal();
        return outcome;
    }
    const qint32 terminal = m_access.machineNumber();
    progress.busy(true);
    // This read does not lock the terminal: the same release is sent before and after it.
    if (!m_control.EnableDevice(terminal, 1)) {
        progress.busy(false);
        return outcome;
    }
    outcome.ran = true;
    letEventsRun();
    pause(200);
    // Asked before the read is prepared: a terminal may drop a prepared read for any other command.
    TerminalReader reader(m_control, m_journal);
    reader.setPause(pause);
    const terminal::TerminalRoute route = m_access.route();
    reader.identifyTerminal(terminal, route.deviceId, route.address, route.port);
    qint32 code = 0;
    if (!reader.prepare(terminal, code)) {
        outcome.failure = terminal::TermCtl::ErrorText(code);
    } else {
        log.ClearLog();
        letEventsRun();
        pause(100);
        log.SuspendLogDraw();
        // Like a pull of every day: all into the journal first, then the unposted punches in order. The
        // lines go to this log whether it is shown or not.
        TransferCounts counts;
        counts.total = kUnknownTotal;
        const QScopedValueRollback<bool> viewing(m_viewing, true);
        const ReadAndPost done =
            readAndPost(reader, terminal, PunchRange{}, p, counts, progress, [&log] { return &log; });
        outcome.posted = done.tally.success + done.tally.failed > 0;
        if (done.tally.stop != PostingStop::None)
            outcome.postingStopped = postingStoppedText(done.tally);
    }
    m_control.EnableDevice(terminal, 1);
    progress.busy(false);
    progress.progress(0, 0);
    return outcome;
}

EmptyingOutcome LogTransfer::emptyTerminalLog(const std::function<bool(const QString &warning)> &confirmLoss)
{
    using Result = EmptyingOutcome::Result;
    const terminal::TerminalAccess::Claim claim =
        m_access.claim(terminal::TerminalHolder::Emptying, QStringLiteral("pengosongan log mesin"));
    if (!claim)
        return {Result::Busy, refusal()};
    const qint32 terminal = m_access.machineNumber();
    // The terminal stays locked from the check until the emptying (or the operator's No), so a punch
    // made meanwhile cannot be emptied away unseen.
    switch (checkBeforeEmptying(m_control, m_journal, terminal, m_access.route(), confirmLoss)) {
    case EmptyingCheck::NoDevice:
        return {Result::NoDevice, QStringLiteral("No Device")};
    case EmptyingCheck::Kept:
        m_control.EnableDevice(terminal, 1);
        return {Result::Kept, {}};
    case EmptyingCheck::Proceed:
        break;
    }
    // The terminal needs a moment between the lock, the emptying and the release.
    if (!m_control.EnableDevice(terminal, 0))
        return {Result::NoDevice, QStringLiteral("No Device")};
    letEventsRun();
    pause(500);
    EmptyingOutcome outcome{Result::Emptied, {}};
    if (!m_control.EmptyGeneralLogData(terminal))
        outcome = {Result::Refused, terminal::CommandRunner::lastErrorText(m_control)};
    letEventsRun();
    pause(200);
    m_control.EnableDevice(terminal, -1);
    return outcome;
}

} // namespace kelvara::pull
