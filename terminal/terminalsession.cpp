#include "terminal/terminalsession.h"

#include <QDeadlineTimer>
#include <QScopeGuard>

namespace kelvara::terminal {

using namespace protocol;

TerminalSession::~TerminalSession()
{
    close();
}

ErrorCode TerminalSession::open(const QHostAddress &address, quint16 port, int timeoutMs)
{
    close();
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(address, port);
    if (!socket->waitForConnected(timeoutMs))
        return ComPortError;
    // Requests are small and strictly one at a time: waiting for Nagle would only add latency.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_onLost) {
        QObject::connect(socket.get(), &QAbstractSocket::disconnected, socket.get(),
                         [onLost = m_onLost, calling = m_calling] {
                             if (!*calling)
                                 onLost();
                         });
    }
    m_socket = std::move(socket);
    m_reader = FrameReader();
    return Success;
}

void TerminalSession::close()
{
    if (m_socket) {
        m_socket->disconnect(); // a close of our own is no loss to report
        m_socket->abort();
        m_socket.reset();
    }
    m_reader = FrameReader();
}

bool TerminalSession::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

std::optional<PayloadReader> TerminalSession::call(Op op, const QByteArray &payload, qint32 &error)
{
    if (!isOpen()) {
        error = ComPortError;
        return std::nullopt;
    }
    const auto dropWith = [&](ErrorCode code) {
        close();
        error = code;
        return std::nullopt;
    };

    *m_calling = true;
    const auto answered = qScopeGuard([calling = m_calling] { *calling = false; });
    const QDeadlineTimer deadline(m_timeoutMs);
    const Frame request{FrameKind::Request, quint16(op), ++m_sequence, payload};
    if (m_socket->write(encodeFrame(request)) < 0)
        return dropWith(WriteFail);
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(deadline.remainingTime()))) {
            // A terminal that went away is a broken connection like any other (ReadFail); WriteFail is kept
            // for a request that could not go out on a connection that is still there.
            const bool gone = m_socket->error() == QAbstractSocket::RemoteHostClosedError ||
                              m_socket->state() != QAbstractSocket::ConnectedState;
            return dropWith(gone ? ReadFail : WriteFail);
        }
    }

    for (;;) {
        if (auto frame = m_reader.next()) {
            if (frame->kind != FrameKind::Reply || frame->op != quint16(op) ||
                frame->sequence != request.sequence)
                return dropWith(ReadFail);
            PayloadReader reader(frame->payload);
            const auto status = reader.i32();
            if (!status)
                return dropWith(ReadFail);
            if (*status != Success) {
                // A refusal must be one of the codes the caller can show; anything else is a broken reply.
                if (errorText(*status).isEmpty())
                    return dropWith(ReadFail);
                error = *status;
                return std::nullopt;
            }
            error = Success;
            return reader;
        }
        if (m_reader.failed())
            return dropWith(ReadFail);
        // Take what already arrived before waiting: a terminal that replies and hangs up at once must
        // still have its reply read.
        if (m_socket->bytesAvailable() > 0) {
            m_reader.feed(m_socket->readAll());
            continue;
        }
        if (deadline.hasExpired() || !m_socket->waitForReadyRead(int(deadline.remainingTime())))
            return dropWith(ReadFail);
    }
}

} // namespace kelvara::terminal
