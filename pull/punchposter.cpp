#include "pull/punchposter.h"

#include "posting/attendanceposting.h"
#include "posting/batchposting.h"
#include "posting/postingresult.h"
#include "journal/punchjournal.h"
#include "posting/faulthook.h"
#include "journal/punchkey.h"
#include "pull/journalwriter.h"
#include "pull/stoprequest.h"
#include "pull/terminalreader.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <tuple>

namespace kelvara::pull {

namespace {

const QString kSkipped = QStringLiteral("Duplicate/Dilewati");
const QString kHeld = QStringLiteral(
    "Gagal: Ditahan, data sebelumnya dari pegawai ini pada hari yang sama gagal (Pos: Urutan)");
const QString kLost = QStringLiteral("Koneksi MySQL Terputus, coba lagi.");
// Punches whose posting the journal has as recorded in the database, by the database's identity.
const QString kRecordedMeta = QStringLiteral("database-records:");
constexpr qsizetype kSeedChunk = 1000;

QString rejectedText(const QString &why)
{
    return QStringLiteral("Gagal: Ditolak, bukan data absen yang sah: ") + why + QStringLiteral(" (Pos: Data mesin)");
}

QString interruptedText(int signal)
{
    return QStringLiteral("Dihentikan atas permintaan (sinyal %1): data yang sedang diposting selesai dan "
                          "tercatat.")
        .arg(signal);
}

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

// A punch's identity in a plan: the journal's (its time text, number and mode) without writing the time
// out. Where every field fits its digits in that text, the numbers are equal exactly when the texts are;
// any other time (a terminal with a broken clock) is compared by its text, as the journal does.
struct PlanKey
{
    qint64 stamp = -1;
    QString enrolment;
    QString verifyMode;
    QString oddTime;

