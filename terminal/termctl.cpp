/*
 * Implements TermCtl, the client-side control of a terminal, on top of TermCtlPrivate, which holds
 * the session, the timeout, the last error code, the record cursors and the event capture. Each
 * operation goes through call, which refuses oversized requests, sends the payload on the session
 * and keeps the reply status in lastError. finish then demands that the reply was read exactly and
 * drops the connection otherwise. ConnectByIP opens a session and sends Hello. ConnectP2p asks a
 * relay for the terminal, tries its direct address first and otherwise bridges through the relay.
 * GetTerminalIP finds a terminal over UDP, and event capture is handed to an EventCapture child
 * whose signal feeds OnReceiveEventXML.
 */
#include "terminal/termctl.h"
#include "terminal/termctl_p.h"

#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace kelvara::terminal {

using namespace protocol;

namespace {

// openSession waits for the shorter of this and the configured timeout.
constexpr int kConnectTimeoutMs = 3000;
// The relay's direct address is tried first; on another network it is unreachable, and waiting long for
// it would only delay the relayed connection.
constexpr int kDirectConnectTimeoutMs = 1000;
// A device id of any other length is refused before the relay is contacted, with mode
// DeviceNotFound.
constexpr int kDeviceIdLength = 15;
constexpr qint32 kHelloVersion = 1;
const QString kClientName = QStringLiteral("kelvara");

// Reported to the caller of ConnectP2p through its mode argument.
enum ConnectionMode : qint32
{
    ServerUnreachable = 1,
    DeviceNotFound = 2,
    PasswordMismatch = 3,
    Relayed = 4,
    DirectLocal = 5,
};

std::optional<quint16> validPort(qint32 port)
{
    // Refuses 0, negative values and anything outside 16 bits, such as 70000.
    if (port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

} // namespace

std::optional<QHostAddress> parseIPv4(const QString &text)
{
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        // The digit check above means this cannot fail; a value of up to 999 is caught by the
        // range check.
        const uint byte = part.toUInt();
        if (byte > 255)
            return std::nullopt;
        value = (value << 8) | byte;
    }
    return QHostAddress(value);
}

TermCtlPrivate::TermCtlPrivate(TermCtl *owner) : q(owner), events(new EventCapture(owner))
{
    // Events the capture receives reach TermCtl's OnReceiveEventXML slot.
    QObject::connect(events, &EventCapture::eventXml, q, &TermCtl::OnReceiveEventXML);
}

std::optional<PayloadReader> TermCtlPrivate::call(Op op, const PayloadWriter &request)
{
    // The terminal would refuse the frame and hang up; an oversized argument is the caller's mistake.
    if (quint64(request.data().size()) > kMaxPayload) {
        // The request is not sent at all; InvalidParam tells the caller that the argument was too
        // big.
        lastError = InvalidParam;
        return std::nullopt;
    }
    qint32 error = Success;
    // lastError takes whatever status the session reports, so a successful call replaces an
    // earlier error.
    auto reply = session.call(op, request.data(), error);
    lastError = error;
    return reply;
}

bool TermCtlPrivate::finish(const PayloadReader &reply)
{
    // A wrong-typed value or leftover bytes means the two ends disagree on the reply's layout.
    // Later replies cannot be trusted, so the connection is dropped and the call fails with
    // ReadFail.
    if (!reply.ok() || !reply.atEnd()) {
        dropConnection();
        return fail(ReadFail);
    }
    return succeed();
}

bool TermCtlPrivate::command(Op op, const PayloadWriter &request)
{
    // Used by operations whose reply carries nothing after its status.
    const auto reply = call(op, request);
    return reply && finish(*reply);
}

void TermCtlPrivate::dropConnection()
{
    session.close();
}

bool TermCtlPrivate::openSession(TerminalSession &target, const QHostAddress &address, quint16 port,
                                 int connectTimeoutMs)
{
    // The session is given the current timeout before it opens, which the temporary direct session
    // in ConnectP2p needs.
    target.setTimeout(timeoutMs);
    // With a timeout of 500 ms, the connect wait is 500 ms, not 3000.
    const ErrorCode code = target.open(address, port, qMin(connectTimeoutMs, timeoutMs));
    return code == Success ? succeed() : fail(code);
}

std::optional<qint32> TermCtlPrivate::hello(qint32 terminal, qint32 password)
{
    auto reply =
        call(Op::Hello, PayloadWriter().i32(kHelloVersion).i32(terminal).i32(password).str(kClientName));
    if (!reply)
        return std::nullopt;
    // If this read or the serial read fails, finish sees it and the id is never used.
    const auto id = reply->i32();
    reply->str(); // the serial number; GetSerialNumber asks for it when a window wants it
    if (!finish(*reply))
        return std::nullopt;
    // `id` is only dereferenced after finish succeeded, because a reader that is still ok had
    // every read succeed.
    deviceId = *id;
    return id;
}

TermCtl::TermCtl(QObject *parent) : QObject(parent), d(std::make_unique<TermCtlPrivate>(this))
{
    // A session that is lost on its own surfaces as the connectionLost signal.
    d->session.setOnLost([this] { Q_EMIT connectionLost(); });
}

bool TermCtl::isConnected() const
{
    return d->session.isOpen();
}

// The event capture is a child object and closes its ports itself when it goes.
TermCtl::~TermCtl() = default;

void TermCtl::setTimeout(int milliseconds)
{
    // Zero or less would mean "no time at all" to some waits and "forever" to others.
    d->timeoutMs = qMax(1, milliseconds);
    // The open session takes the new timeout at once, and later sessions get it in openSession.
    d->session.setTimeout(d->timeoutMs);
}

int TermCtl::timeout() const
{
    return d->timeoutMs;
}

void TermCtl::setDiscoveryTarget(const QHostAddress &address, quint16 port)
{
    d->discoveryAddress = address;
    d->discoveryPort = port;
}

void TermCtl::setSerialPortPath(qint32 comPort, const QString &path)
{
    d->serialPaths.insert(comPort, path);
}

QString TermCtl::serialPortPath(qint32 comPort) const
{
    // An explicit mapping wins; otherwise COM1 maps to /dev/ttyS0. Numbers below 1 give an empty
    // path, which StartEventCapture refuses.
    if (const auto it = d->serialPaths.constFind(comPort); it != d->serialPaths.constEnd())
        return *it;
    if (comPort < 1)
        return {};
    return QStringLiteral("/dev/ttyS%1").arg(comPort - 1);
}

qint32 TermCtl::ReadMark() const
{
    return d->readMark;
}

void TermCtl::SetReadMark(qint32 value)
{
    // Stored as 0 or 1, so 5 reads back as 1.
    d->readMark = value != 0 ? 1 : 0;
}

bool TermCtl::acceptsAddress(const QString &address, qint32 port)
{
    return parseIPv4(address) && validPort(port);
}

bool TermCtl::ConnectByIP(qint32 terminal, const QString &address, qint32 port, qint32 password)
{
    // The cursors and device id are reset even when the new address then turns out invalid.
    Disconnect();
    const auto host = parseIPv4(address);
    const auto tcpPort = validPort(port);
    if (!host || !tcpPort)
        return d->fail(InvalidParam);
    if (!d->openSession(d->session, *host, *tcpPort, kConnectTimeoutMs))
        return false;
    // A refused Hello closes the session just opened, so isConnected() reports false afterwards.
    if (!d->hello(terminal, password)) {
        d->dropConnection();
        return false;
    }
    return d->succeed();
}

qint32 TermCtl::ConnectP2p(const QString &deviceId, const QString &address, qint32 port, qint32 password,
                           qint32 &mode)
{
    Disconnect();
    // Starting at ServerUnreachable gives every early return a defined mode.
    mode = ServerUnreachable;
    if (deviceId.size() != kDeviceIdLength) {
        mode = DeviceNotFound;
        d->fail(InvalidParam);
        return 0;
    }
    const auto relayHost = parseIPv4(address);
    const auto relayPort = validPort(port);
    if (!relayHost || !relayPort) {
        d->fail(InvalidParam);
        return 0;
    }

    if (!d->openSession(d->session, *relayHost, *relayPort, kConnectTimeoutMs))
        return 0;
    auto reply = d->call(Op::RelayHello, PayloadWriter().str(deviceId).i32(password));
    if (!reply) {
        // A relay refusal of NonCarryOut means DeviceNotFound and InvalidParam means
        // PasswordMismatch; any other failure counts as ServerUnreachable.
        static const QHash<qint32, qint32> modeOfRefusal = {{NonCarryOut, DeviceNotFound},
                                                            {InvalidParam, PasswordMismatch}};
        mode = modeOfRefusal.value(d->lastError, ServerUnreachable);
        d->dropConnection();
        return 0;
    }
    const auto directAddress = reply->str();
    const auto directPort = reply->i32();
    // A failed finish has already dropped the connection, and mode stays ServerUnreachable.
    if (!d->finish(*reply))
        return 0;

    // Direct first: a terminal on this network answers faster and spares the relay. The relay connection
    // stays open meanwhile, so a direct address that leads nowhere still leaves the relayed way.
    if (const auto host = parseIPv4(*directAddress); host && validPort(*directPort)) {
        // A separate session, so the relay connection stays in d->session while the direct address
        // is tried.
        TerminalSession direct;
        if (d->openSession(direct, *host, quint16(*directPort), kDirectConnectTimeoutMs)) {
            // The swap lets hello run on the direct connection through d->session, while `direct`
            // holds the relay.
            std::swap(d->session, direct);
            // Terminal 0 is accepted by any terminal, but a device id of 0 cannot be addressed, so
            // it does not count as success.
            if (const auto id = d->hello(0, password); id && *id != 0) {
                mode = DirectLocal;
                d->succeed();
                return *id; // `direct` now holds the relay connection and closes it
            }
            // Swapping back makes the relay connection current again, and the failed direct one is
            // left in `direct`.
            std::swap(d->session, direct);
        }
    }

    // After RelayBridge the same connection carries the terminal's own session, so the next Hello
    // reaches the terminal.
    if (!d->command(Op::RelayBridge, PayloadWriter())) {
        d->dropConnection();
        return 0;
    }
    const auto id = d->hello(0, password);
    if (!id || *id == 0) {
        if (id)
            d->fail(ReadFail); // a terminal without a device id cannot be addressed
        // An InvalidParam from Hello is read as a wrong password; every other failure counts as
        // ServerUnreachable.
        mode = d->lastError == InvalidParam ? PasswordMismatch : ServerUnreachable;
        d->dropConnection();
        return 0;
    }
    mode = Relayed;
    d->succeed();
    return *id;
}

void TermCtl::Disconnect()
{
    d->dropConnection();
    // Resetting the cursors keeps reads after a reconnect from continuing a previous terminal's
    // position.
    d->generalLogCursor = RecordCursor();
    d->superLogCursor = RecordCursor();
    d->userCursor = RecordCursor();
    d->deviceId = 0;
}

void TermCtl::GetLastError(qint32 &code)
{
    code = d->lastError;
}

bool TermCtl::GetTerminalIP(const QString &productName, qint32 terminal, QString &address)
{
    QUdpSocket socket;
    // Binding to an ephemeral port on any IPv4 address lets answers come back to this socket.
    if (!socket.bind(QHostAddress::AnyIPv4, 0))
        return d->fail(ComPortError);
    const QByteArray query =
        encodeFrame({FrameKind::DiscoveryQuery, 0, 1, PayloadWriter().str(productName).i32(terminal).data()});
    if (socket.writeDatagram(query, d->discoveryAddress, d->discoveryPort) != query.size())
        return d->fail(WriteFail);

    // One deadline covers all waiting: with 3000 ms and a stray datagram handled at 1000 ms, 2000
    // ms remain.
    const QDeadlineTimer deadline(d->timeoutMs);
    while (!deadline.hasExpired()) {
        // Waits only when nothing is queued; a false return means the time ran out, which ends the
        // search.
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        while (socket.hasPendingDatagrams() && !deadline.hasExpired()) {
            // Anything on this port that is not a sane answer is someone else's traffic: skip it. A
            // steady stream of it must not hold the call past its timeout.
            const auto frame = decodeDatagram(socket.receiveDatagram().data());
            if (!frame || frame->kind != FrameKind::DiscoveryAnswer)
                continue;
            PayloadReader reader(frame->payload);
            const auto text = reader.str();
            // An answer counts only if its payload is exactly one string that parses as IPv4 text.
            if (!text || !reader.atEnd() || !parseIPv4(*text))
                continue;
            address = text->trimmed();
            return d->succeed();
        }
    }
    // No usable answer arrived before the deadline.
    return d->fail(ReadFail);
}

bool TermCtl::StartEventCapture(qint32 kind, qint32 address, qint32 rate)
{
    // Any running capture stops first, even when the new arguments are then refused.
    d->events->stop();
    bool started = false;
    // For kind 0 (UDP), `rate` carries the port number; for kind 1 (serial), `address` is the COM
    // number.
    if (kind == 0) {
        const auto port = validPort(rate);
        if (!port)
            return d->fail(InvalidParam);
        // The source address comes as the signed form of a.b.c.d read as one 32-bit number.
        const QHostAddress source = address == 0 ? QHostAddress() : QHostAddress(quint32(address));
        started = d->events->startUdp(*port, source);
    } else if (kind == 1) {
        const QString path = serialPortPath(address);
        if (path.isEmpty() || rate <= 0)
            return d->fail(InvalidParam);
        started = d->events->startSerial(path, rate);
    } else {
        return d->fail(InvalidParam);
    }
    // Arguments that are valid but a capture that would not start give ComPortError.
    return started ? d->succeed() : d->fail(ComPortError);
}

void TermCtl::StopEventCapture()
{
    d->events->stop();
}

QString TermCtl::ErrorText(qint32 code)
{
    return errorText(code);
}

} // namespace kelvara::terminal
