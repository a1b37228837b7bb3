#pragma once

// The pull without a window: what an administrator runs from cron or a service manager. It takes the
// same settings the main window stores (and the database parameters the window is given), runs one
// pull and prints what the window would show.

#include <QStringList>
#include <QTextStream>

namespace kelvara::shell {

enum HeadlessExit
{
    ExitCompleted = 0,
    ExitUsage = 1,
    ExitTerminalUnreachable = 2,
    ExitDatabaseUnreachable = 3,
    ExitTerminalLocked = 4,
    ExitReadBroken = 5,
    ExitShortfall = 6,    // fewer records read than the terminal holds
    ExitJournal = 7,      // the journal could not be exported, or the punches to post again not marked
    ExitNotPosted = 8,    // some punches are not in the database: a posting failed, or the database was lost
                          // mid-pull and one reconnect did not bring it back; the next pull posts them
    ExitDatabaseBusy = 9, // another program kept the attendance table's lock for the whole timeout
};

// True when the command line asks for a headless run (the program then creates no window).
bool isHeadlessCommandLine(const QStringList &arguments);

// Runs the headless command; `arguments` as from QCoreApplication::arguments(). Returns the exit code.
int runHeadless(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace kelvara::shell