    friend bool operator==(const PlanKey &, const PlanKey &) = default;
};

size_t qHash(const PlanKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.stamp, key.enrolment, key.verifyMode, key.oddTime);
}

PlanKey planKey(const posting::PunchRecord &r)
{
    const auto twoDigits = [](int v) { return v >= 0 && v <= 99; };
    if (r.year >= 0 && r.year <= 9999 && twoDigits(r.month) && twoDigits(r.day) && twoDigits(r.hour) &&
        twoDigits(r.minute) && twoDigits(r.second)) {
        return {posting::packedTime(r), r.enrolment, r.verifyMode, {}};
    }
    return {-1, r.enrolment, r.verifyMode, journal::punchTimeText(r)};
}

// After a failure, every later punch of the employee in the pull waits: the night-shift rule books a
// morning on the day before, so no day of the employee's can safely be built out of order.
QString heldKey(const posting::PunchRecord &r)
{
    return r.enrolment;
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
    : m_posting(posting), m_journal(journal), m_host(host), m_records(posting.connectionName())
{
}

QString recordJournalInDatabase(journal::PunchJournal &journal, const posting::PostingRecords &records)
{
    if (!journal.isOpen() || !records.available() || records.instance().isEmpty())
        return {};
    const QString key = kRecordedMeta + records.instance();
    if (!journal.meta(key).isEmpty())
        return {};
    // Each chunk keeps what the database has already: a punch recorded there since stays as it is.
    QString failure;
    QString chunkTerminal;
    QList<posting::PostingRecords::Posted> chunk;
    const auto flush = [&] {
        if (chunk.isEmpty() || !failure.isEmpty())
            return;
        if (auto failed = records.record(chunk, chunkTerminal, true))
            failure = failed->description;
        chunk.clear();
    };
    const QString walked = journal.walkPosted([&](const QString &terminal, const journal::PunchResult &p) {
        if (terminal != chunkTerminal || chunk.size() >= kSeedChunk) {
            flush();
            chunkTerminal = terminal;
        }
        chunk.append({p.record, p.result.isEmpty() ? kSkipped : p.result});
        return failure.isEmpty();
    });
    flush();
    if (!walked.isEmpty())
        return walked;
    if (!failure.isEmpty())
        return QStringLiteral("cannot record the journal's postings in the database: %1").arg(failure);
    return journal.setMeta(key, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
}

void PunchPoster::prepare()
{
    m_prepared = true;
    m_records.prepare(m_retentionDays);
    m_recordsNotice = m_records.takeNotice();
    m_trustDatabase = m_records.available();
    m_seedError.clear();
    if (m_trustDatabase && m_journal && m_journal->isOpen()) {
        m_seedError = recordJournalInDatabase(*m_journal, m_records);
        m_trustDatabase = m_seedError.isEmpty();
    }
}

QList<PendingPunch> PunchPoster::plan(const QString &terminal, const TerminalRead &read,
                                      const PunchRange &range)
{
    if (!m_prepared)
        prepare();
    m_readError = read.journalError;
    m_journalError = m_seedError.isEmpty() ? read.journalError : m_seedError;

    QList<PendingPunch> plan;
    QHash<PlanKey, qsizetype> seen; // where each punch is in the plan
    seen.reserve(read.records.size());
    for (qsizetype i = 0; i < read.records.size(); ++i) {
        const posting::PunchRecord &r = read.records.at(i);
        if (!range.contains(r))
            continue;
        const bool posted = read.alreadyPosted.value(i, false), journaled = read.journaled.value(i, true);
        const PlanKey key = planKey(r);
        const auto found = seen.constFind(key);
        if (found == seen.cend()) {
            seen.insert(key, plan.size());
            plan.append({r, posted, journaled, posting::punchRecordProblem(r)});
        } else {
            // A copy in a chunk the journal did take speaks for the punch.
            PendingPunch &first = plan[found.value()];
            first.alreadyPosted = first.alreadyPosted || posted;
            first.journaled = first.journaled || journaled;
        }
    }
    if (m_journal) {
        // Trusting the database, the journal's posted punches are asked about too: a restored database
        // may lack them. The rejected ones tell which of this read's records were rejected before, where
        // the read was not looked up in the journal (it took the read behind the pull).
        QList<journal::PunchJournal::JournaledPunch> backlog;
        QString error;
        if (m_trustDatabase) {
            journal::PunchJournal::JournaledOutcome journaled = m_journal->journaledPunches(
                terminal, range.from, range.to, journal::PunchJournal::Rejected::Included);
            backlog = std::move(journaled.punches);
            error = journaled.error;
        } else {
            const journal::UnpostedOutcome unposted = m_journal->unpostedPunches(terminal, range.from, range.to);
            for (const posting::PunchRecord &r : unposted.punches)
                backlog.append({r, false});
            error = unposted.error;
        }
        if (!error.isEmpty())
            m_journalError = error;
        for (const journal::PunchJournal::JournaledPunch &p : backlog) {
            const auto found = seen.constFind(planKey(p.record));
            if (found == seen.cend()) {
                if (!p.rejected) // rejected for good: only a read of it again is shown as done
                    plan.append({p.record, p.posted, true, posting::punchRecordProblem(p.record), p.posted});
            } else {
                plan[found.value()].journaled = true;
                plan[found.value()].alreadyPosted = plan[found.value()].alreadyPosted || p.posted || p.rejected;
            }
        }
    }
    // A record no punch makes that the journal has as done was rejected by an earlier pull: once is enough.
    plan.removeIf([](const PendingPunch &p) { return !p.rejection.isEmpty() && p.alreadyPosted; });
    std::stable_sort(plan.begin(), plan.end(), comesBefore);
    return plan;
}

PostingTally PunchPoster::post(const QString &terminal, const QList<PendingPunch> &plan,
                               const QString &workUnits, const QString &location, const Report &report,
                               const std::function<void()> &between, JournalWriter *writer)
{
    PostingTally tally;
    tally.toHandle = qint32(std::count_if(plan.cbegin(), plan.cend(), [](const PendingPunch &p) { return !p.quiet; }));
    tally.journalError = m_journalError;
    tally.recordsNotice = m_recordsNotice;
    QSet<QString> heldDays;
    QList<journal::PunchResult> unjournaled, rejections;
    QString resultsFailure; // the journal could not record results
    // Behind (where the database's records decide) the journal follows on a thread of its own while
    // the next batch is posted; otherwise the next batch waits for its word.
    const bool writingBehind = writer && writer->writingBehind();
    const auto journalResults = [&] {
        if (!writer)
            return;
        if (!unjournaled.isEmpty()) {
            if (const QString error = writer->write(std::move(unjournaled), {}); !error.isEmpty())
                tally.journalError = resultsFailure = error;
        }
        if (!rejections.isEmpty()) {
            if (const QString error = writer->write({}, std::move(rejections)); !error.isEmpty())
                tally.journalError = error;
        }
        unjournaled.clear();
        rejections.clear();
    };
    // Only the journal can tell about a punch older than the database's records.
    const auto journalDecides = [&](const PendingPunch &p) {
        return !m_trustDatabase || QDate(p.record.year, p.record.month, p.record.day) < m_records.horizon();
    };

    posting::AttendanceTableLock lock(m_posting.connectionName());
    posting::BatchPosting batch(m_posting);
    batch.setRecords(m_trustDatabase ? &m_records : nullptr, terminal);
    qsizetype next = 0;
    while (next < plan.size() && tally.stop == PostingStop::None) {
        const qsizetype batchEnd = std::min(plan.size(), next + kBatchSize);
        const qsizetype size = batchEnd - next;

        // What the batch's punches get without being posted, decided before any of them is: rejected,
        // posted already (by the journal's word, where only it can tell), not journaled where only the
        // journal keeps the postings, or held back by an earlier failure of the employee. A punch that
        // fails here holds the employee's later punches as a failed posting does.
        QList<posting::PunchRecord> records;
        QStringList given(size), ownKey(size);
        QList<bool> heldBefore(size, false);
        QSet<QString> holds = heldDays;
        bool sends = false;
        for (qsizetype i = 0; i < size; ++i) {
            const PendingPunch &punch = plan.at(next + i);
            records.append(punch.record);
            ownKey[i] = heldKey(punch.record);
            heldBefore[i] = holds.contains(ownKey[i]);
            if (!punch.rejection.isEmpty()) {
                given[i] = rejectedText(punch.rejection);
            } else if (punch.alreadyPosted && journalDecides(punch)) {
                given[i] = kSkipped; // already in the database: posting it again would rewrite the day row
            } else if (!m_trustDatabase && (!punch.journaled || !resultsFailure.isEmpty())) {
                given[i] = QStringLiteral("Gagal: Jurnal lokal: ") +
                           (resultsFailure.isEmpty() ? m_readError : resultsFailure);
                holds << ownKey[i];
            }
            sends = sends || given[i].isEmpty();
        }
        // A batch of punches the journal has as posted (a repeated pull) is first asked about without the
        // lock: what the database has recorded stays recorded, so only the rest needs the lock.
        if (sends && m_trustDatabase) {
            QList<posting::PunchRecord> asked;
            QList<qsizetype> askedAt;
            bool allPostedBefore = true;
            for (qsizetype i = 0; i < size && allPostedBefore; ++i) {
                if (given[i].isEmpty()) {
                    allPostedBefore = plan.at(next + i).alreadyPosted;
                    asked.append(records[i]);
                    askedAt.append(i);
                }
            }
            QStringList found;
            if (allPostedBefore && !m_records.recorded(asked, found)) {
                sends = false;
                for (qsizetype k = 0; k < askedAt.size(); ++k) {
                    if (!found[k].isNull())
                        given[askedAt[k]] = kSkipped;
                    else
                        sends = true;
                }
            }
        }
        // A batch that posts nothing needs no lock either.
        if (sends && lock.acquire(m_lockTimeout, between, &m_host) != posting::LockOutcome::Held) {
            const bool lost = lock.failure().lostConnection;
            tally.stop = lost ? PostingStop::DatabaseLost : PostingStop::DatabaseBusy;
            tally.stopText = lost ? kLost
                             : lock.failure().description.isEmpty()
                                 ? posting::lockRefusedText(lock.name(), m_lockTimeout)
                                 : lock.failure().description;
            break;
        }

        QSet<QString> failedKeys; // of the posted punches that failed so far in this pass
        qsizetype failedCounted = 0;
        const auto gate = [&](qsizetype i, const QList<qsizetype> &failedBefore) -> QString {
            if (failedBefore.size() < failedCounted) { // the batch starts its records again
                failedKeys.clear();
                failedCounted = 0;
            }
            for (; failedCounted < failedBefore.size(); ++failedCounted)
                failedKeys << ownKey[failedBefore[failedCounted]];
            if (!given[i].isEmpty())
                return given[i];
            return heldBefore[i] || failedKeys.contains(ownKey[i]) ? kHeld : QString();
        };
        posting::BatchResult posted;
        if (!sends) {
            posted.results = given;
            posted.sent = QList<bool>(size, false);
            posted.committed = true;
        } else {
            posted = m_recordByRecord ? batch.postRecordByRecord(records, workUnits, location, gate)
                                      : batch.post(records, workUnits, location, gate);
        }

        for (qsizetype i = 0; i < size; ++i) {
            const PendingPunch &punch = plan.at(next + i);
            const QString &result = posted.results.at(i);
            const posting::PostingOutcome outcome = posting::classifyPostingResult(result);
            const bool rejected = !punch.rejection.isEmpty();
            if (punch.quiet) {
                if (result == kSkipped)
                    continue; // confirmed: posted long ago, nothing to show
                ++tally.toHandle; // the database lacked it: it counts as any punch posted now
            }
            if (result == kHeld)
                ++tally.held;
            if (rejected) {
                ++tally.rejected;
                rejections.append({punch.record, result});
            } else if (outcome == posting::PostingOutcome::Failed) {
                ++tally.failed;
                if (result != kHeld) // a held punch holds nothing more: the failure it follows does
                    heldDays.insert(ownKey[i]);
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
            else if (!posted.recordedResults.value(i).isEmpty() && !punch.alreadyPosted)
                unjournaled.append({punch.record, posted.recordedResults.at(i)}); // the database knew better
            if (report)
                report(punch, result, tally);
        }
        next = batchEnd;
        // Where the database keeps the records, the batch is recorded already: the journal only
        // follows it. Without them, a crash before this line leaves the batch posted but not marked.
        posting::passFaultPoint("journal");
        journalResults();
        // A lost connection: the posting closed it and asked for it again. Not back: stop here. Back:
        // the server let go of the lock with the old connection, so the next batch asks anew.
        if (posted.lostConnection && !m_posting.connectionOpen()) {
            tally.stop = PostingStop::DatabaseLost;
            tally.stopText = kLost;
        }
        lock.release();
        if (tally.stop == PostingStop::None && next < plan.size() && StopRequest::requested()) {
            tally.stop = PostingStop::Interrupted;
            tally.stopText = interruptedText(StopRequest::signalNumber());
        }
    }
    journalResults();
    if (writer) {
        // Every result reported is in the journal before the pull says it is done.
        if (const QString error = writer->finish(); writingBehind && !error.isEmpty())
            tally.journalError = error;
    }
    return tally;
}

QString unpostedText(qint32 unposted)
{
    return QStringLiteral("%1 data belum diposting; tarikan berikutnya mempostingnya.").arg(unposted);
}

QString interruptedStopText()
{
    return interruptedText(StopRequest::signalNumber());
}

QString postingStoppedText(const PostingTally &tally)
{
    return tally.stopText + u' ' + unpostedText(tally.unposted());
}

} // namespace kelvara::pull
