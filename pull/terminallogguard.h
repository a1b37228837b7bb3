#pragma once

// Before the terminal's attendance log is emptied, every punch it holds is read into the punch journal
// and the ones that have not reached the database are counted, so the operator is told what emptying
// would lose before it is lost.

#include "terminal/terminalaccess.h"

#include <QString>

#include <functional>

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
                                  const terminal::TerminalRoute &route);

// The second question before emptying, or empty text when no punch would be lost.
QString unpostedWarning(const TerminalLogCheck &check);

enum class EmptyingCheck
{
    Proceed,  // nothing would be lost, or the operator said to go on
    Kept,     // the operator kept the log
    NoDevice, // the terminal could not be locked, so nothing was read: it must not be emptied now
};

// The rule every way of emptying the terminal's attendance log goes through (the main window, the
// progress log, the log window, clearing the whole terminal): check the log, and when punches would be
// lost ask `confirmLoss` with the warning. The terminal is left locked unless it could not be locked;
// the caller empties it and releases it.
EmptyingCheck checkBeforeEmptying(terminal::TermCtl &control, journal::PunchJournal *journal, qint32 terminal,
                                  const terminal::TerminalRoute &route,
                                  const std::function<bool(const QString &warning)> &confirmLoss);

} // namespace kelvara::pull
