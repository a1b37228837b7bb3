/*
 * Sends a request over a fresh TCP connection each time: a Hello with sequence 1, then the request
 * itself with sequence 2. Each reply is read through a FrameReader, and its status is the first
 * i32 of its payload.
 */
#include "tests/support/rawterminal.h"

#include <QTcpSocket>

namespace kelvara::testsupport {

using namespace terminal::protocol;

namespace {

constexpr int kTimeoutMs = 5000;

std::optional<qint32> exchange(QTcpSocket &socket, FrameReader &reader, quint32 sequence, Op op,
                               const QByteArray &payload)
{
    socket.write(encodeFrame({FrameKind::Request, quint16(op), sequence, payload}));
    if (!socket.waitForBytesWritten(kTimeoutMs))
        return std::nullopt;
    for (;;) {
        if (const auto frame = reader.next()) {
            // A reply that does not answer this request ends the exchange with nothing; it is not
            // skipped.
            if (frame->sequence != sequence || frame->op != quint16(op))
                return std::nullopt;
            return PayloadReader(frame->payload).i32();
        }
        // A malformed stream, or 5 s with no data, ends the exchange.
        if (reader.failed() || !socket.waitForReadyRead(kTimeoutMs))
            return std::nullopt;
        reader.feed(socket.readAll());
    }
}

} // namespace

std::optional<qint32> rawRequest(quint16 port, qint32 terminal, qint32 password, Op op,
                                 const QByteArray &payload)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(kTimeoutMs))
        return std::nullopt;
    FrameReader reader;
    const auto hello =
        exchange(socket, reader, 1, Op::Hello,
                 PayloadWriter().i32(1).i32(terminal).i32(password).str(QStringLiteral("test")).data());
    // A non-zero Hello status is returned as it is, and so is an empty result, since an empty
    // optional never equals 0. The request is therefore sent only after an accepted Hello.
    if (hello != 0)
        return hello;
    return exchange(socket, reader, 2, op, payload);
}

bool setFault(quint16 port, qint32 terminal, qint32 password, Fault fault, qint32 a, qint32 b)
{
    const auto status = rawRequest(port, terminal, password, Op::ControlFault,
                                   PayloadWriter().i32(qint32(fault)).i32(a).i32(b).data());
    // An empty result and a non-zero status both give false.
    return status == 0;
}

} // namespace kelvara::testsupport
