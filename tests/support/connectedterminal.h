#pragma once

// A terminal for tool-window tests: a fresh emulator, a RequestRecorder in front of it, and the program's
// terminal owner (TerminalAccess) connected through the recorder as terminal 1. No main window, no database.

#include "tests/support/emulatorprocess.h"
#include "terminal/terminalaccess.h"
#include "tests/support/requestrecorder.h"

#include "terminal/protocol.h"

#include <memory>

namespace kelvara::testsupport {

class ConnectedTerminal
{
public:
    ConnectedTerminal();
    ~ConnectedTerminal();

    // `arguments` go to the emulator (for example "--event-port N").
    bool start(const QStringList &arguments = {});
    QString error() const { return m_error; }

    EmulatorProcess &emulator() { return m_emulator; }
    RequestRecorder &requests() { return *m_recorder; }
    terminal::TerminalAccess &access() { return m_access; }

    // Switches an emulator fault on, addressing the terminal by its current number.
    bool setFault(terminal::protocol::Fault fault, qint32 a = 0, qint32 b = 0);
    // Makes the emulator push an event of these elements (ControlEvent).
    bool pushEvent(const QString &elementsXml);

private:
    EmulatorProcess m_emulator;
    std::unique_ptr<RequestRecorder> m_recorder;
    terminal::TerminalAccess m_access;
    QString m_error;
};

} // namespace kelvara::testsupport
