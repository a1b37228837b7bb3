/*
 * Qt Test cases for the terminal wire protocol and its XML messages. Values written with
 * PayloadWriter become a Frame's payload, encodeFrame turns the frame into wire bytes, FrameReader
 * rebuilds frames from a stream fed in any chunks, decodeDatagram accepts exactly one frame per
 * buffer, and PayloadReader reads the values back in the order they were written. Hand-built
 * headers and payloads check that bad magic, version, kind, lengths and tags are refused, and that
 * both readers stay failed once they fail. Two fixed-seed random tests damage frames and XML text,
 * then check that anything accepted re-encodes to the same bytes or the same message.
 */
#include "terminal/protocol.h"
#include "terminal/xmlmessage.h"

#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

using namespace kelvara::terminal::protocol;

namespace {

// Builds a 16-byte header by hand so a test can set a magic, version, kind or length that
// encodeFrame would never produce. The 16-bit and 32-bit fields after kind get the fixed values 7
// and 42. The length goes last, at offset 12, which is the slot mutatedFrame rewrites.
QByteArray header(const char magic[4], quint8 version, quint8 kind, quint32 length)
{
    QByteArray h(magic, 4);
    h.append(char(version));
    h.append(char(kind));
    // Zero-filled tail; the three big-endian fields go at offsets 0, 2 and 6 of it, that is 6, 8
    // and 12 of the header.
    char rest[10] = {};
    qToBigEndian(quint16(7), rest);
    qToBigEndian(quint32(42), rest + 2);
    qToBigEndian(length, rest + 6);
    h.append(rest, 10);
    return h;
}

// Big-endian 4-byte value, used to hand-build the length and count fields of payloads.
QByteArray be32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}

} // namespace

class TestProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void readerTakesFramesFedByteByByte();
    void readerRefusesBadHeaders_data();
    void readerRefusesBadHeaders();
    void readerWaitsForTruncatedPayload();
    void payloadReaderRejects_data();
    void payloadReaderRejects();
    void decodeDatagram_data();
    void decodeDatagram();
    void randomFramesAndPayloads();
    void randomXml();
};

// Each FrameKind appears once, along with edge values: qint32 minimum, the largest sequence, an
// empty string and empty bytes, text that needs multi-byte UTF-8 (including a character outside
// the BMP), and a 2000-element array.
void TestProtocol::roundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("op");
    QTest::addColumn<quint32>("sequence");
    QTest::addColumn<qint32>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<qint32>>("array");

    QTest::newRow("request, small values")
        << int(FrameKind::Request) << int(Op::Hello) << 1u << 1 << "kelvara" << QByteArray("\x01\x02", 2)
        << QList<qint32>{1, 2, 3};
    QTest::newRow("reply, extremes") << int(FrameKind::Reply) << int(Op::FetchLog) << 0xFFFFFFFFu
                                     << std::numeric_limits<qint32>::min() << QString() << QByteArray()
                                     << QList<qint32>{std::numeric_limits<qint32>::max(), -1};
    QTest::newRow("event, non-ASCII text")
        << int(FrameKind::Event) << 0 << 9u << -5 << QString::fromUtf8("<Message>Ñoño 東京 😀</Message>")
        << QByteArray(300, '\0') << QList<qint32>();
    QTest::newRow("discovery answer, big array")
        << int(FrameKind::DiscoveryAnswer) << 0 << 3u << 0 << "127.0.0.1" << QByteArray(72, 'x')
        << QList<qint32>(2000, 77);
}

void TestProtocol::roundTrip()
{
    QFETCH(int, kind);
    QFETCH(int, op);
    QFETCH(quint32, sequence);
    QFETCH(qint32, number);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<qint32>, array);

    // The reader has no names to go by, so values must be read back in the order written: i32,
    // str, bytes, array.
    const Frame sent{FrameKind(kind), quint16(op), sequence,
                     PayloadWriter().i32(number).str(text).bytes(bytes).array(array).data()};
    const QByteArray wire = encodeFrame(sent);
    // The wire form is the header plus the payload, with nothing added.
    QCOMPARE(wire.size(), kHeaderSize + sent.payload.size());

    FrameReader reader;
    reader.feed(wire);
    const auto frame = reader.next();
    QVERIFY(frame);
    // A second next() yields nothing, so one encoded frame gives exactly one frame.
    QVERIFY(!reader.next());
    QCOMPARE(int(frame->kind), kind);
    QCOMPARE(int(frame->op), op);
    QCOMPARE(frame->sequence, sequence);

    PayloadReader values(frame->payload);
    QCOMPARE(values.i32(), std::optional<qint32>(number));
    QCOMPARE(values.str(), std::optional<QString>(text));
    QCOMPARE(values.bytes(), std::optional<QByteArray>(bytes));
    QCOMPARE(values.array(), std::optional<QList<qint32>>(array));
    QVERIFY(values.ok());
    QVERIFY(values.atEnd());
}

