/*
 * Reads a terminal's whole attendance log in one pass and journals it in chunks as it goes. The
 * calls go in order: identifyTerminal, then prepare to start the terminal's read, then fetchAll,
 * which pulls records until GetAllGLogData fails. In the returned TerminalRead, alreadyPosted and
 * journaled hold one entry per record for every record journaled so far. In the end that is every
 * record in records.
 */
#include "terminalreader.h"

#include "errorcodes.h"
#include "punchjournal.h"
#include "termctl.h"
#include "terminalidentity.h"

namespace kelvara::shell {

bool TerminalRead::completed() const
{
    return fetchError == terminal::LogEnd || fetchError == terminal::Success;
}

TerminalReader::TerminalReader(terminal::TermCtl &control, journal::PunchJournal *journal)
    : m_control(control), m_journal(journal)
{
}

void TerminalReader::identifyTerminal(qint32 terminal, const QString &deviceId, const QString &address,
                                      qint32 port)
{
    QString serial;
    if (!m_control.GetSerialNumber(terminal, serial))
        serial.clear();
    m_identity = journal::terminalIdentity(serial, deviceId.isEmpty() ? QString::number(terminal) : deviceId,
                                           address, port);
}

bool TerminalReader::prepare(qint32 terminal, qint32 &errorCode)
{
    // Reset first, so a successful prepare leaves no earlier code behind.
    errorCode = terminal::Success;
    if (m_control.ReadAllGLogData(terminal))
        return true;
    m_control.GetLastError(errorCode);
    return false;
}

TerminalRead TerminalReader::fetchAll(qint32 terminal,
                                      const std::function<void(const TerminalRead &)> &onRecord)
{
    TerminalRead read;
    QList<posting::PunchRecord> chunk;
    // Journals the pending chunk and adds one alreadyPosted flag and one journaled flag per
    // record, so both lists keep step with records chunk by chunk.
    const auto journalChunk = [&] {
        if (chunk.isEmpty())
            return;
        // Journaled before anything of it is posted: whatever happens next, these punches are kept.
        QList<bool> posted(chunk.size(), false);
        // Without a journal, each record counts as kept and not posted. If recordRead fails, the
        // chunk is marked as not journaled and not posted, and the read goes on.
        bool kept = true;
        if (m_journal) {
            const journal::ReadOutcome outcome = m_journal->recordRead(m_identity, chunk);
            kept = outcome.error.isEmpty();
            if (!kept)
                read.journalError = outcome.error;
            else
                posted = outcome.alreadyPosted;
        }
        read.alreadyPosted += posted;
        read.journaled += QList<bool>(chunk.size(), kept);
        chunk.clear();
    };

    qint32 photo, enrolment, machine, verify, year, month, day, hour, minute, second;
    for (;;) {
        if (!m_control.GetAllGLogData(terminal, photo, enrolment, machine, verify, year, month, day, hour,
                                      minute, second)) {
            m_control.GetLastError(read.fetchError);
            break;
        }
        const posting::PunchRecord record{
            QString::number(enrolment), QString::number(verify), year, month, day, hour, minute, second};
        read.records.append(record);
        chunk.append(record);
        // For example, 450 records are journaled as chunks of 200 and 200 here, and the last 50
        // after the loop.
        if (chunk.size() == kChunkSize)
            journalChunk();
        // records may run up to kChunkSize - 1 entries ahead of the two flag lists, which only
        // grow when a chunk is journaled.
        if (onRecord)
            onRecord(read);
    }
    // Journals the last, partly filled chunk, whether the loop stopped at the log's end or on a
    // failure.
    journalChunk();
    return read;
}

} // namespace kelvara::shell
