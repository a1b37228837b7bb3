#include "emulator/session.h"

#include "emulator/emulator.h"
#include "emulator/operations.h"

#include <QTimer>

namespace kelvara::emulator {

namespace protocol = terminal::protocol;

namespace {
// Bounded reads keep one client from making the process buffer without limit: what is not read stays
// in the kernel and TCP slows the sender down.
constexpr qint64 kReadChunk = 256 * 1024;
constexpr qint64 kSocketBuffer = 2 * (protocol::kMaxPayload + protocol::kHeaderSize);
// A client that sends requests but does not read the replies is not served further until it catches up.
constexpr qint64 kMaxUnsent = 4 * (protocol::kMaxPayload + protocol::kHeaderSize);
} // namespace

Session::Session(Emulator &emulator, QTcpSocket *socket, bool onRelayPort, QObject *parent)
    : QObject(parent), m_emulator(emulator), m_socket(socket),
      m_stage(onRelayPort ? Stage::RelayHello : Stage::Hello)
{
    socket->setParent(this);
    socket->setReadBufferSize(kSocketBuffer);
    connect(socket, &QTcpSocket::readyRead, this, &Session::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &Session::processFrames);
    connect(socket, &QTcpSocket::disconnected, this, [this] { Q_EMIT closed(this); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
            Q_EMIT closed(this);
    });
    QTimer::singleShot(emulator.helloTimeoutMs(), this, [this] {
        // A relay connection that handed out the direct address is closed by its client; one that
        // never got as far as a session is not worth a slot either.
        if (m_stage == Stage::Ready || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_socket->abort();
        Q_EMIT closed(this);
    });
}

Session::~Session() = default;

QHostAddress Session::peerAddress() const
{
    return m_socket ? m_socket->peerAddress() : QHostAddress();
}

QHostAddress Session::localAddress() const
{
    return m_socket ? m_socket->localAddress() : QHostAddress();
}

void Session::onReadyRead()
{
    processFrames();
}

void Session::processFrames()
{
    while (m_socket && !m_waiting && !m_closing && m_socket->bytesToWrite() < kMaxUnsent) {
        auto frame = m_reader.next();
        if (!frame) {
            if (m_reader.failed()) {
                qWarning("closing connection from %s: %s", qPrintable(peerAddress().toString()),
                         qPrintable(m_reader.error()));
                m_closing = true;
                m_socket->abort();
                Q_EMIT closed(this);
                return;
            }
            if (m_socket->bytesAvailable() == 0)
                return;
            m_reader.feed(m_socket->read(kReadChunk));
            continue;
        }
        if (frame->kind != protocol::FrameKind::Request) {
            qWarning("closing connection from %s: a frame that is not a request",
                     qPrintable(peerAddress().toString()));
            m_closing = true;
            m_socket->abort();
            Q_EMIT closed(this);
            return;
        }
        deliver(*frame, handleRequest(m_emulator, *this, *frame));
    }
}

void Session::deliver(const protocol::Frame &request, const Reply &reply)
{
    // The reply that switches a fault on is not itself subject to it.
    const bool control = request.op == quint16(protocol::Op::ControlFault);
    const int delay = control ? 0 : m_emulator.faults().replyDelay();
    if (delay <= 0) {
        write(request, reply);
        return;
    }
    // A timer, not a sleep: the other sessions go on meanwhile; this one reads nothing until it has answered.
    m_waiting = true;
    QTimer::singleShot(delay, this, [this, request, reply] {
        m_waiting = false;
        write(request, reply);
        processFrames();
    });
}

void Session::write(const protocol::Frame &request, const Reply &reply)
{
    if (!m_socket || m_closing)
        return;
    QByteArray bytes;
    if (request.op != quint16(protocol::Op::ControlFault) && m_emulator.faults().takeMalformedReply()) {
        bytes = QByteArrayLiteral("this is not a terminal frame at all");
    } else {
        bytes =
            protocol::encodeFrame({protocol::FrameKind::Reply, request.op, request.sequence, reply.payload});
        if (reply.cutAt >= 0)
            bytes.truncate(protocol::kHeaderSize + reply.cutAt);
    }
    m_socket->write(bytes);
    if (reply.cutAt >= 0 || reply.closeAfter) {
        m_closing = true;
        m_socket->disconnectFromHost(); // sends what was written, then closes
    }
}

} // namespace kelvara::emulator
