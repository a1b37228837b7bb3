/*
 * Puts the emulated terminal on the network. `start()` opens the main TCP server, then the
 * optional relay server, the optional UDP discovery socket and the event publisher, in that order,
 * and stops at the first one that fails. Each accepted socket becomes a Session that calls back
 * into this object: for the keypad lock, for the direct-Hello grants the relay hands out, and for
 * the address it should advertise. When a session closes it is dropped from `m_sessions`; if it
 * held the lock, the lock is released. Discovery answers only queries that name this terminal's
 * product code and device id.
 */
#include "emulator/emulator.h"

#include "emulator/eventpublisher.h"
#include "emulator/session.h"
#include "emulator/terminalmemory.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

namespace kelvara::emulator {

using terminal::MultiUser;
using terminal::Success;
namespace protocol = terminal::protocol;

namespace {

// A grant lasts one minute from the latest `grantDirectHello` for that peer; granting again
// restarts the minute.
constexpr int kDirectGrantMs = 60000;
// Each connection may buffer up to a frame or two; this keeps the total bounded.
constexpr int kMaxSessions = 64;

// The text of an IPv4 address, also when Qt holds it as an IPv4-mapped IPv6 address.
QString ipv4Text(const QHostAddress &address)
{
    // An IPv4-mapped IPv6 peer and a plain IPv4 peer give the same text, so a grant made on one
    // socket type is found from the other. Addresses with no IPv4 form give an empty string.
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : QString();
}

bool isUsableIpv4(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok && v4 != 0 && QHostAddress(v4) != QHostAddress::Broadcast;
}

} // namespace

Emulator::Emulator(TerminalMemory &memory, EmulatorConfig config, QObject *parent)
    : QObject(parent), m_memory(memory), m_config(std::move(config))
{
}

Emulator::~Emulator()
{
    // Sessions are children; make sure none reports back into a half-destroyed emulator.
    for (Session *session : std::as_const(m_sessions))
        session->disconnect(this);
}

// `error` must point to a string whenever a listen, bind or serial open can fail. Objects created
// before a failure stay alive as children of the emulator. The event publisher is created even
// when no serial path is given, so `publishEvent` works after any successful start.
bool Emulator::start(QString *error)
{
    m_server = new QTcpServer(this);
    if (!m_server->listen(m_config.host, m_config.port)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(m_config.host.toString())
                     .arg(m_config.port)
                     .arg(m_server->errorString());
        return false;
    }
    acceptConnections(m_server, false);

    if (m_config.relayPort) {
        m_relay = new QTcpServer(this);
        if (!m_relay->listen(m_config.host, *m_config.relayPort)) {
            *error = QStringLiteral("cannot listen for the relay on port %1: %2")
                         .arg(*m_config.relayPort)
                         .arg(m_relay->errorString());
            return false;
        }
        acceptConnections(m_relay, true);
    }

    if (m_config.discoveryPort) {
        // Broadcast queries reach only a socket bound to the wildcard address.
        m_discovery = new QUdpSocket(this);
        if (!m_discovery->bind(QHostAddress::AnyIPv4, *m_config.discoveryPort, QUdpSocket::ShareAddress)) {
            *error = QStringLiteral("cannot listen for discovery on UDP port %1: %2")
                         .arg(*m_config.discoveryPort)
                         .arg(m_discovery->errorString());
            return false;
        }
        connect(m_discovery, &QUdpSocket::readyRead, this, &Emulator::onDiscoveryDatagrams);
    }

    // `eventPort` is the UDP destination port of pushed events, not a port that is listened on.
    m_events = std::make_unique<EventPublisher>(m_memory, m_config.eventPort);
    if (!m_config.serialEventsPath.isEmpty() &&
        !m_events->openSerial(m_config.serialEventsPath, m_config.serialBaud, error))
        return false;
    return true;
}

Emulator::ErrorCode Emulator::publishEvent(const terminal::XmlMessage &elements)
{
    if (!m_events)
        return terminal::NonCarryOut;
    m_events->publishCustom(elements);
    return terminal::Success;
}

int Emulator::helloTimeoutMs() const
{
    return m_config.helloTimeoutMs;
}

quint16 Emulator::tcpPort() const
{
    // `serverPort` reports the port actually bound, which matters when the configured port is 0.
    // The result is 0 before `start()`.
    return m_server ? m_server->serverPort() : 0;
}

quint16 Emulator::relayPort() const
{
    return m_relay ? m_relay->serverPort() : 0;
}

quint16 Emulator::discoveryPort() const
{
    return m_discovery ? m_discovery->localPort() : 0;
}

// One `newConnection` signal can cover several queued sockets, so the lambda drains them all. The
// session cap is checked for each socket: with 64 sessions open, every further socket is aborted
// until one closes.
void Emulator::acceptConnections(QTcpServer *server, bool relay)
{
    connect(server, &QTcpServer::newConnection, this, [this, server, relay] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            if (m_sessions.size() >= kMaxSessions) {
                qWarning("refusing a connection from %s: %d sessions are open",
                         qPrintable(socket->peerAddress().toString()), kMaxSessions);
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto *session = new Session(*this, socket, relay, this);
            m_sessions.insert(session);
            connect(session, &Session::closed, this, &Emulator::onSessionClosed);
        }
    });
}

