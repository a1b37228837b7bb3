// Event capture of the terminal control, fed by hand-made frames: what is delivered and what is dropped.

#include "terminal/errorcodes.h"
#include "terminal/protocol.h"
#include "tests/support/serialpair.h"
#include "terminal/termctl.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

using namespace kelvara::terminal;
using namespace kelvara::terminal::protocol;
using kelvara::testsupport::SerialPair;

namespace {

// Wraps the XML as a string payload in an Event frame, always with the same two header numbers.
QByteArray eventFrame(const QString &xml)
{
    return encodeFrame({FrameKind::Event, 0, 1, PayloadWriter().str(xml).data()});
}

// The events differ only in the enroll number, so each delivered signal can be matched to the
// frame that caused it.
QString eventXml(int n)
{
    return QStringLiteral("<Message><Event>Punch</Event><EnrollNumber>%1</EnrollNumber></Message>").arg(n);
}

// Starts at -1 so that, if GetLastError writes nothing, the result is -1 rather than a real error
// code.
qint32 lastError(TermCtl &ctl)
{
    qint32 code = -1;
    ctl.GetLastError(code);
    return code;
}

// Binding to port 0 lets the system choose a free port; the probe releases it again when it goes
// out of scope.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

} // namespace

class TestEventCapture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusesBadArguments_data();
    void refusesBadArguments();
    void udpDeliversOnlyEventsFromTheSource_data();
    void udpDeliversOnlyEventsFromTheSource();
    void restartReplacesTheCapture();
    void serialResynchronisesAfterNoise();
    void controlDeletedByItsOwnEvent_data();
    void controlDeletedByItsOwnEvent();
};

// Arguments are kind, address and rate: kind 0 is UDP with rate as the port, kind 1 is serial with
// address as the port number and rate as the baud, and 2 is unknown; 70000 lies above the 16-bit
// port range.
void TestEventCapture::refusesBadArguments_data()
{
    QTest::addColumn<qint32>("kind");
    QTest::addColumn<qint32>("address");
    QTest::addColumn<qint32>("rate");
    QTest::addColumn<qint32>("error");
    QTest::newRow("unknown kind") << 2 << 0 << 5005 << qint32(InvalidParam);
    QTest::newRow("udp port 0") << 0 << 0 << 0 << qint32(InvalidParam);
    QTest::newRow("udp port too big") << 0 << 0 << 70000 << qint32(InvalidParam);
    QTest::newRow("serial port 0") << 1 << 0 << 9600 << qint32(InvalidParam);
    QTest::newRow("serial baud 0") << 1 << 1 << 0 << qint32(InvalidParam);
    // Port 42 passes the argument checks, so its failure to open comes back as ComPortError
    // instead of InvalidParam.
    QTest::newRow("serial port missing") << 1 << 42 << 9600 << qint32(ComPortError);
}

void TestEventCapture::refusesBadArguments()
{
    QFETCH(qint32, kind);
    QFETCH(qint32, address);
    QFETCH(qint32, rate);
    QFETCH(qint32, error);
    TermCtl ctl;
    // Only the "serial port missing" row reaches this path; the other rows are refused before any
    // port is opened.
    ctl.setSerialPortPath(42, QStringLiteral("/nonexistent/kelvara-tty"));
    QVERIFY(!ctl.StartEventCapture(kind, address, rate));
    QCOMPARE(lastError(ctl), error);
    // Stopping after a failed start must be harmless.
    ctl.StopEventCapture();
}

void TestEventCapture::udpDeliversOnlyEventsFromTheSource_data()
{
    QTest::addColumn<qint32>("source");
    QTest::newRow("any sender") << 0;
    QTest::newRow("127.0.0.1 only") << qint32(0x7F000001);
}

