#pragma once

// The way every tool window sends a command to the terminal, written once:
//
//   claim the terminal (refused: say who holds it, send nothing)
//   "Working..." (or "Waiting..."), let pending events run
//   EnableDevice(terminal, 0)            -- "No Device" when it fails, and nothing else is sent
//   the operation
//   its success text, or ErrorText(GetLastError) when it failed
//   EnableDevice(terminal, -1)
//
// The exceptions some commands need are fields of TerminalCommand: no lock/release pair, events let run
// after the command, a success test of the operation's own (it returns the outcome), a success that leaves
// the busy text in place, or no busy text at all.

#include "terminal/terminalaccess.h"

#include <QString>
#include <functional>
#include <optional>

namespace kelvara::terminal {

// What an operation did. On failure the command shows the text of the terminal's last error, unless the
// operation names its failure itself (a pass that knows which of its calls failed).
struct CommandOutcome
{
    bool succeeded = false;
    std::optional<QString> text; // shown on success (none leaves the busy text in place), or on failure
                                 // instead of the last error's text

    static CommandOutcome success(const QString &text) { return {true, text}; }
    static CommandOutcome successKeepingMessage() { return {true, std::nullopt}; }
    static CommandOutcome failure() { return {false, std::nullopt}; }
    // A failure whose text the operation kept: after several calls the last error may be a later call's.
    static CommandOutcome failure(const QString &text) { return {false, text}; }
    // The usual case: the operation's Boolean result and the text shown when it is true.
    static CommandOutcome of(bool ok, const QString &successText)
    {
        return ok ? success(successText) : failure();
    }
};

struct TerminalCommand
{
    // Called with the control and the terminal number the command addresses.
    using Operation = std::function<CommandOutcome(TermCtl &, qint32 terminal)>;

    QString busyText = QStringLiteral("Working..."); // empty: nothing is shown before the operation
    bool lockTerminal = true;                        // the EnableDevice pair around the operation
    bool processEventsAfter = false;                 // let pending events run once it is over
    std::function<void()> prepare = {};              // after the busy text, before anything is sent
    Operation operation = {};
};

// Runs commands of one window: `holderName` is how others' refusals name it, `showMessage` writes the
// window's message label, `language` is the window's, for the texts the runner adds.
class CommandRunner
{
public:
    CommandRunner(TerminalAccess &access, QString holderName,
                  std::function<void(const QString &)> showMessage,
                  TextLanguage language = TextLanguage::English);

    // True when the operation ran and succeeded.
    bool run(const TerminalCommand &command);

    // The control's last error code (GetLastError), and its ErrorText.
    static qint32 lastErrorCode(TermCtl &control);
    static QString lastErrorText(TermCtl &control);

private:
    TerminalAccess &m_access;
    QString m_holderName;
    std::function<void(const QString &)> m_showMessage;
    TextLanguage m_language;
    bool m_running = false; // a command of this window is under way (its events let another click in)
};

} // namespace kelvara::terminal
