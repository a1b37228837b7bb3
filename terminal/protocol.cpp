/*
 * Encodes and decodes the frames of the terminal protocol and the tagged values carried in their
 * payloads. A frame is a 16-byte header (magic, version, kind, big-endian op, sequence and payload
 * length) followed by the payload. encodeFrame writes a frame, while FrameReader rebuilds frames
 * from a stream and decodeDatagram checks one that arrives whole, both through parseHeader.
 * PayloadWriter appends each value as a one-byte tag plus big-endian words, and PayloadReader
 * reads them back in the same order; any mismatch turns into a failure that lasts for every later
 * read.
 */
#include "terminal/protocol.h"

#include <QtEndian>
#include <cstring>

namespace kelvara::terminal::protocol {

namespace {

// Each payload value starts with one of these tags, and the reader checks it before reading, so
// both ends must agree on the order and types of an operation's values.
enum Tag : quint8 { TagI32 = 1, TagString = 2, TagBytes = 3, TagArray = 4 };

void putU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

// Reads four bytes at p as a big-endian number; the caller must make sure four bytes are there.
quint32 getU32(const char *p) { return qFromBigEndian<quint32>(p); }

struct Header
{
    FrameKind kind;
    quint16 op;
    quint32 sequence;
    quint32 length;
};

// Validates a header; on failure returns nothing and describes why.
std::optional<Header> parseHeader(const char *p, QString *error)
{
    // p must hold at least kHeaderSize bytes; both callers check that before calling.
    if (std::memcmp(p, kMagic, 4) != 0) {
        *error = QStringLiteral("not a terminal protocol frame");
        return std::nullopt;
    }
    if (quint8(p[4]) != kVersion) {
        *error = QStringLiteral("unsupported protocol version %1").arg(quint8(p[4]));
        return std::nullopt;
    }
    const quint8 kind = quint8(p[5]);
    // Only kinds 1 to 5 (Request to DiscoveryAnswer) are accepted, so a later FrameKind value
    // would also need this range widened.
    if (kind < quint8(FrameKind::Request) || kind > quint8(FrameKind::DiscoveryAnswer)) {
        *error = QStringLiteral("unknown frame kind %1").arg(kind);
        return std::nullopt;
    }
    // Header offsets: magic 0-3, version 4, kind 5, op 6-7, sequence 8-11, payload length 12-15,
    // all big-endian.
    Header h{FrameKind(kind), qFromBigEndian<quint16>(p + 6), getU32(p + 8), getU32(p + 12)};
    // The length is judged before any buffer grows to hold the payload: a declared 2,000,000 bytes
    // exceeds 1,048,576 and is refused.
    if (h.length > kMaxPayload) {
        *error = QStringLiteral("frame of %1 bytes exceeds the limit of %2").arg(h.length).arg(kMaxPayload);
        return std::nullopt;
    }
    return h;
}

} // namespace

// Sizes are counts of integers, not bytes: kind 3 is 400 entries of 5, so 2000.
int longInfoSize(qint32 kind)
{
    switch (kind) {
    case 1:
    case 2:
        return 4;    // daylight saving begin / end: month, day, hour, minute
    case 3:
        return 2000; // access time zones: 400 entries of 5
    case 4:
    case 5:
        return 50;   // mode and log time zones: 10 entries of 5
    case 6:
        return 768;  // holidays: 256 entries of 3
    case 7:
        return 250;  // unlock groups: 50 entries of 5
    default:
        return 0;
    }
}

QByteArray encodeFrame(const Frame &frame)
{
    QByteArray out;
    out.reserve(kHeaderSize + frame.payload.size());
    out.append(kMagic, 4);
    out.append(char(kVersion));
    out.append(char(frame.kind));
    char op[2];
    qToBigEndian(frame.op, op);
    out.append(op, 2);
    putU32(out, frame.sequence);
    putU32(out, quint32(frame.payload.size()));
    out.append(frame.payload);
    return out;
}

void FrameReader::feed(const QByteArray &bytes)
{
    // Once the reader has failed, later input is dropped, because the stream can no longer be
    // aligned to frames.
    if (!failed())
        m_buffer.append(bytes);
}

std::optional<Frame> FrameReader::next()
{
    // A header can only be judged once all 16 bytes are present; with fewer, the reader waits for
    // more input.
    if (failed() || m_buffer.size() < kHeaderSize)
        return std::nullopt;
    // parseHeader writes its reason into m_error, and that is what makes failed() true from now
    // on.
    const auto header = parseHeader(m_buffer.constData(), &m_error);
    if (!header) {
        m_buffer.clear();
        return std::nullopt;
    }
    const qsizetype total = kHeaderSize + qsizetype(header->length);
    // The header is valid but the payload is incomplete; nothing is consumed, and the header is
    // parsed again on the next call.
    if (m_buffer.size() < total)
        return std::nullopt;
    Frame frame{header->kind, header->op, header->sequence, m_buffer.mid(kHeaderSize, header->length)};
    // Removing exactly `total` bytes leaves the next frame's start at offset 0, so calling next()
    // in a loop drains every complete frame already buffered.
    m_buffer.remove(0, total);
    return frame;
}

std::optional<Frame> decodeDatagram(const QByteArray &bytes, QString *error)
{
    QString local;
    // With a null error pointer, messages go to a local string, so callers may pass nothing.
    QString &err = error ? *error : local;
    if (bytes.size() < kHeaderSize) {
        err = QStringLiteral("datagram shorter than a frame header");
        return std::nullopt;
    }
    const auto header = parseHeader(bytes.constData(), &err);
    if (!header)
        return std::nullopt;
    // The sizes must match exactly, so trailing bytes are refused too: a header declaring 8
    // payload bytes needs a 24-byte datagram.
    if (bytes.size() != kHeaderSize + qsizetype(header->length)) {
        err = QStringLiteral("datagram length does not match its frame header");
        return std::nullopt;
    }
    return Frame{header->kind, header->op, header->sequence, bytes.mid(kHeaderSize)};
}

PayloadWriter &PayloadWriter::i32(qint32 v)
{
    // An i32 takes 5 bytes, the tag and the value's two's-complement bits in big-endian order.
    m_data.append(char(TagI32));
    putU32(m_data, quint32(v));
    return *this;
}

PayloadWriter &PayloadWriter::str(const QString &v)
{
    const QByteArray utf8 = v.toUtf8();
    m_data.append(char(TagString));
    // The length counts UTF-8 bytes, not QChars: "ก" is one QChar but three bytes.
    putU32(m_data, quint32(utf8.size()));
    m_data.append(utf8);
    return *this;
}

PayloadWriter &PayloadWriter::bytes(const QByteArray &v)
{
    m_data.append(char(TagBytes));
    putU32(m_data, quint32(v.size()));
    m_data.append(v);
    return *this;
}

PayloadWriter &PayloadWriter::array(const QList<qint32> &v)
{
    m_data.append(char(TagArray));
    putU32(m_data, quint32(v.size()));
    const qsizetype start = m_data.size();
    // The array grows once and is then filled in place; three elements take 1 + 4 + 12 = 17 bytes.
    m_data.resize(start + v.size() * 4);
    char *p = m_data.data() + start;
    for (qint32 x : v) {
        qToBigEndian(quint32(x), p);
        p += 4;
    }
    return *this;
}

bool PayloadReader::take(quint8 tag)
{
    // A wrong tag does not advance m_pos, and clearing m_ok makes every later read fail as well.
    if (!m_ok || m_pos >= m_data.size() || quint8(m_data.at(m_pos)) != tag) {
        m_ok = false;
        return false;
    }
    ++m_pos;
    return true;
}

std::optional<quint32> PayloadReader::length()
{
    // For an i32 this word is the value itself; for the other types it is a length or count.
    if (m_data.size() - m_pos < 4) {
        m_ok = false;
        return std::nullopt;
    }
    const quint32 n = getU32(m_data.constData() + m_pos);
    m_pos += 4;
    return n;
}

std::optional<qint32> PayloadReader::i32()
{
    if (!take(TagI32))
        return std::nullopt;
    const auto v = length();
    if (!v)
        return std::nullopt;
    // Casting back to signed restores the negative values that PayloadWriter::i32 wrote.
    return qint32(*v);
}

std::optional<QString> PayloadReader::str()
{
    if (!take(TagString))
        return std::nullopt;
    const auto n = length();
    // The declared length is compared with the remaining bytes, so a huge length cannot read past
    // the payload.
    if (!n || *n > quint64(m_data.size() - m_pos)) {
        m_ok = false;
        return std::nullopt;
    }
    const QString s = QString::fromUtf8(m_data.constData() + m_pos, qsizetype(*n));
    m_pos += qsizetype(*n);
    return s;
}

std::optional<QByteArray> PayloadReader::bytes()
{
    if (!take(TagBytes))
        return std::nullopt;
    const auto n = length();
    if (!n || *n > quint64(m_data.size() - m_pos)) {
        m_ok = false;
        return std::nullopt;
    }
    QByteArray b = m_data.mid(m_pos, qsizetype(*n));
    m_pos += qsizetype(*n);
    return b;
}

std::optional<QList<qint32>> PayloadReader::array()
{
    if (!take(TagArray))
        return std::nullopt;
    const auto n = length();
    // The count is multiplied in 64 bits, because in 32 bits a count of 0x40000000 times 4 would
    // wrap to 0.
    if (!n || quint64(*n) * 4 > quint64(m_data.size() - m_pos)) {
        m_ok = false;
        return std::nullopt;
    }
    QList<qint32> values;
    values.reserve(qsizetype(*n));
    const char *p = m_data.constData() + m_pos;
    for (quint32 i = 0; i < *n; ++i, p += 4)
        values.append(qint32(getU32(p)));
    m_pos += qsizetype(*n) * 4;
    return values;
}

} // namespace kelvara::terminal::protocol
