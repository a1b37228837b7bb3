#include "punchposter.h"

#include "attendanceposting.h"
#include "batchposting.h"
#include "postingresult.h"
#include "punchjournal.h"
#include "punchkey.h"
#include "terminalreader.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <tuple>

namespace kelvara::shell {

namespace {

const QString kSkipped = QStringLiteral("Duplicate/Dilewati");
const QString kHeld = QStringLiteral(
    "Gagal: Ditahan, data sebelumnya dari pegawai ini pada hari yang sama gagal (Pos: Urutan)");
const QString kLost = QStringLiteral("Koneksi MySQL Terputus, coba lagi.");

std::tuple<int, int, int> dayOf(const posting::PunchRecord &r)
{
    return {r.year, r.month, r.day};
}

std::tuple<int, int, int> dayOf(const QDate &d)
{
    return {d.year(), d.month(), d.day()};
}

// Date and time to the second, then enrolment number, then verify mode. Compared as numbers: the same
// order as the journal's fixed-width punch-time text, without building that text per comparison.
bool comesBefore(const PendingPunch &a, const PendingPunch &b)
{
    const posting::PunchRecord &x = a.record, &y = b.record;
    const auto key = [](const posting::PunchRecord &r) {
        return std::tuple(r.year, r.month, r.day, r.hour, r.minute, r.second, r.enrolment.size());
    };
    if (key(x) != key(y))
        return key(x) < key(y);
    // Decimal texts without leading zeros of the same length compare as their numbers do.
    if (x.enrolment != y.enrolment)
        return x.enrolment < y.enrolment;
    return x.verifyMode < y.verifyMode;
}

// The employee's calendar day of a punch, and the day after: where the posting may book it.
QString heldKey(const posting::PunchRecord &r, int dayOffset)
{
    const QDate date(r.year, r.month, r.day);
    const QDate day = date.isValid() ? date.addDays(dayOffset) : date;
    return r.enrolment + u'/' +
           (day.isValid() ? day.toString(Qt::ISODate)
                          : QStringLiteral("%1-%2-%3+%4").arg(r.year).arg(r.month).arg(r.day).arg(dayOffset));
}

} // namespace

bool PunchRange::contains(const posting::PunchRecord &record) const
{
    // Compared as numbers, so that a record with an impossible date (a terminal whose clock was set
    // wrong) is in or out of a range like any other, as the journal's text order has it.
    if (from.isValid() && dayOf(record) < dayOf(from))
        return false;
    if (to.isValid() && dayOf(record) > dayOf(to))
        return false;
    return true;
}

PunchPoster::PunchPoster(posting::AttendancePosting &posting, journal::PunchJournal *journal,
                         posting::PostingHost &host)
    : m_posting(posting), m_journal(journal), m_host(host)
{
}

QList<PendingPunch> PunchPoster::plan(const QString &terminal, const TerminalRead &read,
                                      const PunchRange &range)
{
    QList<PendingPunch> plan;
    QHash<journal::PunchKey, qsizetype> seen; // where each punch is in the plan
    for (qsizetype i = 0; i < read.records.size(); ++i) {
        const posting::PunchRecord &r = read.records.at(i);
        if (!range.contains(r))
            continue;
        const bool posted = read.alreadyPosted.value(i, false), journaled = read.journaled.value(i, true);
        const journal::PunchKey key = journal::punchKey(r);
        const auto found = seen.constFind(key);
        if (found == seen.cend()) {
            seen.insert(key, plan.size());
            plan.append({r, posted, journaled});
        } else {
            // A copy in a chunk the journal did take speaks for the punch.
            PendingPunch &first = plan[found.value()];
            first.alreadyPosted = first.alreadyPosted || posted;
            first.journaled = first.journaled || journaled;
        }
    }
    m_readError = read.journalError;
    m_journalError = read.journalError;
    if (m_journal) {
        const journal::UnpostedOutcome backlog = m_journal->unpostedPunches(terminal, range.from, range.to);
        if (!backlog.error.isEmpty())
            m_journalError = backlog.error;
        for (const posting::PunchRecord &r : backlog.punches) {
            const auto found = seen.constFind(journal::punchKey(r));
            if (found == seen.cend())
                plan.append({r, false, true});
            else
                plan[found.value()].journaled = true;
        }
    }
    std::stable_sort(plan.begin(), plan.end(), comesBefore);
    return plan;
}

PostingTally PunchPoster::post(const QString &terminal, const QList<PendingPunch> &plan,
                               const QString &workUnits, const QString &location, const Report &report,
                               const std::function<void()> &between)
{
    PostingTally tally;
    tally.toHandle = qint32(plan.size());
    tally.journalError = m_journalError;
    QSet<QString> heldDays;
    QList<journal::PunchResult> unjournaled;
    QString resultsFailure; // the journal could not record results: nothing more is posted
    const auto journalResults = [&] {
        if (!m_journal || unjournaled.isEmpty())
            return;
        if (const QString error = m_journal->recordResults(terminal, unjournaled); !error.isEmpty())
            tally.journalError = resultsFailure = error;
        unjournaled.clear();
    };

    posting::AttendanceTableLock lock(m_posting.connectionName());
    posting::BatchPosting batch(m_posting);
    qsizetype next = 0;
    while (next < plan.size() && tally.stop == PostingStop::None) {
        const qsizetype batchEnd = std::min(plan.size(), next + kBatchSize);
        // A batch of punches posted already sends nothing, so it needs no lock either.
        const bool sends = std::any_of(plan.cbegin() + next, plan.cbegin() + batchEnd,
                                       [](const PendingPunch &p) { return !p.alreadyPosted && p.journaled; });
        if (sends && lock.acquire(m_lockTimeout, between, &m_host) != posting::LockOutcome::Held) {
            const bool lost = lock.failure().lostConnection;
            tally.stop = lost ? PostingStop::DatabaseLost : PostingStop::DatabaseBusy;
            tally.stopText = lost ? kLost
                             : lock.failure().description.isEmpty()
                                 ? posting::lockRefusedText(lock.name(), m_lockTimeout)
                                 : lock.failure().description;
            break;
        }

        // What the batch's punches get without being posted, decided before any of them is: posted
        // already, not journaled, or held back by an earlier failure of the employee's day. A punch that
        // fails here holds the employee's later punches as a failed posting does.
        const qsizetype size = batchEnd - next;
        QList<posting::PunchRecord> records;
        QStringList given(size), ownKey(size), nextKey(size);
        QList<bool> heldBefore(size, false);
        QSet<QString> holds = heldDays;
        for (qsizetype i = 0; i < size; ++i) {
            const PendingPunch &punch = plan.at(next + i);
            records.append(punch.record);
            ownKey[i] = heldKey(punch.record, 0);
            nextKey[i] = heldKey(punch.record, 1);
            heldBefore[i] = holds.contains(ownKey[i]);
            if (punch.alreadyPosted) {
                given[i] = kSkipped; // already in the database: posting it again would rewrite the day row
            } else if (!punch.journaled || !resultsFailure.isEmpty()) {
                given[i] = QStringLiteral("Gagal: Jurnal lokal: ") +
                           (resultsFailure.isEmpty() ? m_readError : resultsFailure);
                holds << ownKey[i] << nextKey[i];
            }
        }
        QSet<QString> failedKeys; // of the posted punches that failed so far in this pass
        qsizetype failedCounted = 0;
        const auto gate = [&](qsizetype i, const QList<qsizetype> &failedBefore) -> QString {
            if (failedBefore.size() < failedCounted) { // the batch starts its records again
                failedKeys.clear();
                failedCounted = 0;
            }
            for (; failedCounted < failedBefore.size(); ++failedCounted)
                failedKeys << ownKey[failedBefore[failedCounted]] << nextKey[failedBefore[failedCounted]];
            if (!given[i].isEmpty())
                return given[i];
            return heldBefore[i] || failedKeys.contains(ownKey[i]) ? kHeld : QString();
        };
        const posting::BatchResult posted = m_recordByRecord
                                                ? batch.postRecordByRecord(records, workUnits, location, gate)
                                                : batch.post(records, workUnits, location, gate);

        // The batch's results as they are known now: counted, reported and journaled in order.
        for (qsizetype i = 0; i < size; ++i) {
            const PendingPunch &punch = plan.at(next + i);
            const QString &result = posted.results.at(i);
            const posting::PostingOutcome outcome = posting::classifyPostingResult(result);
            if (result == kHeld)
                ++tally.held;
            if (outcome == posting::PostingOutcome::Failed) {
                ++tally.failed;
                if (result != kHeld) { // a held punch holds nothing more: the failure it follows does
                    heldDays.insert(ownKey[i]);
                    heldDays.insert(nextKey[i]);
                }
            }
            switch (posting::pullCounterFor(outcome)) {
            case posting::PullCounter::Success:
                ++tally.success;
                break;
            case posting::PullCounter::Duplicate:
                ++tally.duplicate;
                break;
            case posting::PullCounter::Other:
                ++tally.other;
                break;
            }
            ++tally.handled;
            if (posted.sent.at(i))
                unjournaled.append({punch.record, result});
            if (report)
                report(punch, result, tally);
        }
        next = batchEnd;
        // One journal transaction for the batch, after its commit: a crash before it leaves the batch
        // posted but not marked, and the next pull posts it again over the rows it made.
        journalResults();
        // A lost connection: the posting closed it and asked for it again. Not back: stop here. Back:
        // the server let go of the lock with the old connection, so the next batch asks anew.
        if (posted.lostConnection && !m_posting.connectionOpen()) {
            tally.stop = PostingStop::DatabaseLost;
            tally.stopText = kLost;
        }
        lock.release();
    }
    journalResults();
    return tally;
}

QString unpostedText(qint32 unposted)
{
    return QStringLiteral("%1 data belum diposting; tarikan berikutnya mempostingnya.").arg(unposted);
}

QString postingStoppedText(const PostingTally &tally)
{
    return tally.stopText + u' ' + unpostedText(tally.unposted());
}

} // namespace kelvara::shell
