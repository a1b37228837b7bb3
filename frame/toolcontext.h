#pragma once

// What a tool window gets from the program, passed to its constructor. A window reaches the terminal, the
// database, the settings, message boxes and the time only through this; it never sees the main window, so
// it can be built and tested with an emulated terminal alone.
//
// Owners: the terminal::TerminalAccess and the SettingsStore belong to whoever made the context (the main window
// for the program's run); the context only points at them, and they outlive every window made with it.

#include "terminal/terminalaccess.h"

#include <QDateTime>
#include <QMessageBox>
#include <QString>
#include <functional>

namespace kelvara::seams {
class SettingsStore;
}
namespace kelvara::journal {
class PunchJournal;
}

namespace kelvara::frame {

struct ToolContext
{
    using MessageBox = std::function<QMessageBox::StandardButton(
        QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)>;

    terminal::TerminalAccess &terminal;
    // The name of the attendance database connection (QSqlDatabase::database(name)); empty when the
    // program has none, and a window that needs it must then say so instead of failing.
    QString databaseConnection;
    seams::SettingsStore *settings = nullptr;
    // The punch journal, which keeps what is read from the terminal's attendance log and lets the rule that
    // reads and checks every punch before the log is emptied work; null when the program has none.
    journal::PunchJournal *journal = nullptr;
    // The local enrolment database's file; empty: beside the program, else in the per-user data folder.
    QString enrolmentDatabase;
    // Seams a test can replace; by default the program's message boxes (seams::Dialogs, which tests can also
    // answer in advance) and the clock the scheduler uses.
    MessageBox messageBox;
    std::function<QDateTime()> now;

    explicit ToolContext(terminal::TerminalAccess &access);
};

} // namespace kelvara::frame
