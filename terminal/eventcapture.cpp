#include "terminal/eventcapture.h"
#include "terminal/protocol.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QScopeGuard>
#include <QSerialPort>
#include <QUdpSocket>
#include <QtEndian>

namespace kelvara::terminal {

using namespace protocol;

namespace {

// An event is one short XML text. A header announcing more than this on the serial line is taken for
// noise that happens to look like our magic, so one bad byte cannot stall the line for a megabyte.
constexpr quint32 kMaxSerialEventPayload = 64 * 1024;
const QByteArray kMagicBytes(kMagic, sizeof kMagic);

} // namespace

EventCapture::EventCapture(QObject *parent) : QObject(parent) {}

EventCapture::~EventCapture()
{
    // A slot of eventXml may delete the owner and so this capture, while the socket is still inside its own
    // readyRead: it must outlive that call, so it is closed now and deleted by the event loop.
    if (m_reading > 0) {
        stop();
        return;
    }
    if (m_udp)
        m_udp->disconnect(this);
    if (m_serial)
        m_serial->disconnect(this);
}

bool EventCapture::startUdp(quint16 port, const QHostAddress &source)
{
    stop();
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::AnyIPv4, port))
        return false;
    connect(socket.get(), &QUdpSocket::readyRead, this, &EventCapture::readDatagrams);
    m_source = source;
    m_udp = std::move(socket);
    return true;
}

bool EventCapture::startSerial(const QString &path, qint32 baudRate)
{
    stop();
    auto port = std::make_unique<QSerialPort>(path);
    if (!port->setBaudRate(baudRate) || !port->open(QIODevice::ReadOnly))
        return false;
    // setBaudRate before open only records the value; check that the line really took it.
    if (port->baudRate() != baudRate && !port->setBaudRate(baudRate))
        return false;
    connect(port.get(), &QSerialPort::readyRead, this, &EventCapture::readSerial);
    m_serial = std::move(port);
    return true;
}

void EventCapture::stop()
{
    // Stopping may happen in a slot of eventXml, that is inside the socket's own readyRead: close now so the
    // port is free for the next start, but leave the object's deletion to the event loop.
    if (m_udp) {
        m_udp->disconnect(this);
        m_udp->close();
        m_udp.release()->deleteLater();
    }
    if (m_serial) {
        m_serial->disconnect(this);
        m_serial->close();
        m_serial.release()->deleteLater();
    }
    m_serialBuffer.clear();
}

bool EventCapture::isActive() const
{
    return m_udp || m_serial;
}

void EventCapture::readDatagrams()
{
    const QPointer<EventCapture> self(this);
    ++m_reading;
    const auto done = qScopeGuard([&] {
        if (self)
            --m_reading;
    });
    while (m_udp && m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp->receiveDatagram();
        if (!m_source.isNull() &&
            !datagram.senderAddress().isEqual(m_source, QHostAddress::ConvertV4MappedToIPv4))
            continue;
        deliver(datagram.data());
        if (!self)
            return; // deleted by a slot of the event
    }
}

// A serial line has no datagram boundaries and can carry line noise. Instead of a FrameReader, which gives
// up for good on the first bad header, the buffer is scanned for the magic: a bad header costs one byte
// and the next frame on the line is found again.
void EventCapture::readSerial()
{
    if (!m_serial)
        return;
    const QPointer<EventCapture> self(this);
    ++m_reading;
    const auto done = qScopeGuard([&] {
        if (self)
            --m_reading;
    });
    m_serialBuffer.append(m_serial->readAll());
    for (;;) {
        const qsizetype start = m_serialBuffer.indexOf(kMagicBytes);
        if (start < 0) {
            // Keep a tail that may be the beginning of a magic split across reads.
            m_serialBuffer = m_serialBuffer.right(kMagicBytes.size() - 1);
            return;
        }
        m_serialBuffer.remove(0, start);
        if (m_serialBuffer.size() < kHeaderSize)
            return;
        // Judge the header before waiting for the payload it announces: noise that merely starts with the
        // magic would otherwise hold back every real event behind it until that many bytes came in.
        const quint8 version = quint8(m_serialBuffer.at(4));
        const quint8 kind = quint8(m_serialBuffer.at(5));
        const quint32 length = qFromBigEndian<quint32>(m_serialBuffer.constData() + 12);
        if (version != kVersion || kind != quint8(FrameKind::Event) || length > kMaxSerialEventPayload) {
            m_serialBuffer.remove(0, 1);
            continue;
        }
        const qsizetype total = kHeaderSize + qsizetype(length);
        if (m_serialBuffer.size() < total)
            return;
        const QByteArray candidate = m_serialBuffer.left(total);
        if (decodeDatagram(candidate)) {
            m_serialBuffer.remove(0, total);
            deliver(candidate);
            if (!self || !m_serial)
                return;
        } else {
            m_serialBuffer.remove(0, 1);
        }
    }
}

void EventCapture::deliver(const QByteArray &frameBytes)
{
    const auto frame = decodeDatagram(frameBytes);
    if (!frame || frame->kind != FrameKind::Event)
        return;
    PayloadReader reader(frame->payload);
    const auto xml = reader.str();
    if (!xml || !reader.atEnd())
        return;
    emit eventXml(*xml);
}

} // namespace kelvara::terminal
