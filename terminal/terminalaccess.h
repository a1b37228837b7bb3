#pragma once

// The one terminal of the program and who is using it.
//
// Ownership: TerminalAccess owns the terminal control (TermCtl1), the terminal number every command
// addresses and the route the terminal is reached by, and it is the only place that knows who holds the
// terminal right now: a pull, an emptying of the terminal's log, or one command of a tool window. The
// main window (or the headless pull) creates it and keeps it for the whole run; the pull and the tool
// windows are handed it, never the main window.
//
// Everything runs on the UI thread, but long work lets pending events run (a button, the scheduler's tick)
// and the terminal protocol is one request at a time on one connection: a pull starts by reconnecting,
// which would cut a tool window's read in half, and a tool window's lock/release pair would release the
// terminal under a running pull. So whoever talks to the terminal first takes a Claim; a second claim while
// one is held is refused with a text that says who holds it, and the refused caller sends nothing.

#include "terminal/termctl.h"
#include "terminal/textlanguage.h"

#include <QObject>
#include <QString>

#include <optional>

namespace kelvara::terminal {

// How the program reaches the terminal: a 15-character device id connects through the relay, else the
// address and port. A terminal that gives no serial number is named in the punch journal by this, so
// everyone who reads punches must name them the same way.
struct TerminalRoute
{
    QString deviceId;
    QString address;
    qint32 port = 0;
};

enum class TerminalHolder
{
    None,
    Pull,       // a pull or "Lihat Data"
    Emptying,   // from the check of the terminal's log until it is emptied or kept
    ToolWindow, // one command of a tool window
};

class TerminalAccess : public QObject
{
    Q_OBJECT

public:
    explicit TerminalAccess(QObject *parent = nullptr);
    ~TerminalAccess() override;

    TermCtl &control() { return *m_control; }

    // The terminal number (MachineNumber) of every command; 1 until someone connects.
    qint32 machineNumber() const { return m_machineNumber; }
    // A change (a relayed connection's answer, a tool window writing the terminal's device id) is what
    // every later command and the next pull use.
    void setMachineNumber(qint32 number);
    // The route the program connects by (the main window's fields, the headless pull's settings).
    const TerminalRoute &route() const { return m_route; }
    void setRoute(const TerminalRoute &route) { m_route = route; }
    // How a connection by the route went.
    struct Connection
    {
        bool connected = false;
        qint32 relayMode = 0; // through the relay: how it connected, or why not
        qint32 errorCode = 0; // directly: the control's last error when it failed
    };
    // Connects the control by the route: through the relay when the device id has 15 characters (the
    // terminal number becomes the relay's answer, 0 when it failed), else directly as terminal
    // `terminal`, which becomes the number once connected. The password of a connection that succeeds
    // is kept, so that a command can reconnect a terminal whose connection was lost.
    Connection connectByRoute(qint32 terminal, qint32 password);
    // Opens the connection again by the route when it was lost after a successful connection; true when
    // a connection is open afterwards.
    bool reconnect();
    // The operator closed the connection: no command opens it again until the next connection.
    void closeConnection();
    // The terminal went away (its connection dropped, or a command could not reach it); `reason` says how.
    void reportLost(const QString &reason);

    // Held for as long as it lives; an empty claim (false) was refused and says why.
    class Claim
    {
    public:
        Claim(Claim &&other) noexcept;
        Claim &operator=(Claim &&) = delete;
        Claim(const Claim &) = delete;
        ~Claim();

        explicit operator bool() const { return m_access != nullptr; }
        QString refusal() const { return m_refusal; }

    private:
        friend class TerminalAccess;
        explicit Claim(TerminalAccess *access, QString refusal = {})
            : m_access(access), m_refusal(std::move(refusal))
        {
        }
        TerminalAccess *m_access;
        QString m_refusal;
    };

    // `description` names the holder for others' refusals ("penarikan data", a window's caption); a refused
    // claim's text is in the asker's `language`.
    Claim claim(TerminalHolder holder, const QString &description,
                TextLanguage language = TextLanguage::Indonesian);

    TerminalHolder holder() const { return m_holder; }
    bool isHeld() const { return m_holder != TerminalHolder::None; }
    // "Mesin sedang dipakai (penarikan data)"; "The terminal is in use by a pull of its attendance log".
    QString holderText(TextLanguage language = TextLanguage::Indonesian) const;
    // What a refused caller shows: who holds the terminal, and that nothing was sent.
    QString refusalText(TextLanguage language = TextLanguage::Indonesian) const;

Q_SIGNALS:
    // The terminal is free again. Work that was put off while it was held may start now.
    void released();
    void machineNumberChanged(qint32 number);
    // The terminal stopped answering; the next command or pull reconnects.
    void terminalLost(const QString &reason);
    // It answers again after it was lost.
    void terminalAnswered();

private:
    void release();

    TermCtl *m_control;
    qint32 m_machineNumber = 1;
    TerminalRoute m_route;
    std::optional<qint32> m_password; // none: never connected
    bool m_lost = false;
    TerminalHolder m_holder = TerminalHolder::None;
    QString m_description;
};

} // namespace kelvara::terminal
