/*
 * Reads a terminal's attendance log one record at a time through TermCtl. Records are gathered
 * into chunks, and each chunk goes to the JournalWriter when one is set, else to the PunchJournal.
 * Callers run identifyTerminal() before prepare() starts the read and fetchAll() drains it,
 * because the identity decides which journal entries the chunks are recorded under. fetchAll stops
 * at the terminal's error code or just past recordBound(). TerminalRead then reports whether the
 * read completed and, if not, why.
 */
#include "pull/terminalreader.h"

#include "journal/punchjournal.h"
#include "pull/journalwriter.h"
#include "terminal/errorcodes.h"
#include "terminal/termctl.h"
#include "journal/terminalidentity.h"

#include <algorithm>

namespace kelvara::pull {

bool TerminalRead::completed() const
{
    // LogEnd and Success both count as a full read; any other code, or an overrun, does not.
    return !overrun && (fetchError == terminal::LogEnd || fetchError == terminal::Success);
}

QString TerminalRead::failureText() const
{
    if (overrun) {
        const QString held = expectedCount < 0 ? QStringLiteral("mesin tidak memberi tahu jumlah datanya")
                                               : QStringLiteral("mesin menyimpan %1 data").arg(expectedCount);
        return QStringLiteral("mesin terus mengirim data, lebih banyak daripada yang disimpannya (%1); "
                              "pembacaan dihentikan setelah %2 data")
            .arg(held)
            .arg(records.size());
    }
    if (completed())
        return {};
    return terminal::TermCtl::ErrorText(fetchError);
}

TerminalReader::TerminalReader(terminal::TermCtl &control, journal::PunchJournal *journal)
    : m_control(control), m_journal(journal)
{
}

QString TerminalReader::rememberedIdentityName(const QString &routeIdentity)
{
    return QStringLiteral("identity@") + routeIdentity;
}

void TerminalReader::identifyTerminal(qint32 terminal, const QString &deviceId, const QString &address,
                                      qint32 port)
{
    m_identityWarning.clear();
    // The route identity has an empty serial, and falls back to the terminal number for a missing
    // device id, so it names the connection rather than the unit.
    const QString route = journal::terminalIdentity(
        QString(), deviceId.isEmpty() ? QString::number(terminal) : deviceId, address, port);
    const QString remembered = rememberedIdentityName(route);

    qint32 refusal = terminal::Success;
    for (int attempt = 1; attempt <= kSerialAttempts; ++attempt) {
        if (attempt > 1 && m_pause)
            m_pause(kSerialRetryPauseMs);
        QString serial;
        if (!m_control.GetSerialNumber(terminal, serial)) {
            // A refusal keeps its error code for the warning and is tried again, up to
            // kSerialAttempts times.
            m_control.GetLastError(refusal);
            continue;
        }
        // Reset so that a blank serial after an earlier refusal is reported as blank, not as that
        // refusal.
        refusal = terminal::Success;
        m_identity = journal::terminalIdentity(serial, deviceId, address, port);
        if (m_identity == route)
            continue; // a blank serial: no name to follow the terminal by
        // Kept for the pulls at this route whose terminal will not tell its serial. A journal that cannot
        // keep it costs only that fallback, so its error does not stop the pull.
        if (m_journal && m_journal->meta(remembered) != m_identity)
            m_journal->setMeta(remembered, m_identity);
        return;
    }

    // Every attempt was refused or gave a blank serial: use the serial remembered for this route,
    // and failing that the route itself with a warning.
    m_identity = m_journal ? m_journal->meta(remembered) : QString();
    if (!m_identity.isEmpty())
        return;
    m_identity = route;
    const QString why = refusal == terminal::Success ? QStringLiteral("nomor seri kosong")
                                                     : terminal::TermCtl::ErrorText(refusal);
    m_identityWarning =
        QStringLiteral(
            "PERINGATAN: mesin tidak memberi nomor serinya (%1); data dicatat di jurnal lokal atas "
            "nama %2. Bila nomor seri terbaca kemudian, jurnal menganggap data itu data baru.")
            .arg(why, route);
}

qint64 TerminalReader::recordBound(qint32 expectedCount)
{
    if (expectedCount < 0)
        return kUnknownCountBound;
    // Worked example: a count of 30000 gives 30000 + max(1000, 3000) = 33000, and a count of 5000
    // gives 5000 + max(1000, 500) = 6000.
    return qint64(expectedCount) + std::max<qint64>(kMinimumMargin, expectedCount / 10);
}

bool TerminalReader::prepare(qint32 terminal, qint32 &errorCode)
{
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
    // Any negative count is stored as -1.
    read.expectedCount = m_expectedCount < 0 ? -1 : m_expectedCount;
    const qint64 bound = recordBound(m_expectedCount);
    QList<posting::PunchRecord> chunk;
    // Flushes the pending chunk; alreadyPosted and journaled grow by one entry per record, so both
    // stay index-aligned with records.
    const auto journalChunk = [&] {
        if (chunk.isEmpty())
            return;
        // Journaled before anything of it is posted: whatever happens next, these punches are kept.
        QList<bool> posted(chunk.size(), false);
        // With a writer, or with no journal at all, kept stays true and posted stays all false, so
        // such records count as journaled and not posted.
        bool kept = true;
        if (m_writer) {
            m_writer->writeRead(chunk);
        } else if (m_journal) {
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
            // The code that ended the loop goes into fetchError; at the normal end of the log it
            // is LogEnd.
            m_control.GetLastError(read.fetchError);
            break;
        }
        const posting::PunchRecord record{
            QString::number(enrolment), QString::number(verify), year, month, day, hour, minute, second};
        read.records.append(record);
        chunk.append(record);
        // A read of 2500 records journals 1000, then 1000, then the last 500 in the final flush.
        if (chunk.size() == kChunkSize)
            journalChunk();
        if (onRecord)
            onRecord(read);
        // A terminal whose read never ends would fill the memory with the terminal locked all the while.
        // The record past the bound is kept with the others: it was read like them.
        if (read.records.size() > bound) {
            read.overrun = true;
            break;
        }
    }
    // Flushes the partial last chunk, also after a fetch error or an overrun.
    journalChunk();
    return read;
}

} // namespace kelvara::pull
