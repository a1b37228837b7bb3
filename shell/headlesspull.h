#pragma once

// The pull without a window: what an administrator runs from cron or a service manager. It takes the
// same settings the main window stores (and the database parameters the window is given), runs one
// pull and prints what the window would show.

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
    ExitShortfall = 6, // fewer records read than the terminal holds
    ExitJournal = 7,   // the journal could not be exported, or the punches to post again not marked
    ExitNotPosted = 8, // some punches are not in the database: a posting failed, or the database was
                       // lost mid-pull and one reconnect did not bring it back; the next pull posts them
    ExitTerminalRefused = 9, // the terminal refused the password or terminal number: retrying will not help
    ExitDatabaseBusy = 10,   // another program kept the attendance table's lock for the whole timeout
    ExitInterrupted = 11,    // SIGTERM, SIGINT or SIGHUP: the batch in flight was finished and recorded
    ExitAbsenceMarking = 12, // the day's absence rows could not be written; the punches were posted
};

class CommandLine;

// Runs a parsed command line that opens no window: help, version, a pull or a journal export. Needs a
// QCoreApplication, and nothing of a display. Returns the exit code.
int runCommandLine(const CommandLine &commandLine, QTextStream &out, QTextStream &err);

} // namespace kelvara::shell