void TestEventCapture::udpDeliversOnlyEventsFromTheSource()
{
    QFETCH(qint32, source);
    TermCtl ctl;
    QSignalSpy spy(&ctl, &TermCtl::OnReceiveEventXML);
    const quint16 port = freeUdpPort();
    QVERIFY(ctl.StartEventCapture(0, source, port));
    QCOMPARE(lastError(ctl), qint32(Success));

    QUdpSocket other;
    QVERIFY(other.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    QUdpSocket terminal;
    QVERIFY(terminal.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));

    // Datagrams on loopback arrive in order: once the last one is delivered, all before it were handled.
    other.writeDatagram(eventFrame(eventXml(1)), QHostAddress::LocalHost, port);
    // Each of the next four datagrams must be dropped: bytes that are not a frame, a Reply frame,
    // an Event whose payload is an integer instead of a string, and a valid event followed by one
    // extra byte.
    terminal.writeDatagram(QByteArray("garbage that is not a frame"), QHostAddress::LocalHost, port);
    terminal.writeDatagram(encodeFrame({FrameKind::Reply, 1, 1, PayloadWriter().i32(0).data()}),
                           QHostAddress::LocalHost, port);
    terminal.writeDatagram(encodeFrame({FrameKind::Event, 0, 1, PayloadWriter().i32(5).data()}),
                           QHostAddress::LocalHost, port);
    terminal.writeDatagram(eventFrame(eventXml(2)) + "x", QHostAddress::LocalHost, port);
    terminal.writeDatagram(eventFrame(eventXml(3)), QHostAddress::LocalHost, port);

    QStringList expected;
    if (source == 0)
        expected << eventXml(1);
    expected << eventXml(3);
    // QTRY_COMPARE runs the event loop until the count matches or the timeout expires.
    QTRY_COMPARE(spy.count(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(spy.at(i).at(0).toString(), expected.at(i));
}

void TestEventCapture::restartReplacesTheCapture()
{
    TermCtl ctl;
    QSignalSpy spy(&ctl, &TermCtl::OnReceiveEventXML);
    const quint16 first = freeUdpPort();
    const quint16 second = freeUdpPort();
    QVERIFY(ctl.StartEventCapture(0, 0, first));
    QVERIFY(ctl.StartEventCapture(0, 0, second));

    // The first port is free again, so the capture there is really gone.
    QUdpSocket probe;
    // This bind succeeds only if no socket still holds the first port.
    QVERIFY(probe.bind(QHostAddress::AnyIPv4, first));
    probe.close();

    QUdpSocket sender;
    sender.writeDatagram(eventFrame(eventXml(9)), QHostAddress::LocalHost, second);
    QTRY_COMPARE(spy.count(), 1);
    ctl.StopEventCapture();
    // A second stop, with nothing left running, must also be harmless.
    ctl.StopEventCapture();
}

void TestEventCapture::serialResynchronisesAfterNoise()
{
    // QVERIFY2 fails the test, rather than skipping it, when socat is missing.
    QVERIFY2(SerialPair::isAvailable(),
             "socat is needed for a serial line pair (scripts/setup.sh installs it)");
    SerialPair pair;
    QVERIFY(pair.start());
    const QString ttyA = pair.endA();
    const QString ttyB = pair.endB();

    TermCtl ctl;
    QSignalSpy spy(&ctl, &TermCtl::OnReceiveEventXML);
    // The control reads end B, and the test writes its bytes into end A.
    ctl.setSerialPortPath(3, ttyB);
    QVERIFY(ctl.StartEventCapture(1, 3, 115200));

    // Bytes before the first magic must be skipped.
    QByteArray bytes = "\x00\xff noise";
    bytes += eventFrame(eventXml(1));
    bytes += QByteArray("KVTP\x09") + "more noise after a false magic"; // bad version
    QByteArray oversize = QByteArray("KVTP\x01\x03\x00\x00\x00\x00\x00\x01", 12);
    // The capture has to discard a header announcing this length instead of buffering for it, or
    // the events after it would never arrive.
    oversize += QByteArray("\x7f\xff\xff\xff", 4); // 2 GiB announced
    bytes += oversize;
    // Headers that are not events but announce a plausible length: nothing on the line may wait for them.
    const QByteArray kilobyte("\x00\x00\x04\x00", 4);
    bytes += QByteArray("KVTP\x02\x03", 6) + QByteArray(6, '\0') + kilobyte; // another version
    bytes += QByteArray("KVTP\x01\x02", 6) + QByteArray(6, '\0') + kilobyte; // a reply
    bytes += eventFrame(eventXml(2));
    const QByteArray third = eventFrame(eventXml(3));

    QFile line(ttyA);
    QVERIFY(line.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    line.write(bytes);
    line.write(third.left(7)); // a frame split across writes, magic included
    // Two events arriving before the rest of the third is written shows that neither the false
    // headers nor the partial frame held back what came before them.
    QTRY_COMPARE(spy.count(), 2);
    // The rest of the split frame must join the seven bytes already read.
    line.write(third.mid(7));
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0).at(0).toString(), eventXml(1));
    QCOMPARE(spy.at(1).at(0).toString(), eventXml(2));
    QCOMPARE(spy.at(2).at(0).toString(), eventXml(3));

    ctl.StopEventCapture();
    line.close();
}

void TestEventCapture::controlDeletedByItsOwnEvent_data()
{
    QTest::addColumn<bool>("serial");
    QTest::newRow("udp") << false;
    QTest::newRow("serial line") << true;
}

// A window may close (and delete its control) on the event it was waiting for. More events already wait
// behind that one, so the capture is still inside its read loop when its owner goes.
void TestEventCapture::controlDeletedByItsOwnEvent()
{
    QFETCH(bool, serial);
    SerialPair pair;
    QFile line;
    // The control is on the heap so the slot can delete it, and the QPointer goes null once it has
    // been deleted.
    auto *ctl = new TermCtl;
    QPointer<TermCtl> alive(ctl);
    int delivered = 0;
    // The slot deletes the control from inside its own signal; delivered counts how often the slot
    // ran.
    connect(ctl, &TermCtl::OnReceiveEventXML, this, [&](const QString &) {
        ++delivered;
        delete ctl;
    });

    const QByteArray events = eventFrame(eventXml(1)) + eventFrame(eventXml(2)) + eventFrame(eventXml(3));
    quint16 port = 0;
    if (serial) {
        if (!SerialPair::isAvailable()) {
            // The control is deleted before QFAIL, because QFAIL returns from the test at once.
            delete ctl;
            QFAIL("socat is needed for a serial line pair (scripts/setup.sh installs it)");
        }
        QVERIFY(pair.start());
        ctl->setSerialPortPath(2, pair.endB());
        QVERIFY(ctl->StartEventCapture(1, 2, 115200));
        line.setFileName(pair.endA());
        QVERIFY(line.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QCOMPARE(line.write(events), events.size()); // one write: the three arrive together
    } else {
        port = freeUdpPort();
        QVERIFY(ctl->StartEventCapture(0, 0, port));
        QUdpSocket sender;
        for (int n = 1; n <= 3; ++n)
            sender.writeDatagram(eventFrame(eventXml(n)), QHostAddress::LocalHost, port);
    }

    // A count of 1 proves that the two events still waiting were not delivered by a control that
    // no longer exists.
    QTRY_VERIFY(alive.isNull());
    QCOMPARE(delivered, 1);
    // Let the event loop finish whatever the deleted capture left behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    if (serial) {
        line.close();
    } else {
        QUdpSocket probe; // the port went with the control
        QVERIFY(probe.bind(QHostAddress::AnyIPv4, port));
    }
}

QTEST_GUILESS_MAIN(TestEventCapture)
#include "tst_eventcapture.moc"
