#pragma once

// One TCP connection to a terminal (or to the relay in front of it), used synchronously: every request
// blocks until its reply, a failure or the timeout. The UI thread calls the terminal control this way by
// contract, so there is no event loop to return to between request and reply.

#include "terminal/errorcodes.h"
#include "terminal/protocol.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <optional>

namespace kelvara::terminal {

class TerminalSession
{
public:
    TerminalSession() = default;
    ~TerminalSession();
    TerminalSession(const TerminalSession &) = delete;
    TerminalSession &operator=(const TerminalSession &) = delete;
    TerminalSession(TerminalSession &&) noexcept = default;
    TerminalSession &operator=(TerminalSession &&) noexcept = default;

    // Opens the connection; Success or ComPortError. An open connection is closed first.
    ErrorCode open(const QHostAddress &address, quint16 port, int timeoutMs);
    void close();
    bool isOpen() const;

    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // Called when the terminal closes an open connection by itself (it stopped, it restarted) while no
    // request is under way; never for a close of this side's own.
    void setOnLost(std::function<void()> onLost) { m_onLost = std::move(onLost); }

    // Sends one request and waits for its reply. On success the reader stands after the reply's status;
    // otherwise `error` holds the reason. Transport failures and replies that do not belong to the request
    // close the connection, because the stream can no longer be trusted; a refusal by the terminal
    // (non-zero status) keeps it open.
    std::optional<protocol::PayloadReader> call(protocol::Op op, const QByteArray &payload, qint32 &error);

private:
    std::unique_ptr<QTcpSocket> m_socket;
    protocol::FrameReader m_reader;
    quint32 m_sequence = 0;
    int m_timeoutMs = 5000;
    std::function<void()> m_onLost;
    // True while a request waits for its reply: a loss then is the request's failure, told by it.
    std::shared_ptr<bool> m_calling = std::make_shared<bool>(false);
};

} // namespace kelvara::terminal
