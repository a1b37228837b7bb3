#pragma once

// Reads a terminal's attendance records in chunks and posts them through the punch journal: each chunk
// is journaled before any of it is posted, a record whose posting already succeeded is not posted again
// (its result is "Duplicate/Dilewati" and no statement reaches the database), and the results are
// journaled after the chunk. Without a journal it posts every record, as the pull always did.

#include "punchrecord.h"

#include <QList>
#include <QString>

namespace kelvara::terminal {
class TermCtl;
}
namespace kelvara::posting {
class AttendancePosting;
}
namespace kelvara::journal {
class PunchJournal;
}

namespace kelvara::shell {

class PunchPoster
{
public:
    static constexpr int kChunkSize = 200;

    PunchPoster(terminal::TermCtl &control, posting::AttendancePosting &posting,
                journal::PunchJournal *journal);

    // The terminal being read: its serial number when it tells it, else device id, address and port.
    void identifyTerminal(qint32 terminal, const QString &deviceId, const QString &address, qint32 port);
    QString terminalIdentity() const { return m_identity; }

    // Fetches up to `max` records (at most a chunk) and journals them. False when nothing was fetched;
    // fetchError() then tells the end of the log (ERR_LOG_END) from a broken read.
    bool readChunk(qint32 terminal, qint32 max);
    const QList<posting::PunchRecord> &chunk() const { return m_chunk; }
    qint32 fetchError() const { return m_fetchError; }

    // Posts the chunk's record i, or skips it when the journal has it as posted. After a journal
    // failure nothing more is posted: the result is "Gagal: Jurnal lokal: " and the journal's error.
    QString post(qsizetype i, const QString &workUnits, const QString &location);
    // Journals the results of the postings since the last call. Called every few records, so that a
    // crash leaves at most those few posted but not journaled as posted (they would be posted again), and
    // always before the next readChunk.
    void journalResults();
    // A journal problem. A journal that cannot be opened at all is no problem here (every record is
    // posted, as without a journal); one that fails during the pull stops the posting.
    QString journalError() const { return m_journalError; }

private:
    terminal::TermCtl &m_control;
    posting::AttendancePosting &m_posting;
    journal::PunchJournal *m_journal;
    QString m_identity;
    QList<posting::PunchRecord> m_chunk;
    QList<bool> m_alreadyPosted;
    QList<qsizetype> m_posted; // chunk positions posted in this chunk
    QStringList m_results;
    qint32 m_fetchError = 0;
    QString m_journalError;
};

} // namespace kelvara::shell
