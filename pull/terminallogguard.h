#pragma once

// Before the terminal's attendance log is emptied, every punch it holds is read into the punch journal
// and the ones that have not reached the database are counted, so the operator is told what emptying
// would lose before it is lost.

#include "terminal/textlanguage.h"

#include <QString>

namespace kelvara::terminal {
class TermCtl;
}
namespace kelvara::journal {
class PunchJournal;
}

namespace kelvara::pull {

struct TerminalLogCheck
{
    bool reachable = false; // the terminal could be locked for the read
    bool complete = false;  // every record was read
    qint32 records = 0;
    qint64 unposted = 0; // punches of the terminal not (yet) in the database
    QString error;       // why the read did not complete
};

// Reads the whole attendance log of a connected terminal into the journal. Nothing is posted. The
// terminal stays locked after a successful lock, so that no punch can arrive between this check and the
// emptying it guards; the caller releases it (emptying releases it too).
TerminalLogCheck checkTerminalLog(terminal::TermCtl &control, journal::PunchJournal *journal, qint32 terminal,
                                  const QString &deviceId, const QString &address, qint32 port);

// The second question before emptying, in the asking window's language, or empty text when no punch would
// be lost.
QString unpostedWarning(const TerminalLogCheck &check,
                        terminal::TextLanguage language = terminal::TextLanguage::Indonesian);

} // namespace kelvara::pull