// Feeding one byte at a time makes the reader keep a partial header and a partial payload between
// feed() calls. The inner loop drains every frame completed by each byte.
void TestProtocol::readerTakesFramesFedByteByByte()
{
    const QByteArray first = encodeFrame({FrameKind::Request, 2, 1, PayloadWriter().i32(1).i32(0).data()});
    const QByteArray second =
        encodeFrame({FrameKind::Reply, 3, 2, PayloadWriter().str(QStringLiteral("x")).data()});
    const QByteArray stream = first + second;

    FrameReader reader;
    QList<Frame> frames;
    for (char byte : stream) {
        reader.feed(QByteArray(1, byte));
        while (auto frame = reader.next())
            frames.append(*frame);
    }
    QVERIFY(!reader.failed());
    QCOMPARE(frames.size(), 2);
    // Re-encoding a received frame and comparing it with the sent bytes checks every header field
    // and the payload at once.
    QCOMPARE(encodeFrame(frames[0]), first);
    QCOMPARE(encodeFrame(frames[1]), second);
}

void TestProtocol::readerRefusesBadHeaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Each row is a header alone, or non-protocol text, so the reader must refuse from the header
    // without waiting for a payload. Kinds 0 and 9 lie outside the known kinds. kMaxPayload + 1 is
    // one byte over the limit.
    QTest::newRow("bad magic") << header("KVTX", kVersion, 1, 0);
    QTest::newRow("http request") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    QTest::newRow("bad version") << header(kMagic, kVersion + 1, 1, 0);
    QTest::newRow("unknown kind") << header(kMagic, kVersion, 9, 0);
    QTest::newRow("kind zero") << header(kMagic, kVersion, 0, 0);
    QTest::newRow("just over the limit") << header(kMagic, kVersion, 2, kMaxPayload + 1);
    QTest::newRow("4 GiB length") << header(kMagic, kVersion, 2, 0xFFFFFFFFu);
}

void TestProtocol::readerRefusesBadHeaders()
{
    QFETCH(QByteArray, bytes);
    FrameReader reader;
    reader.feed(bytes);
    // Unlike a truncated frame, where failed() stays false, a bad header sets failed() and an
    // error text.
    QVERIFY(!reader.next());
    QVERIFY(reader.failed());
    QVERIFY(!reader.error().isEmpty());

    // Once failed the stream is not trusted again, even when a good frame follows.
    reader.feed(encodeFrame({FrameKind::Reply, 1, 1, {}}));
    QVERIFY(!reader.next());
    QVERIFY(reader.failed());
}

void TestProtocol::readerWaitsForTruncatedPayload()
{
    const QByteArray wire =
        encodeFrame({FrameKind::Reply, 5, 8, PayloadWriter().str(QStringLiteral("hello")).data()});
    FrameReader reader;
    // One byte short: the reader must wait, neither returning a frame nor failing, until the last
    // byte arrives.
    reader.feed(wire.left(wire.size() - 1));
    QVERIFY(!reader.next());
    QVERIFY(!reader.failed());
    reader.feed(wire.right(1));
    const auto frame = reader.next();
    QVERIFY(frame);
    QCOMPARE(frame->sequence, 8u);
}

void TestProtocol::payloadReaderRejects_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("read");

    // Tags as these rows build them: 0x01 for i32, 0x02 for str, 0x03 for bytes, 0x04 for array,
    // each followed by a big-endian 32-bit value. A read of the wrong type must fail instead of
    // reinterpreting the bytes.
    QTest::newRow("empty payload, i32") << QByteArray() << "i32";
    QTest::newRow("i32 read as string") << PayloadWriter().i32(5).data() << "str";
    QTest::newRow("string read as bytes") << PayloadWriter().str(QStringLiteral("a")).data() << "bytes";
    QTest::newRow("bytes read as array") << PayloadWriter().bytes("ab").data() << "array";
    QTest::newRow("array read as i32") << PayloadWriter().array({1}).data() << "i32";
    QTest::newRow("truncated i32") << QByteArray("\x01\x00\x00", 3) << "i32";
    QTest::newRow("truncated length") << QByteArray("\x02\x00", 2) << "str";
    // Declares 10 bytes of string but only 3 follow.
    QTest::newRow("string beyond payload") << QByteArray("\x02", 1) + be32(10) + "abc"
                                           << "str";
    QTest::newRow("bytes beyond payload") << QByteArray("\x03", 1) + be32(4) + "abc"
                                          << "bytes";
    QTest::newRow("4 GiB string") << QByteArray("\x02", 1) + be32(0xFFFFFFFFu) << "str";
    // 0x40000000 elements of 4 bytes each come to 2^32 bytes, which wraps to 0 in a 32-bit byte
    // count. The reader must still see that the payload holds only one element.
    QTest::newRow("huge array count") << QByteArray("\x04", 1) + be32(0x40000000u) + be32(1) << "array";
    QTest::newRow("array count beyond payload")
        << QByteArray("\x04", 1) + be32(3) + be32(1) + be32(2) << "array";
    QTest::newRow("unknown tag") << QByteArray("\x09\x00\x00\x00\x01", 5) << "i32";
}

