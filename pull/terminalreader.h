#pragma once

// Reading a terminal's attendance log into the punch journal: the one reader behind the pull, "Lihat
// Data" and the check before the log is emptied. Every record the terminal holds is read, however many
// (a terminal keeps 100000 and more), in chunks, and each chunk is journaled before the next is fetched,
// so a read that breaks off keeps what it got (or, for a pull whose journal only follows the database's
// posting records, handed to the pull's journal writer: see setJournalWriter()).

#include "posting/punchrecord.h"

#include <QList>
#include <QString>
#include <functional>

namespace kelvara::terminal {
class TermCtl;
}
namespace kelvara::journal {
class PunchJournal;
}

namespace kelvara::pull {

class JournalWriter;

struct TerminalRead
{
    QList<posting::PunchRecord> records; // every record read, in the terminal's order
    QList<bool> alreadyPosted;           // per record: the journal has it as posted by an earlier pull
    // Per record: the journal holds it, so its posting can be recorded (always true without a journal
    // or with one that could not be opened: then every record is posted, as the pull always did).
    QList<bool> journaled;
    qint32 fetchError = 0; // why fetching stopped: the end of the log (LogEnd) or a failure
    QString journalError;  // a journal problem; it never stops the read
    // The terminal sent more records than the read's bound (see TerminalReader::recordBound): the read
    // was broken off there, with the terminal still sending.
    bool overrun = false;
    qint32 expectedCount = -1; // the count the read was bounded by; -1 when the terminal did not tell it

    // Read to the end of the log, not broken off.
    bool completed() const;
    // Why the read did not complete, for the operator; empty when it did.
    QString failureText() const;
};

class TerminalReader
{
public:
    // Records journaled in one transaction. Each commit waits for the disk (a few milliseconds), so a
    // chunk is large enough that 30000 records cost some thirty of them; what a lost chunk costs is only
    // a read again, since the terminal still holds it.
    static constexpr int kChunkSize = 1000;
    // GetSerialNumber is asked this often, a pause apart, before the terminal counts as not telling it: a
    // terminal busy for a moment refuses it now and then, and one refusal must not rename the terminal in
    // the journal.
    static constexpr int kSerialAttempts = 3;
    static constexpr int kSerialRetryPauseMs = 300;
    // A read may pass the count the terminal told before it by the punches made while it runs: a tenth of
    // the count, and never less than this.
    static constexpr qint64 kMinimumMargin = 1000;
    // The bound when the terminal did not tell its count. Above every terminal's capacity (the large ones
    // keep a few hundred thousand records, the emulator a million), so no real log is cut short, yet a
    // terminal that never ends its read stops here: a million records take some 150 MB, not all the
    // memory there is.
    static constexpr qint64 kUnknownCountBound = 1000000;

    TerminalReader(terminal::TermCtl &control, journal::PunchJournal *journal);

    // How the reader waits between two asks of the serial number (the pull's pause between terminal
    // commands); without one it asks again at once.
    void setPause(std::function<void(int milliseconds)> pause) { m_pause = std::move(pause); }
    // Where the database's records decide, a pull journals what it reads behind its own thread: each
    // chunk goes to the writer instead of the journal, and counts as journaled and not posted (the plan
    // learns what is posted from the journal and the database). The writer must outlive the read.
    void setJournalWriter(JournalWriter *writer) { m_writer = writer; }

    // The terminal being read: its serial number when it tells it, else the serial last read at the same
    // device id, address and port (remembered in the journal), else device id, address and port.
    // Asked before the read is prepared: a terminal may drop a prepared read for any other command.
    void identifyTerminal(qint32 terminal, const QString &deviceId, const QString &address, qint32 port);
    const QString &identity() const { return m_identity; }
    // Empty unless identity() had to fall back to device id, address and port: then what the operator
    // should know, since the same punches journaled under the serial later count as new ones.
    const QString &identityWarning() const { return m_identityWarning; }
    // The journal's meta name under which the serial identity read at a route is remembered.
    static QString rememberedIdentityName(const QString &routeIdentity);

    // The terminal's own count of its records, asked before the read (GetDeviceStatus 6); negative when
    // it did not tell. It bounds the read (recordBound).
    void setExpectedCount(qint32 count) { m_expectedCount = count; }
    // How many records a read takes before it counts as running away: the count and its margin, or
    // kUnknownCountBound for a negative (unknown) count.
    static qint64 recordBound(qint32 expectedCount);

    // ReadAllGLogData; false with the terminal's error code when the terminal refuses it.
    bool prepare(qint32 terminal, qint32 &errorCode);
    // Fetches every record of a prepared read, up to one past recordBound(); `onRecord` runs after each
    // one with what was read so far.
    TerminalRead fetchAll(qint32 terminal, const std::function<void(const TerminalRead &)> &onRecord = {});

private:
    terminal::TermCtl &m_control;
    journal::PunchJournal *m_journal;
    JournalWriter *m_writer = nullptr;
    std::function<void(int)> m_pause;
    QString m_identity;
    QString m_identityWarning;
    qint32 m_expectedCount = -1;
};

} // namespace kelvara::pull
