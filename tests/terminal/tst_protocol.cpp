#include "protocol.h"

#include <QTest>
#include <QtEndian>

using namespace kelvara::terminal::protocol;

namespace {

QByteArray header(const char magic[4], quint8 version, quint8 kind, quint32 length)
{
    QByteArray h(magic, 4);
    h.append(char(version));
    h.append(char(kind));
    char rest[10] = {};
    qToBigEndian(quint16(7), rest);
    qToBigEndian(quint32(42), rest + 2);
    qToBigEndian(length, rest + 6);
    h.append(rest, 10);
    return h;
}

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
};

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

    const Frame sent{FrameKind(kind), quint16(op), sequence,
                     PayloadWriter().i32(number).str(text).bytes(bytes).array(array).data()};
    const QByteArray wire = encodeFrame(sent);
    QCOMPARE(wire.size(), kHeaderSize + sent.payload.size());

    FrameReader reader;
    reader.feed(wire);
    const auto frame = reader.next();
    QVERIFY(frame);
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
    QCOMPARE(encodeFrame(frames[0]), first);
    QCOMPARE(encodeFrame(frames[1]), second);
}

void TestProtocol::readerRefusesBadHeaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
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

    QTest::newRow("empty payload, i32") << QByteArray() << "i32";
    QTest::newRow("i32 read as string") << PayloadWriter().i32(5).data() << "str";
    QTest::newRow("string read as bytes") << PayloadWriter().str(QStringLiteral("a")).data() << "bytes";
    QTest::newRow("bytes read as array") << PayloadWriter().bytes("ab").data() << "array";
    QTest::newRow("array read as i32") << PayloadWriter().array({1}).data() << "i32";
    QTest::newRow("truncated i32") << QByteArray("\x01\x00\x00", 3) << "i32";
    QTest::newRow("truncated length") << QByteArray("\x02\x00", 2) << "str";
    QTest::newRow("string beyond payload") << QByteArray("\x02", 1) + be32(10) + "abc"
                                           << "str";
    QTest::newRow("bytes beyond payload") << QByteArray("\x03", 1) + be32(4) + "abc"
                                          << "bytes";
    QTest::newRow("4 GiB string") << QByteArray("\x02", 1) + be32(0xFFFFFFFFu) << "str";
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
    const QByteArray good =
        encodeFrame({FrameKind::Event, 0, 4, PayloadWriter().str(QStringLiteral("<Message/>")).data()});
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("whole frame") << good << true;
    QTest::newRow("empty payload") << encodeFrame({FrameKind::DiscoveryQuery, 0, 1, {}}) << true;
    QTest::newRow("empty datagram") << QByteArray() << false;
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
    QCOMPARE(error.isEmpty(), valid);
    if (valid)
        QCOMPARE(encodeFrame(*frame), bytes);
}

QTEST_APPLESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