void TestProtocol::payloadReaderRejects()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, read);

    PayloadReader reader(payload);
    // The row's read column picks the one accessor to try; every row expects that read to fail.
    bool gotValue = true;
    if (read == u"i32")
        gotValue = reader.i32().has_value();
    else if (read == u"str")
        gotValue = reader.str().has_value();
    else if (read == u"bytes")
        gotValue = reader.bytes().has_value();
    else
        gotValue = reader.array().has_value();
    QVERIFY(!gotValue);
    QVERIFY(!reader.ok());
    // A failed reader stays failed: later reads cannot pick up a misaligned value.
    QVERIFY(!reader.i32());
    QVERIFY(!reader.ok());
}

void TestProtocol::decodeDatagram_data()
{
    // A sound frame, used as the base for the damaged rows.
    const QByteArray good =
        encodeFrame({FrameKind::Event, 0, 4, PayloadWriter().str(QStringLiteral("<Message/>")).data()});
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("whole frame") << good << true;
    QTest::newRow("empty payload") << encodeFrame({FrameKind::DiscoveryQuery, 0, 1, {}}) << true;
    QTest::newRow("empty datagram") << QByteArray() << false;
    // A datagram must hold exactly one whole frame. Extra bytes or a second frame are refused
    // here, though a stream reader would keep them for later.
    QTest::newRow("shorter than a header") << good.left(kHeaderSize - 1) << false;
    QTest::newRow("missing last byte") << good.chopped(1) << false;
    QTest::newRow("one byte too many") << good + 'x' << false;
    QTest::newRow("two frames") << good + good << false;
    QTest::newRow("bad magic") << QByteArray("XVTP") + good.mid(4) << false;
    QTest::newRow("oversize length") << header(kMagic, kVersion, 3, kMaxPayload + 1) << false;
}

void TestProtocol::decodeDatagram()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QString error;
    const auto frame = kelvara::terminal::protocol::decodeDatagram(bytes, &error);
    QCOMPARE(frame.has_value(), valid);
    // The error text is filled exactly when the frame is refused.
    QCOMPARE(error.isEmpty(), valid);
    if (valid)
        QCOMPARE(encodeFrame(*frame), bytes);
}

namespace {

// A sound frame with a few typed values, then (most of the time) damaged: bytes changed, cut, doubled,
// or the header's length rewritten.
QByteArray mutatedFrame(QRandomGenerator &random)
{
    // bounded(5) gives 0 to 4 values, each a random type.
    PayloadWriter w;
    for (int n = random.bounded(5); n > 0; --n) {
        switch (random.bounded(4)) {
        case 0:
            w.i32(qint32(random.generate()));
            break;
        case 1:
            w.str(QString::number(random.generate(), 36));
            break;
        case 2:
            w.bytes(QByteArray(random.bounded(40), 'b'));
            break;
        default:
            w.array(QList<qint32>(random.bounded(40), 7));
            break;
        }
    }
    // bounded(1, 6) picks kinds 1 to 5, the nonzero kinds roundTrip uses; op is any 16-bit value.
    QByteArray bytes = encodeFrame(
        {FrameKind(random.bounded(1, 6)), quint16(random.bounded(0x10000)), random.generate(), w.data()});
    // Six cases: 0 leaves the frame intact; 1 overwrites 1 to 3 random bytes; 2 cuts the frame,
    // possibly to nothing; 3 appends a copy of its own prefix; 4 rewrites the length at offset 12
    // with any 32-bit value or 0 to 63; the default replaces everything with up to 63 random
    // bytes.
    switch (random.bounded(6)) {
    case 0:
        break;
    case 1:
        for (int n = random.bounded(1, 4); n > 0; --n)
            bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        break;
    case 2:
        bytes.truncate(random.bounded(int(bytes.size())));
        break;
    case 3:
        bytes += bytes.left(random.bounded(int(bytes.size())));
        break;
    case 4: {
        char length[4];
        qToBigEndian(random.bounded(2) ? random.generate() : quint32(random.bounded(64)), length);
        bytes.replace(12, 4, length, 4);
        break;
    }
    default:
        bytes = QByteArray(random.bounded(64), Qt::Uninitialized);
        for (char &b : bytes)
            b = char(random.bounded(256));
        break;
    }
    return bytes;
}

} // namespace

