/*
 * Connects to a running emulator, authenticates with Hello and records one punch with
 * ControlPunch, each as one request and reply on a blocking QTcpSocket. A single QDeadlineTimer
 * bounds both exchanges, and one FrameReader is shared between them so bytes that arrive past the
 * first reply are kept for the second. Sequences 1 and 2 tie each reply to its own request, and
 * the first i32 of every reply is read as its status.
 */
#include "emulator/punchclient.h"

#include "terminal/errorcodes.h"
#include "terminal/protocol.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace kelvara::emulator {

namespace protocol = terminal::protocol;

namespace {

// Sends one request and waits for its reply; the reply's status, or nothing when the exchange failed.
std::optional<qint32> exchange(QTcpSocket &socket, protocol::FrameReader &reader, protocol::Op op, quint32 sequence,
                               const QByteArray &payload, const QDeadlineTimer &deadline, QString &message)
{
    socket.write(protocol::encodeFrame({protocol::FrameKind::Request, quint16(op), sequence, payload}));
    while (true) {
        // Frames already buffered are consumed before reading from the socket, so a reply fed in
        // during an earlier pass is used without waiting again.
        if (auto frame = reader.next()) {
            protocol::PayloadReader values(frame->payload);
            const auto status = values.i32();
            // A frame that is not a Reply, carries another sequence, or is too short to hold a
            // status is treated as a broken exchange rather than a refusal.
            if (frame->kind != protocol::FrameKind::Reply || frame->sequence != sequence || !status) {
                message = QStringLiteral("the emulator sent a reply that does not fit the request");
                return std::nullopt;
            }
            return *status;
        }
        if (reader.failed()) {
            message = QStringLiteral("bad reply: %1").arg(reader.error());
            return std::nullopt;
        }
        // Once the deadline has passed, remainingTime is 0; qMax turns that into a 1 ms wait, so
        // an expired deadline ends with "no reply" almost at once. For example, with timeoutMs
        // 5000 and a 200 ms connect, the first wait may last up to about 4800 ms.
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            message = QStringLiteral("no reply: %1").arg(socket.errorString());
            return std::nullopt;
        }
        // At most kMaxPayload bytes are taken per pass; anything further stays in the socket for
        // the next pass.
        reader.feed(socket.read(protocol::kMaxPayload));
    }
}

} // namespace

bool sendPunch(const PunchRequest &request, QString &message)
{
    // The deadline starts before connecting, so connect time counts against both exchanges. The
    // connect itself may still use the full timeoutMs.
    const QDeadlineTimer deadline(request.timeoutMs);
    QTcpSocket socket;
    socket.connectToHost(request.host, request.port);
    if (!socket.waitForConnected(request.timeoutMs)) {
        message = QStringLiteral("cannot connect to %1:%2: %3").arg(request.host).arg(request.port).arg(socket.errorString());
        return false;
    }
    protocol::FrameReader reader;
    const auto hello = exchange(socket, reader, protocol::Op::Hello, 1,
                                protocol::PayloadWriter()
                                    .i32(protocol::kVersion)
                                    .i32(request.deviceId)
                                    .i32(request.password)
                                    .str(QStringLiteral("kelvara-emulator punch"))
                                    .data(),
                                deadline, message);
    if (!hello)
        return false;
    // A non-success status is a refusal by the terminal rather than a transport failure, so it is
    // reported with the terminal's own error text.
    if (*hello != terminal::Success) {
        message = QStringLiteral("Hello refused: %1").arg(terminal::errorText(*hello));
        return false;
    }
    const auto punched = exchange(socket, reader, protocol::Op::ControlPunch, 2,
                                  protocol::PayloadWriter().i32(request.enroll).i32(request.verifyMode).data(),
                                  deadline, message);
    if (!punched)
        return false;
    if (*punched != terminal::Success) {
        message = QStringLiteral("punch refused: %1").arg(terminal::errorText(*punched));
        return false;
    }
    message = QStringLiteral("punch recorded: enroll %1, verify mode %2").arg(request.enroll).arg(request.verifyMode);
    socket.disconnectFromHost();
    return true;
}

} // namespace kelvara::emulator