// `remove` fails for a session that was already handled, so a repeated `closed` signal does
// nothing. `deleteLater` is used because this slot runs from the session's own signal.
void Emulator::onSessionClosed(Session *session)
{
    if (!m_sessions.remove(session))
        return;
    if (m_lockOwner == session)
        m_lockOwner = nullptr;
    session->deleteLater();
}

// Taking the lock again from the owner succeeds. Only a different session gets MultiUser.
Emulator::ErrorCode Emulator::lock(const Session *session)
{
    if (m_lockOwner && m_lockOwner != session)
        return MultiUser;
    m_lockOwner = session;
    return Success;
}

// Unlocking when no one holds the lock succeeds, from any session.
Emulator::ErrorCode Emulator::unlock(const Session *session)
{
    if (m_lockOwner && m_lockOwner != session)
        return MultiUser;
    m_lockOwner = nullptr;
    return Success;
}

void Emulator::grantDirectHello(const QHostAddress &peer)
{
    m_directGrants.insert(ipv4Text(peer), QDeadlineTimer(kDirectGrantMs));
}

// Expired grants stay in the hash but count as not granted. A new grant for the same peer replaces
// the timer.
bool Emulator::directHelloGranted(const QHostAddress &peer) const
{
    const auto it = m_directGrants.constFind(ipv4Text(peer));
    return it != m_directGrants.cend() && !it->hasExpired();
}

// A configured `directHost` wins, together with `directPort`. Otherwise a wildcard listen address
// is replaced by the local address the client reached us on, paired with the bound TCP port, so
// each client is told an address that is reachable from its own network.
std::pair<QString, quint16> Emulator::directAddress(const QHostAddress &local) const
{
    if (!m_config.directHost.isEmpty())
        return {m_config.directHost, m_config.directPort};
    const bool wildcard = m_config.host == QHostAddress::Any || m_config.host == QHostAddress::AnyIPv4 ||
                          m_config.host == QHostAddress::AnyIPv6;
    return {ipv4Text(wildcard ? local : m_config.host), tcpPort()};
}

// Reads every pending datagram, because one `readyRead` may stand for several. Frames that fail to
// decode, frames of another kind, and queries for another product or device are dropped silently.
// The answer carries the query's sequence number and goes back to the sender's port.
void Emulator::onDiscoveryDatagrams()
{
    while (m_discovery->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_discovery->receiveDatagram(protocol::kHeaderSize + 4096);
        const auto frame = protocol::decodeDatagram(datagram.data());
        if (!frame || frame->kind != protocol::FrameKind::DiscoveryQuery)
            continue;
        protocol::PayloadReader reader(frame->payload);
        const auto product = reader.str();
        const auto terminal = reader.i32();
        // The payload must be exactly a string followed by an int32; any trailing bytes make the
        // query count as foreign.
        if (!reader.ok() || !reader.atEnd() || *product != m_memory.productCode() ||
            *terminal != m_memory.deviceId())
            continue;
        const QString address = answerAddress(datagram.senderAddress(), datagram.destinationAddress());
        if (address.isEmpty())
            continue;
        const QByteArray answer =
            protocol::encodeFrame({protocol::FrameKind::DiscoveryAnswer, 0, frame->sequence,
                                   protocol::PayloadWriter().str(address).data()});
        m_discovery->writeDatagram(answer, datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

// The address is chosen in this order: loopback for a local sender; the address the datagram
// arrived on, when it names an interface; an IPv4 interface whose subnet holds the sender; the
// configured listen host, when it is specific; the first non-loopback IPv4 interface seen. When
// none of these exists, the result is empty and no answer is sent.
QString Emulator::answerAddress(const QHostAddress &sender, const QHostAddress &receivedOn) const
{
    if (sender.isLoopback())
        return QStringLiteral("127.0.0.1");
    if (isUsableIpv4(receivedOn))
        return ipv4Text(receivedOn);
    // A broadcast tells nothing about the interface: take the one whose network holds the sender.
    QString fallback;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback())
                continue;
            if (sender.isInSubnet(ip, entry.prefixLength()))
                return ip.toString();
            if (fallback.isEmpty())
                fallback = ip.toString();
        }
    }
    if (isUsableIpv4(m_config.host))
        return ipv4Text(m_config.host);
    return fallback;
}

} // namespace kelvara::emulator