// Whatever arrives, the readers hand out only what the bytes really hold, refuse the rest and stay refused.
// Fixed seed: a failure can be replayed.
void TestProtocol::randomFramesAndPayloads()
{
    // One stream reader spans all 20000 iterations, so leftover bytes from one damaged frame run
    // into the next. That tests resynchronisation until the reader fails.
    QRandomGenerator random(7);
    FrameReader stream;
    for (int i = 0; i < 20000; ++i) {
        const QByteArray bytes = mutatedFrame(random);

        QString error;
        if (const auto frame = kelvara::terminal::protocol::decodeDatagram(bytes, &error))
            QCOMPARE(encodeFrame(*frame), bytes);
        else
            QVERIFY(!error.isEmpty());

        // A failure must be sticky: a reader failed before this feed must still be failed after
        // it.
        const bool failedBefore = stream.failed();
        stream.feed(bytes);
        while (const auto frame = stream.next())
            QVERIFY(quint64(frame->payload.size()) <= kMaxPayload);
        if (failedBefore)
            QVERIFY(stream.failed());
        // Replaced after a failure so later iterations exercise a working reader again.
        if (stream.failed())
            stream = FrameReader();

        // Starts at a random offset from 0 to size, possibly at the empty end, so reads begin
        // misaligned in the middle of values.
        PayloadReader values(bytes.mid(random.bounded(int(bytes.size()) + 1)));
        for (int n = 0; n < 6; ++n) {
            switch (random.bounded(4)) {
            case 0:
                values.i32();
                break;
            case 1:
                values.str();
                break;
            case 2:
                values.bytes();
                break;
            default:
                values.array();
                break;
            }
        }
        // Once any read has failed, every accessor must fail and ok() must stay false.
        if (!values.ok())
            QVERIFY(!values.i32() && !values.str() && !values.bytes() && !values.array() && !values.ok());
    }
}

// Any text that parses as a message writes back to text that parses to the very same message.
void TestProtocol::randomXml()
{
    using kelvara::terminal::XmlMessage;
    // The seed has entity and character references and an empty element, so the round trip has
    // escaping to preserve.
    const QString seed =
        QStringLiteral("<Message><REQUEST>GetUserPhotoData</REQUEST><MSGTYPE>request</MSGTYPE>"
                       "<MachineID>1</MachineID><Text>a &amp; b&#13;&#10;c</Text><Empty/></Message>");
    // Mutation alphabet: markup characters, CDATA and comment pieces, whitespace, quotes, and both
    // a two-byte and a non-BMP character.
    const QString alphabet =
        QStringLiteral("<>/&;#x0123456789abMessage!-[]CDATA?\r\n\t\"' =\u00e9\U0001F600");
    QRandomGenerator random(11);
    int parsed = 0;
    for (int i = 0; i < 5000; ++i) {
        QString text = seed;
        // 1 to 4 edits, each inserting one alphabet character, removing 1 to 5 characters, or
        // duplicating a 1 to 11 character slice of the text.
        for (int n = random.bounded(1, 5); n > 0; --n) {
            const int at = random.bounded(int(text.size()) + 1);
            switch (random.bounded(3)) {
            case 0:
                text.insert(at, alphabet.at(random.bounded(int(alphabet.size()))));
                break;
            case 1:
                text.remove(at, random.bounded(1, 6));
                break;
            default:
                text.insert(at, text.mid(random.bounded(int(text.size())), random.bounded(1, 12)));
                break;
            }
        }
        const auto message = XmlMessage::parse(text);
        if (!message)
            continue;
        ++parsed;
        // The round trip is checked on element names and texts in order, not on the exact text,
        // since toString may write the message differently from the input.
        const auto again = XmlMessage::parse(message->toString());
        QVERIFY2(again, qPrintable(text));
        QCOMPARE(again->elements().size(), message->elements().size());
        for (qsizetype e = 0; e < message->elements().size(); ++e) {
            QCOMPARE(again->elements().at(e).name, message->elements().at(e).name);
            QCOMPARE(again->elements().at(e).text, message->elements().at(e).text);
        }
    }
    QVERIFY(parsed > 100); // the mutations leave enough sound messages to check the round trip on
}

QTEST_APPLESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
