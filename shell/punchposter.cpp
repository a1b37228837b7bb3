#include "punchposter.h"

#include "attendanceposting.h"
#include "errorcodes.h"
#include "punchjournal.h"
#include "termctl.h"
#include "terminalidentity.h"

namespace kelvara::shell {

namespace {
const QString kSkipped = QStringLiteral("Duplicate/Dilewati");
}

PunchPoster::PunchPoster(terminal::TermCtl &control, posting::AttendancePosting &posting,
                         journal::PunchJournal *journal)
    : m_control(control), m_posting(posting), m_journal(journal)
{
}

void PunchPoster::identifyTerminal(qint32 terminal, const QString &deviceId, const QString &address,
                                   qint32 port)
{
    QString serial;
    if (!m_control.GetSerialNumber(terminal, serial))
        serial.clear();
    m_identity = journal::terminalIdentity(serial, deviceId.isEmpty() ? QString::number(terminal) : deviceId,
                                           address, port);
}

bool PunchPoster::readChunk(qint32 terminal, qint32 max)
{
    m_chunk.clear();
    m_alreadyPosted.clear();
    m_posted.clear();
    m_results.clear();
    m_fetchError = terminal::Success;

    const qint32 wanted = std::min<qint32>(max, kChunkSize);
    qint32 photo, enrolment, machine, verify, year, month, day, hour, minute, second;
    while (m_chunk.size() < wanted) {
        if (!m_control.GetAllGLogData(terminal, photo, enrolment, machine, verify, year, month, day, hour,
                                      minute, second)) {
            m_control.GetLastError(m_fetchError);
            break;
        }
        m_chunk.append(
            {QString::number(enrolment), QString::number(verify), year, month, day, hour, minute, second});
    }
    if (m_chunk.isEmpty())
        return false;

    // Journaled before anything of it is posted: whatever happens next, these punches are kept.
    if (m_journal) {
        const journal::ReadOutcome read = m_journal->recordRead(m_identity, m_chunk);
        if (!read.error.isEmpty())
            m_journalError = read.error;
        m_alreadyPosted = read.alreadyPosted;
    }
    m_alreadyPosted.resize(m_chunk.size(), false);
    return true;
}

QString PunchPoster::post(qsizetype i, const QString &workUnits, const QString &location)
{
    if (m_alreadyPosted.value(i))
        return kSkipped; // already in the database: posting it again would rewrite the day row
    // Once the journal fails, it can no longer tell the next pull what this one posted, and a punch
    // posted twice rewrites its day row: the rest waits on the terminal for a pull with a sound journal.
    if (!m_journalError.isEmpty())
        return QStringLiteral("Gagal: Jurnal lokal: ") + m_journalError;
    const QString result = m_posting.InsertLogToDatabase(m_chunk.at(i), workUnits, location);
    m_posted.append(i);
    m_results.append(result);
    return result;
}

void PunchPoster::journalResults()
{
    if (!m_journal || m_posted.isEmpty())
        return;
    QList<journal::PunchResult> results;
    results.reserve(m_posted.size());
    for (qsizetype k = 0; k < m_posted.size(); ++k)
        results.append({m_chunk.at(m_posted.at(k)), m_results.at(k)});
    const QString error = m_journal->recordResults(m_identity, results);
    if (!error.isEmpty())
        m_journalError = error;
    m_posted.clear();
    m_results.clear();
}

} // namespace kelvara::shell
