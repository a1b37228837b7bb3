#pragma once

// Reading a terminal's attendance log into the punch journal: the one reader behind the pull, "Lihat
// Data" and the check before the log is emptied. Every record the terminal holds is read, however many
// (a terminal keeps 100000 and more), in chunks, and each chunk is journaled before the next is fetched,
// so a read that breaks off keeps what it got.

#include "punchrecord.h"

#include <QList>
#include <QString>
#include <functional>

namespace kelvara::terminal {
class TermCtl;
}
namespace kelvara::journal {
class PunchJournal;
}

namespace kelvara::shell {

struct TerminalRead
{
    QList<posting::PunchRecord> records; // every record read, in the terminal's order
    QList<bool> alreadyPosted;           // per record: the journal has it as posted by an earlier pull
    // Per record: the journal holds it, so its posting can be recorded (always true without a journal
    // or with one that could not be opened: then every record is posted, as the pull always did).
    QList<bool> journaled;
    qint32 fetchError = 0; // why fetching stopped: the end of the log (LogEnd) or a failure
    QString journalError;  // a journal problem; it never stops the read

    // Read to the end of the log, not broken off.
    bool completed() const;
};

class TerminalReader
{
public:
    static constexpr int kChunkSize = 200;

    TerminalReader(terminal::TermCtl &control, journal::PunchJournal *journal);

    // The terminal being read: its serial number when it tells it, else device id, address and port.
    // Asked before the read is prepared: a terminal may drop a prepared read for any other command.
    void identifyTerminal(qint32 terminal, const QString &deviceId, const QString &address, qint32 port);
    const QString &identity() const { return m_identity; }

    // ReadAllGLogData; false with the terminal's error code when the terminal refuses it.
    bool prepare(qint32 terminal, qint32 &errorCode);
    // Fetches every record of a prepared read; `onRecord` runs after each one with what was read so far.
    TerminalRead fetchAll(qint32 terminal, const std::function<void(const TerminalRead &)> &onRecord = {});

private:
    terminal::TermCtl &m_control;
    journal::PunchJournal *m_journal;
    QString m_identity;
};

} // namespace kelvara::shell
