// Sessions over real sockets on 127.0.0.1, spoken with the protocol classes directly. The emulator runs in
// this thread, so every wait goes through the event loop.

#include "emulator/emulator.h"
#include "emulator/operations.h"
#include "emulator/session.h"
#include "emulator/terminalmemory.h"

#include "terminal/errorcodes.h"

#include "terminal/protocol.h"
#include "terminal/xmlmessage.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

using namespace kelvara::emulator;
using namespace kelvara::terminal;
using namespace kelvara::terminal::protocol;

namespace {

// This is the terminal number that a freshly opened TerminalMemory answers to, since init never
// sets one.
constexpr qint32 kDevice = 1;
// init stores this password in the memory; Hello and RelayHello are checked against it.
constexpr qint32 kPassword = 4321;
// This is the id the emulator registers on its relay port; relayStatuses uses it as the known
// device.
const QString kP2pId = QStringLiteral("KLV000000000042");
// This is the upper bound for every qWaitFor; a wait returns as soon as its condition holds.
constexpr int kWaitMs = 5000;

// A client that speaks frames: one request, one reply.
class RawClient
{
public:
    // Returns true once the socket reaches ConnectedState within kWaitMs.
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
    }

    // The reply's payload, or nothing when the connection broke or the reply was not a whole frame.
    std::optional<QByteArray> request(Op op, const PayloadWriter &payload = PayloadWriter())
    {
        return requestRaw(op, payload.data());
    }

    // Each call takes the next sequence number, so the first request is 1. The wait feeds whatever
    // bytes have arrived into the FrameReader on each turn, until a whole frame is parsed, the
    // reader fails, or the socket leaves ConnectedState.
    std::optional<QByteArray> requestRaw(Op op, const QByteArray &payload)
    {
        const quint32 sequence = ++m_sequence;
        m_socket.write(encodeFrame({FrameKind::Request, quint16(op), sequence, payload}));
        std::optional<Frame> reply;
        const bool settled = QTest::qWaitFor(
            [&] {
                m_reader.feed(m_socket.readAll());
                reply = m_reader.next();
                // Stopping on a broken socket or a failed reader makes a lost connection end the
                // wait at once instead of after kWaitMs.
                return reply || m_reader.failed() || m_socket.state() != QAbstractSocket::ConnectedState;
            },
            kWaitMs);
        // A reply that carries another sequence or op counts as no reply; only the first parsed
        // frame is taken, and any later one stays in m_reader.
        if (!settled || !reply || reply->sequence != sequence || reply->op != quint16(op))
            return std::nullopt;
        return reply->payload;
    }

    // The status of the reply; -1 when there was none.
    qint32 status(Op op, const PayloadWriter &payload = PayloadWriter())
    {
        const auto reply = request(op, payload);
        return reply ? PayloadReader(*reply).i32().value_or(-1) : -1;
    }

    // Plans a fault (ControlFault); the status of the reply.
    qint32 fault(Fault f, qint32 a = 0, qint32 b = 0)
    {
        return status(Op::ControlFault, PayloadWriter().i32(qint32(f)).i32(a).i32(b));
    }

    // The Hello payload holds the version, the terminal number, the password and a client name, in
    // that order.
    qint32 hello(qint32 terminal = kDevice, qint32 password = kPassword, qint32 version = kVersion)
    {
        return status(Op::Hello, PayloadWriter().i32(version).i32(terminal).i32(password).str(QStringLiteral("test")));
    }

    bool waitClosed()
    {
        return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, kWaitMs);
    }

    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    FrameReader m_reader;
    quint32 m_sequence = 0;
};

// Builds a frame header with no payload behind it, from a chosen magic, version and length: magic
// (4 bytes), version, kind, then op (2), sequence (4) and length (4) in big-endian. The magic is
// read as exactly four bytes, so the argument needs at least four characters.
QByteArray header(const char *magic, quint8 version, quint32 length)
{
    QByteArray h(magic, 4);
    h.append(char(version)).append(char(FrameKind::Request));
    char rest[10];
    qToBigEndian(quint16(Op::GetDeviceInfo), rest);
    qToBigEndian(quint32(1), rest + 2);
    qToBigEndian(length, rest + 6);
    return h.append(rest, 10);
}

} // namespace

class TestEmulatorSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void hello_data();
    void hello();
    void everyRequestNamesTheTerminal();
    void lockContention();
    void brokenFrameClosesConnection_data();
    void brokenFrameClosesConnection();
    void malformedPayload_data();
    void malformedPayload();
    void logReadInBatches();
    void dropAfterCutsStream();
    void readEndsEarly();
    void refusedOperation();
    void refusedSomeTimes();
    void endlessRead();
    void recordsStoredAsGiven();
    void refusedArgument();
    void omittedXmlElement();
    void relayStatuses_data();
    void relayStatuses();
    void discoveryAnswersLoopback();
    void randomRequestsGetAStatus();
    void quietConnectionsAreClosed();

private:
    // Each call appends a newly connected RawClient to m_clients; a std::list keeps the returned
    // references valid while more clients are added.
    RawClient &client();
    std::unique_ptr<TerminalMemory> m_memory;
    std::unique_ptr<Emulator> m_emulator;
    std::list<RawClient> m_clients;
};

// Port 0 for TCP, relay and discovery lets the system pick free ports, which the tests read back
// through tcpPort(), relayPort() and discoveryPort().
void TestEmulatorSession::init()
{
    m_memory = std::make_unique<TerminalMemory>();
    QString error;
    QVERIFY2(m_memory->open(QString(), &error), qPrintable(error));
    m_memory->setPassword(kPassword);
    QCOMPARE(m_memory->setDeviceInfo(24, 0), Success); // no events into the test machine's network
    EmulatorConfig config;
    config.host = QHostAddress::LocalHost;
    config.port = 0;
    config.relayPort = 0;
    config.p2pId = kP2pId;
    config.discoveryPort = 0;
    m_emulator = std::make_unique<Emulator>(*m_memory, config);
    QVERIFY2(m_emulator->start(&error), qPrintable(error));
}

// The clients close first and the emulator is destroyed before the memory it was built on.
void TestEmulatorSession::cleanup()
{
    m_clients.clear();
    m_emulator.reset();
    m_memory.reset();
}

// A failed connection only logs a warning; the returned client then answers -1, and the test's own
// QCOMPARE fails.
RawClient &TestEmulatorSession::client()
{
    RawClient &c = m_clients.emplace_back();
    if (!c.connectTo(m_emulator->tcpPort()))
        qWarning("cannot connect to the emulator");
    return c;
}

// A wrong password, a wrong terminal or a wrong version each give InvalidParam. Terminal 0 is
// refused on a direct connection here, and relayStatuses shows it accepted once the relay has been
// asked.
void TestEmulatorSession::hello_data()
{
    QTest::addColumn<qint32>("terminal");
    QTest::addColumn<qint32>("password");
    QTest::addColumn<qint32>("version");
    QTest::addColumn<qint32>("expected");

    QTest::newRow("right") << kDevice << kPassword << qint32(kVersion) << qint32(Success);
    QTest::newRow("wrong password") << kDevice << kPassword + 1 << qint32(kVersion) << qint32(InvalidParam);
    QTest::newRow("wrong terminal") << kDevice + 1 << kPassword << qint32(kVersion) << qint32(InvalidParam);
    QTest::newRow("terminal 0 without relay") << 0 << kPassword << qint32(kVersion) << qint32(InvalidParam);
    QTest::newRow("other version") << kDevice << kPassword << qint32(kVersion + 1) << qint32(InvalidParam);
}

void TestEmulatorSession::hello()
{
    QFETCH(qint32, terminal);
    QFETCH(qint32, password);
    QFETCH(qint32, version);
    QFETCH(qint32, expected);

    RawClient &c = client();
    // A successful reply holds the status, the device number and the serial number, and nothing
    // after them; a refusal holds the status alone.
    const auto reply = c.request(Op::Hello, PayloadWriter().i32(version).i32(terminal).i32(password).str(u"t"_qs));
    QVERIFY(reply);
    PayloadReader values(*reply);
    QCOMPARE(values.i32(), expected);
    if (expected == Success) {
        QCOMPARE(values.i32(), kDevice);
        QCOMPARE(values.str(), m_memory->serialNumber());
    }
    QVERIFY(values.atEnd());
    // Without a successful Hello nothing else is served; the connection stays open for another try.
    const qint32 info = c.status(Op::GetDeviceInfo, PayloadWriter().i32(kDevice).i32(2));
    QCOMPARE(info, expected == Success ? qint32(Success) : qint32(NonCarryOut));
    QCOMPARE(c.hello(), qint32(Success));
}

// Once Hello has passed, each request still names the terminal first, and a wrong number gives
// InvalidParam. After PowerOffDevice, GetDeviceInfo answers NonCarryOut until PowerOnDevice, which
// is accepted here with 0 as its terminal argument.
void TestEmulatorSession::everyRequestNamesTheTerminal()
{
    RawClient &c = client();
    QCOMPARE(c.hello(), qint32(Success));
    QCOMPARE(c.status(Op::GetDeviceInfo, PayloadWriter().i32(kDevice + 1).i32(2)), qint32(InvalidParam));
    QCOMPARE(c.status(Op::PowerOffDevice, PayloadWriter().i32(kDevice)), qint32(Success));
    QCOMPARE(c.status(Op::GetDeviceInfo, PayloadWriter().i32(kDevice).i32(2)), qint32(NonCarryOut));
    QCOMPARE(c.status(Op::PowerOnDevice, PayloadWriter().i32(0)), qint32(Success));
    QCOMPARE(c.status(Op::GetDeviceInfo, PayloadWriter().i32(kDevice).i32(2)), qint32(Success));
}

// EnableDevice with flag 0 takes the device lock for the calling session and flag 1 releases it.
// The first client lives outside m_clients so that it can be destroyed in the middle of the test.
void TestEmulatorSession::lockContention()
{
    auto first = std::make_unique<RawClient>();
    QVERIFY(first->connectTo(m_emulator->tcpPort()));
    RawClient &second = client();
    QCOMPARE(first->hello(), qint32(Success));
    QCOMPARE(second.hello(), qint32(Success));

    const auto enable = [](RawClient &c, qint32 flag) {
        return c.status(Op::EnableDevice, PayloadWriter().i32(kDevice).i32(flag));
    };
    QCOMPARE(enable(*first, 0), qint32(Success));
    QCOMPARE(enable(*first, 0), qint32(Success)); // locking again is fine for the holder
    QCOMPARE(enable(second, 0), qint32(MultiUser));
    QCOMPARE(enable(second, 1), qint32(MultiUser)); // nor can another session release it

    first.reset(); // closing the session releases its lock
    // QTRY_COMPARE retries because the emulator only learns of the closed socket when its event
    // loop handles the disconnect.
    QTRY_COMPARE(enable(second, 0), qint32(Success));
    QCOMPARE(enable(second, 1), qint32(Success));
}

// Each header is sent without any payload bytes, so the emulator has to reject it on the header
// alone: a length one past kMaxPayload, the largest 32-bit length, a foreign magic, or the next
// version.
void TestEmulatorSession::brokenFrameClosesConnection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("oversize") << header("KVTP", kVersion, kMaxPayload + 1);
    QTest::newRow("largest length") << header("KVTP", kVersion, 0xFFFFFFFFu);
    QTest::newRow("other magic") << header("HTTP", kVersion, 0);
    QTest::newRow("other version") << header("KVTP", kVersion + 1, 0);
}

void TestEmulatorSession::brokenFrameClosesConnection()
{
    QFETCH(QByteArray, bytes);
    RawClient &c = client();
    QCOMPARE(c.hello(), qint32(Success));
    c.socket().write(bytes);
    // The emulator drops only this connection; a new client is served right after.
    QVERIFY(c.waitClosed());
    // The emulator itself goes on serving.
    QCOMPARE(client().hello(), qint32(Success));
}

// Each payload is sent to GetDeviceInfo, which expects the terminal followed by one i32; the rows
// break that shape in different ways.
void TestEmulatorSession::malformedPayload_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("index missing") << PayloadWriter().i32(kDevice).data();
    QTest::newRow("text for a number") << PayloadWriter().i32(kDevice).str(u"2"_qs).data();
    QTest::newRow("one value too many") << PayloadWriter().i32(kDevice).i32(2).i32(3).data();
    QTest::newRow("length beyond the payload") << PayloadWriter().i32(kDevice).data() + QByteArray("\x02\xff\xff\xff\xff", 5);
    QTest::newRow("half a value") << PayloadWriter().i32(kDevice).data() + QByteArray("\x01\x00", 2);
}

// Each malformed payload draws a bare InvalidParam, and the same session then answers a
// well-formed request.
void TestEmulatorSession::malformedPayload()
{
    QFETCH(QByteArray, payload);
    RawClient &c = client();
    QCOMPARE(c.hello(), qint32(Success));
    const auto reply = c.requestRaw(Op::GetDeviceInfo, payload);
    QVERIFY(reply);
    PayloadReader values(*reply);
    QCOMPARE(values.i32(), qint32(InvalidParam));
    QVERIFY(values.atEnd());
    // The frame itself was sound, so the session goes on.
    QCOMPARE(c.status(Op::GetDeviceInfo, PayloadWriter().i32(kDevice).i32(2)), qint32(Success));
}

// The five punches (enrolments 501 to 505, verify mode 1) give five general records. The prepare
// helper returns the count when the status is Success and -1 otherwise; the fetch helper returns
// the status with the array of values.
void TestEmulatorSession::logReadInBatches()
{
    RawClient &c = client();
    QCOMPARE(c.hello(), qint32(Success));
    for (qint32 enroll = 501; enroll <= 505; ++enroll)
        QCOMPARE(c.status(Op::ControlPunch, PayloadWriter().i32(enroll).i32(1)), qint32(Success));

    const auto prepare = [&c](LogSelection which, qint32 readMark) {
        const auto reply = c.request(Op::PrepareLog, PayloadWriter().i32(kDevice).i32(qint32(which)).i32(readMark));
        PayloadReader values(reply.value_or(QByteArray()));
        return values.i32() == Success ? values.i32().value_or(-1) : -1;
    };
    const auto fetch = [&c](LogSelection which, qint32 max) {
        const auto reply = c.request(Op::FetchLog, PayloadWriter().i32(kDevice).i32(qint32(which)).i32(max));
        PayloadReader values(reply.value_or(QByteArray()));
        const qint32 status = values.i32().value_or(-1);
        return std::pair{status, values.array().value_or(QList<qint32>())};
    };

    QCOMPARE(prepare(LogSelection::NewGeneral, 1), 5);
    // A fetch must use the selection that was prepared; a different one is refused.
    QCOMPARE(fetch(LogSelection::AllGeneral, 10).first, qint32(InvalidParam)); // not the prepared read
    // With max 2, two records come back, each kGLogValues long, with the enrolment at offset 1 and
    // the machine number at offset 2, so the second record's enrolment sits at kGLogValues + 1.
    const auto [firstStatus, first] = fetch(LogSelection::NewGeneral, 2);
    QCOMPARE(firstStatus, qint32(Success));
    QCOMPARE(first.size(), 2 * kGLogValues);
    QCOMPARE(first.at(1), 501);
    QCOMPARE(first.at(kGLogValues + 1), 502);
    QCOMPARE(first.at(2), kDevice); // machine number
    // The next fetch returns the remaining three records, the one after it LogEnd, and a max of 0
    // is refused.
    const auto [restStatus, rest] = fetch(LogSelection::NewGeneral, 1000);
    QCOMPARE(restStatus, qint32(Success));
    QCOMPARE(rest.size(), 3 * kGLogValues);
    QCOMPARE(fetch(LogSelection::NewGeneral, 1000).first, qint32(LogEnd));
    QCOMPARE(fetch(LogSelection::NewGeneral, 0).first, qint32(InvalidParam));

    // Read with the mark set: none are new any more, all five are still there.
    QCOMPARE(prepare(LogSelection::NewGeneral, 1), 0);
    QCOMPARE(prepare(LogSelection::AllGeneral, 0), 5);
}

// The DropAfter fault is planned before the read starts. The FetchLog frame is written by hand
// with sequence 50, outside RawClient's counter, because no whole reply is expected.
void TestEmulatorSession::dropAfterCutsStream()
{
    RawClient &c = client();
    QCOMPARE(c.hello(), qint32(Success));
    for (qint32 enroll = 601; enroll <= 605; ++enroll)
        QCOMPARE(c.status(Op::ControlPunch, PayloadWriter().i32(enroll).i32(1)), qint32(Success));
    QCOMPARE(c.fault(Fault::DropAfter, 2), qint32(Success));
    QCOMPARE(c.status(Op::PrepareLog,
                      PayloadWriter().i32(kDevice).i32(qint32(LogSelection::NewGeneral)).i32(1)),
             qint32(Success));

    // The reply starts, breaks off inside the records, and the connection closes.
    c.socket().write(encodeFrame({FrameKind::Request, quint16(Op::FetchLog), 50,
                                  PayloadWriter().i32(kDevice).i32(qint32(LogSelection::NewGeneral)).i32(1000).data()}));
    QByteArray received;
    QVERIFY(QTest::qWaitFor([&] {
        // Bytes are gathered on every turn, and once more after the close, so that nothing
        // buffered before the disconnect is missed.
        received += c.socket().readAll();
        return c.socket().state() == QAbstractSocket::UnconnectedState;
    }, kWaitMs));
    received += c.socket().readAll();
    // More than a header arrived but never a whole frame, so the reply was cut inside its payload.
    QVERIFY(received.size() > kHeaderSize);
    FrameReader reader;
    reader.feed(received);
    QVERIFY(!reader.next()); // never a whole frame

    // The cut happened once; the records it did not deliver are still unread.
    RawClient &again = client();
    QCOMPARE(again.hello(), qint32(Success));
    // A new session preparing with readMark 1 still sees all five as new: the cut fetch did not
    // mark them read, and the fault does not fire on this connection.
    const auto reply = again.request(Op::PrepareLog,
                                     PayloadWriter().i32(kDevice).i32(qint32(LogSelection::NewGeneral)).i32(1));
    PayloadReader values(reply.value_or(QByteArray()));
    QCOMPARE(values.i32(), qint32(Success));
    QCOMPARE(values.i32(), 5);
    const auto batch = again.request(Op::FetchLog,
                                     PayloadWriter().i32(kDevice).i32(qint32(LogSelection::NewGeneral)).i32(1000));
    QVERIFY(batch);
    PayloadReader records(*batch);
    QCOMPARE(records.i32(), qint32(Success));
    QCOMPARE(records.array().value_or(QList<qint32>()).size(), 5 * kGLogValues);
}

// A terminal that counts more records than its read hands out: the read ends cleanly, the count stays.
void TestEmulatorSession::readEndsEarly()
{
    // EndReadEarly refuses -1 and accepts 3. Status 6 of GetDeviceStatus keeps reporting all five
    // records, while the prepared read counts and hands out only three, starting at 701, and then
    // answers LogEnd.
    RawClient &c = client();
    QCOMPARE(c.hello(), qint32(Success));
    for (qint32 enroll = 701; enroll <= 705; ++enroll)
        QCOMPARE(c.status(Op::ControlPunch, PayloadWriter().i32(enroll).i32(1)), qint32(Success));
    const auto valuesOf = [&c](Op op, const PayloadWriter &payload) {
        PayloadReader reader(c.request(op, payload).value_or(QByteArray()));
        return reader;
    };
    QCOMPARE(c.fault(Fault::EndReadEarly, -1), qint32(InvalidParam));
    QCOMPARE(c.fault(Fault::EndReadEarly, 3), qint32(Success));

    PayloadReader held = valuesOf(Op::GetDeviceStatus, PayloadWriter().i32(kDevice).i32(6));
    QCOMPARE(held.i32(), qint32(Success));
    QCOMPARE(held.i32(), 5);
    const PayloadWriter prepareAll = PayloadWriter().i32(kDevice).i32(qint32(LogSelection::AllGeneral)).i32(0);
    PayloadReader prepared = valuesOf(Op::PrepareLog, prepareAll);
    QCOMPARE(prepared.i32(), qint32(Success));
    QCOMPARE(prepared.i32(), 3);
    const PayloadWriter fetchAll = PayloadWriter().i32(kDevice).i32(qint32(LogSelection::AllGeneral)).i32(1000);
    PayloadReader records = valuesOf(Op::FetchLog, fetchAll);
    QCOMPARE(records.i32(), qint32(Success));
    const QList<qint32> values = records.array().value_or(QList<qint32>());
    QCOMPARE(values.size(), 3 * kGLogValues);
    QCOMPARE(values.at(1), 701);
    QCOMPARE(c.status(Op::FetchLog, fetchAll), qint32(LogEnd));

    // Cleared, the next read hands out every record again.
    QCOMPARE(c.fault(Fault::None, 0), qint32(Success));
    PayloadReader whole = valuesOf(Op::PrepareLog, prepareAll);
    QCOMPARE(whole.i32(), qint32(Success));
    QCOMPARE(whole.i32(), 5);
}

// RefuseOp(op, status) makes every call of that op answer the given status until Fault::None
// clears it, and other ops answer normally. A status of 42 and a fault kind of 77 are both refused
// with InvalidParam.
void TestEmulatorSession::refusedOperation()
{
    RawClient &c = client();
    QCOMPARE(c.hello(), qint32(Success));
    QCOMPARE(c.fault(Fault::RefuseOp, qint32(Op::GetDeviceTime), Memory), qint32(Success));
    QCOMPARE(c.status(Op::GetDeviceTime, PayloadWriter().i32(kDevice)), qint32(Memory));
    QCOMPARE(c.status(Op::GetDeviceTime, PayloadWriter().i32(kDevice)), qint32(Memory));
    QCOMPARE(c.status(Op::GetDoorStatus, PayloadWriter().i32(kDevice)), qint32(Success));
    QCOMPARE(c.fault(Fault::RefuseOp, qint32(Op::GetDeviceTime), 42), qint32(InvalidParam));
    QCOMPARE(c.fault(Fault(77), 0, 0), qint32(InvalidParam));
    QCOMPARE(c.fault(Fault::None, 0, 0), qint32(Success));
    QCOMPARE(c.status(Op::GetDeviceTime, PayloadWriter().i32(kDevice)), qint32(Success));
}

// A terminal busy for a moment: the first calls are refused, the ones after answered.
void TestEmulatorSession::refusedSomeTimes()
{
    // RefuseOpTimes(op, count) refuses op 0 and a negative count. A count of 2 answers NonCarryOut
    // twice and then serves the op, with a non-empty serial number, from then on.
    RawClient &c = client();
    QCOMPARE(c.hello(), qint32(Success));
    const PayloadWriter serial = PayloadWriter().i32(kDevice);
    QCOMPARE(c.fault(Fault::RefuseOpTimes, 0, 2), qint32(InvalidParam));
    QCOMPARE(c.fault(Fault::RefuseOpTimes, qint32(Op::GetSerialNumber), -1), qint32(InvalidParam));
    QCOMPARE(c.fault(Fault::RefuseOpTimes, qint32(Op::GetSerialNumber), 2), qint32(Success));
    QCOMPARE(c.status(Op::GetDoorStatus, PayloadWriter().i32(kDevice)), qint32(Success)); // others answer
    QCOMPARE(c.status(Op::GetSerialNumber, serial), qint32(NonCarryOut));
    QCOMPARE(c.status(Op::GetSerialNumber, serial), qint32(NonCarryOut));
    PayloadReader answered(c.request(Op::GetSerialNumber, serial).value_or(QByteArray()));
    QCOMPARE(answered.i32(), qint32(Success));
    QVERIFY(!answered.str().value_or(QString()).isEmpty());
    QCOMPARE(c.status(Op::GetSerialNumber, serial), qint32(Success));

    // Cleared by a count of 0 or by None before they were all used.
    QCOMPARE(c.fault(Fault::RefuseOpTimes, qint32(Op::GetSerialNumber), 5), qint32(Success));
    QCOMPARE(c.status(Op::GetSerialNumber, serial), qint32(NonCarryOut));
    QCOMPARE(c.fault(Fault::RefuseOpTimes, qint32(Op::GetSerialNumber), 0), qint32(Success));
    QCOMPARE(c.status(Op::GetSerialNumber, serial), qint32(Success));
    QCOMPARE(c.fault(Fault::RefuseOpTimes, qint32(Op::GetSerialNumber), 5), qint32(Success));
    QCOMPARE(c.fault(Fault::None), qint32(Success));
    QCOMPARE(c.status(Op::GetSerialNumber, serial), qint32(Success));
}

// A terminal whose read never ends: past the records it holds it goes on with made-up punches, batch
// after batch, while its count stays that of the records held.
void TestEmulatorSession::endlessRead()
{
    // EndlessRead refuses 0 and accepts 900 as the enrolment of the made-up records; the three
    // held records are 801 to 803.
    RawClient &c = client();
    QCOMPARE(c.hello(), qint32(Success));
    for (qint32 enroll = 801; enroll <= 803; ++enroll)
        QCOMPARE(c.status(Op::ControlPunch, PayloadWriter().i32(enroll).i32(1)), qint32(Success));
    QCOMPARE(c.fault(Fault::EndlessRead, 0), qint32(InvalidParam));
    QCOMPARE(c.fault(Fault::EndlessRead, 900), qint32(Success));

    const qint32 all = qint32(LogSelection::AllGeneral);
    const auto prepare = [&c, all] {
        PayloadReader reply(
            c.request(Op::PrepareLog, PayloadWriter().i32(kDevice).i32(all).i32(0)).value_or(QByteArray()));
        return reply.i32() == Success ? reply.i32().value_or(-1) : -1;
    };
    const auto fetch = [&c, all](qint32 max) {
        PayloadReader reply(
            c.request(Op::FetchLog, PayloadWriter().i32(kDevice).i32(all).i32(max)).value_or(QByteArray()));
        const qint32 status = reply.i32().value_or(-1);
        return std::pair{status, reply.array().value_or(QList<qint32>())};
    };
    // Offsets 4 to 9 of a record hold the year, month, day, hour, minute and second, read here as
    // a QDateTime.
    const auto timeAt = [](const QList<qint32> &values, qsizetype record) {
        const qsizetype v = record * kGLogValues;
        return QDateTime(QDate(values.at(v + 4), values.at(v + 5), values.at(v + 6)),
                         QTime(values.at(v + 7), values.at(v + 8), values.at(v + 9)));
    };
    const auto heldCount = [&c] {
        PayloadReader reply(
            c.request(Op::GetDeviceStatus, PayloadWriter().i32(kDevice).i32(6)).value_or(QByteArray()));
        return reply.i32() == Success ? reply.i32().value_or(-1) : -1;
    };

    // The count stays 3 although the read goes on. The first fetch takes 801 and 802, so the first
    // batch of 1000 starts with 803 and continues with made-up records.
    QCOMPARE(prepare(), 3);
    const auto [firstStatus, first] = fetch(2);
    QCOMPARE(firstStatus, qint32(Success));
    QCOMPARE(first.size(), 2 * kGLogValues);
    QCOMPARE(first.at(1), 801);
    QDateTime previous = timeAt(first, 1);
    bool heldSeen = false;
    // Every batch is full, at 1000 records. Each made-up record has enrolment 900, the device's
    // machine number and 1 at offset 3, and its time is one second after the record before it, the
    // first being one second after 803.
    for (int batch = 0; batch < 4; ++batch) {
        const auto [status, values] = fetch(1000);
        QCOMPARE(status, qint32(Success));
        QCOMPARE(values.size(), 1000 * kGLogValues);
        for (qsizetype r = 0; r < 1000; ++r) {
            const qint32 enroll = values.at(r * kGLogValues + 1);
            if (enroll == 803 && !heldSeen) {
                heldSeen = true; // the last record held comes before the made-up ones
                previous = timeAt(values, r);
                continue;
            }
            QCOMPARE(enroll, 900);
            QCOMPARE(values.at(r * kGLogValues + 2), kDevice);
            QCOMPARE(values.at(r * kGLogValues + 3), 1);
            QCOMPARE(timeAt(values, r), previous.addSecs(1));
            previous = timeAt(values, r);
        }
    }
    QVERIFY(heldSeen);
    QCOMPARE(heldCount(), 3);

    // Cleared, the next read ends after the records held.
    QCOMPARE(c.fault(Fault::None), qint32(Success));
    QCOMPARE(prepare(), 3);
    QCOMPARE(fetch(1000).second.size(), 3 * kGLogValues);
    QCOMPARE(fetch(1000).first, qint32(LogEnd));
}

// ControlRecords keeps values no punch makes (a negative verify mode, a photo number, action 14) and
// hands them out unchanged; it refuses what it cannot keep.
void TestEmulatorSession::recordsStoredAsGiven()
{
    RawClient &c = client();
    QCOMPARE(c.hello(), qint32(Success));
    const auto storeRecords = [&c](LogSelection which, const QList<qint32> &values) {
        return c.status(Op::ControlRecords, PayloadWriter().i32(qint32(which)).array(values));
    };
    const QList<qint32> attendance{7, 1001, 1, -852225, 2024, 3, 5, 8, 7, 9,
                                   -1, 1002, 2, 0x7FFFFFFF, 999, 1, 2, 3, 4, 5};
    const QList<qint32> management{1, 1001, 1, 1002, 1, 14, 12, 2024, 3, 5, 8, 7, 30};
    QCOMPARE(storeRecords(LogSelection::AllGeneral, attendance), qint32(Success));
    QCOMPARE(storeRecords(LogSelection::AllSuper, management), qint32(Success));
    // Stores into a New selection are refused, as are 9 values, which do not fill whole records,
    // and a month of 100.
    QCOMPARE(storeRecords(LogSelection::NewGeneral, attendance), qint32(InvalidParam));
    QCOMPARE(storeRecords(LogSelection::AllGeneral, attendance.mid(0, 9)), qint32(InvalidParam));
    QList<qint32> badMonth = attendance.mid(0, 10);
    badMonth[5] = 100; // would not come back from the state file as it went in
    QCOMPARE(storeRecords(LogSelection::AllGeneral, badMonth), qint32(InvalidParam));

    // The statuses of prepare and fetch are not checked here; a missing reply yields an empty
    // list, which makes the comparisons below fail.
    const auto readAll = [&c](LogSelection which) {
        c.status(Op::PrepareLog, PayloadWriter().i32(kDevice).i32(qint32(which)).i32(0));
        PayloadReader reader(c.request(Op::FetchLog, PayloadWriter().i32(kDevice).i32(qint32(which)).i32(1000))
                                 .value_or(QByteArray()));
        reader.i32();
        return reader.array().value_or(QList<qint32>());
    };
    QCOMPARE(readAll(LogSelection::AllGeneral), attendance);
    // AllSuper already holds records made during set-up, so only its tail is compared.
    QCOMPARE(readAll(LogSelection::AllSuper).last(management.size()), management); // after the set-up's own
}

// One slot of a table refused: the other slots and the other operation still work.
void TestEmulatorSession::refusedArgument()
{
    // RefuseArgument(op, index) refuses op 0. For GetDepartName with index 5 only that slot
    // answers NonCarryOut, slots 4 and 6 still answer, SetDepartName on slot 5 is untouched, and
    // Fault::None restores slot 5.
    RawClient &c = client();
    QCOMPARE(c.hello(), qint32(Success));
    const auto name = [&c](qint32 index) {
        return c.status(Op::GetDepartName, PayloadWriter().i32(kDevice).i32(index).i32(0));
    };
    const auto setName = [&c](qint32 index) {
        return c.status(Op::SetDepartName,
                        PayloadWriter().i32(kDevice).i32(index).i32(0).str(QStringLiteral("x")));
    };
    QCOMPARE(c.fault(Fault::RefuseArgument, 0, 5), qint32(InvalidParam));
    QCOMPARE(c.fault(Fault::RefuseArgument, qint32(Op::GetDepartName), 5), qint32(Success));
    QCOMPARE(name(4), qint32(Success));
    QCOMPARE(name(5), qint32(NonCarryOut));
    QCOMPARE(name(6), qint32(Success));
    QCOMPARE(setName(5), qint32(Success));
    QCOMPARE(c.fault(Fault::None, 0, 0), qint32(Success));
    QCOMPARE(name(5), qint32(Success));
}

void TestEmulatorSession::omittedXmlElement()
{
    // The names helper sends a GetCustomerInfo request through ExecuteXml and lists the reply's
    // element names in order, or an empty list when the status is not Success.
    RawClient &c = client();
    QCOMPARE(c.hello(), qint32(Success));
    const QString request =
        QStringLiteral("<Message><REQUEST>GetCustomerInfo</REQUEST><MSGTYPE>request</MSGTYPE>"
                       "<MachineID>1</MachineID></Message>");
    const auto names = [&c, &request] {
        PayloadReader reader(
            c.request(Op::ExecuteXml, PayloadWriter().i32(kDevice).str(request)).value_or(QByteArray()));
        if (reader.i32() != qint32(Success))
            return QStringList();
        const XmlMessage reply = XmlMessage::parse(reader.str().value_or(QString())).value_or(XmlMessage());
        QStringList out;
        for (const auto &e : reply.elements())
            out << e.name;
        return out;
    };
    const QStringList whole = {"RESPONSE", "MSGTYPE", "MachineID", "CompanyName", "CustomerName"};
    QCOMPARE(names(), whole);
    QCOMPARE(c.fault(Fault::OmitXmlElement, -1), qint32(InvalidParam));
    // The index counts from zero, so 3 removes the fourth element: after RESPONSE (0), MSGTYPE (1)
    // and MachineID (2), CompanyName goes. An index of -1 is refused.
    QCOMPARE(c.fault(Fault::OmitXmlElement, 3), qint32(Success));
    QCOMPARE(names(), QStringList({"RESPONSE", "MSGTYPE", "MachineID", "CustomerName"}));
    QCOMPARE(c.fault(Fault::None, 0), qint32(Success));
    QCOMPARE(names(), whole);
}

void TestEmulatorSession::relayStatuses_data()
{
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<qint32>("password");
    QTest::addColumn<qint32>("expected");

    // RelayHello answers Success for the registered id with the right password, NonCarryOut for an
    // unknown id, and InvalidParam for a wrong password.
    QTest::newRow("known") << kP2pId << kPassword << qint32(Success);
    QTest::newRow("not registered") << QStringLiteral("KLV000000000099") << kPassword << qint32(NonCarryOut);
    QTest::newRow("password mismatch") << kP2pId << kPassword + 1 << qint32(InvalidParam);
}

void TestEmulatorSession::relayStatuses()
{
    QFETCH(QString, deviceId);
    QFETCH(qint32, password);
    QFETCH(qint32, expected);

    RawClient &relay = m_clients.emplace_back();
    QVERIFY(relay.connectTo(m_emulator->relayPort()));
    // RelayBridge before a successful RelayHello answers NonCarryOut; it is sent first on every
    // row.
    QCOMPARE(relay.status(Op::RelayBridge), qint32(NonCarryOut)); // not before RelayHello
    const auto reply = relay.request(Op::RelayHello, PayloadWriter().str(deviceId).i32(password));
    QVERIFY(reply);
    PayloadReader values(*reply);
    QCOMPARE(values.i32(), expected);
    if (expected != Success)
        return;
    // A successful RelayHello also carries the address and port of the emulator's direct TCP
    // listener.
    QCOMPARE(values.str(), QStringLiteral("127.0.0.1"));
    QCOMPARE(values.i32(), qint32(m_emulator->tcpPort()));

    // Bridged, the relay connection is a terminal session that accepts terminal number 0.
    QCOMPARE(relay.status(Op::RelayBridge), qint32(Success));
    QCOMPARE(relay.hello(0), qint32(Success));
    QCOMPARE(relay.status(Op::GetDeviceInfo, PayloadWriter().i32(kDevice).i32(2)), qint32(Success));
    // So does the direct port for the client that just asked the relay.
    QCOMPARE(client().hello(0), qint32(Success));
}

void TestEmulatorSession::discoveryAnswersLoopback()
{
    // The three queries are sent in order, and only the third matches both the product code and
    // the terminal, so the first datagram to arrive has to carry sequence 3.
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress::LocalHost, 0));
    const auto query = [&udp, this](const QString &product, qint32 terminal, quint32 sequence) {
        udp.writeDatagram(encodeFrame({FrameKind::DiscoveryQuery, 0, sequence,
                                       PayloadWriter().str(product).i32(terminal).data()}),
                          QHostAddress::LocalHost, m_emulator->discoveryPort());
    };
    // A query for another terminal goes unanswered; the matching one that follows is answered.
    query(m_memory->productCode(), kDevice + 1, 1);
    query(QStringLiteral("OTHER"), kDevice, 2);
    query(m_memory->productCode(), kDevice, 3);
    QVERIFY(QTest::qWaitFor([&udp] { return udp.hasPendingDatagrams(); }, kWaitMs));
    const auto answer = decodeDatagram(udp.receiveDatagram().data());
    QVERIFY(answer);
    QCOMPARE(answer->kind, FrameKind::DiscoveryAnswer);
    QCOMPARE(answer->sequence, 3u);
    // The answer's payload begins with the address to connect to.
    QCOMPARE(PayloadReader(answer->payload).str(), QStringLiteral("127.0.0.1"));
}

namespace {

// Values a handler is likely to treat specially, and the edges of every range.
qint32 interestingInt(QRandomGenerator &random, qint32 device)
{
    static const qint32 values[] = {0, 1, -1, 2, 3, 5, 6, 7, 9, 10, 11, 14, 15, 16, 20, 21, 23, 24, 25, 36, 72, 255,
                                    256, 354, 1000, 2000, 10000, 65535, 99999999, 100000000,
                                    std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    // Of five equal cases: case 0 gives the device number, case 1 any 32-bit value, and case 2 a
    // value from 1 to 7, the upper bound being exclusive. The two remaining cases draw from the
    // table, which is chosen 2 times in 5.
    switch (random.bounded(5)) {
    case 0:
        return device;
    case 1:
        return qint32(random.generate());
    case 2:
        return random.bounded(1, 8); // enrolment numbers, indices and kinds that exist
    default:
        return values[random.bounded(int(std::size(values)))];
    }
}

QByteArray randomBytes(QRandomGenerator &random, int maxSize)
{
    // The size runs from 0 to maxSize inclusive.
    QByteArray bytes(random.bounded(maxSize + 1), Qt::Uninitialized);
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

QString randomText(QRandomGenerator &random, qint32 device)
{
    static const QStringList commands = {u"GetUserPhotoData"_qs, u"SetUserPhotoData"_qs, u"GetGLogPhotoData"_qs,
                                         u"SetCustomerInfo"_qs,  u"SetSleepMessage"_qs,  u"SetGLogSearchRange"_qs,
                                         u"GetCustomerInfo"_qs,  u"GetSleepMessage"_qs};
    // Two times in three the text is up to 24 random bytes read as Latin-1. Otherwise it is an XML
    // request with a random command, in which every %3 (UserID, PhotoPos, StartMonth) gets the
    // same drawn integer.
    if (random.bounded(3) != 0)
        return QString::fromLatin1(randomBytes(random, 24));
    return QStringLiteral("<Message><REQUEST>%1</REQUEST><MSGTYPE>request</MSGTYPE><MachineID>%2</MachineID>"
                          "<UserID>%3</UserID><PhotoData>AAEC</PhotoData><PhotoPos>%3</PhotoPos>"
                          "<CompanyName>PT</CompanyName><CustomerName>%4</CustomerName><UseSearchRange>true"
                          "</UseSearchRange><StartYear>2024</StartYear><StartMonth>%3</StartMonth><StartDate>1"
                          "</StartDate><EndYear>2024</EndYear><EndMonth>12</EndMonth><EndDate>31</EndDate></Message>")
        .arg(commands.at(random.bounded(int(commands.size()))))
        .arg(device)
        .arg(interestingInt(random, device))
        .arg(QString::fromLatin1(randomBytes(random, 8).toHex()));
}

// The values each request carries after the terminal number (see protocol::Op): i, s, b, a.
QByteArray requestValues(quint16 op)
{
    // Letters: i is an i32, s a string, b a byte block and a an i32 array. The terminal number is
    // added separately by randomPayload, and ops not listed carry nothing further.
    switch (Op(op)) {
    case Op::Hello: return "iiis";
    case Op::EnableDevice: case Op::GetDeviceStatus: case Op::GetDeviceInfo: case Op::FetchUsers:
    case Op::GetUserName: case Op::SetDoorStatus: case Op::ReadLongInfo:
        return "i";
    case Op::GetEnrollData: case Op::DeleteEnrollData: case Op::ModifyDuressFP: case Op::ControlFault:
        return "iii";
    case Op::SetEnrollData: return "iiiiai";
    case Op::PrepareLog: case Op::FetchLog: case Op::SetDeviceInfo: case Op::GetDepartName: case Op::ControlPunch:
        return "ii";
    case Op::EnableUser: case Op::ModifyPrivilege: return "iiii";
    case Op::SetDeviceTime: return "iiiiii";
    case Op::SetUserName: case Op::SetCompany: return "is";
    case Op::SetBellTime: return "ib";
    case Op::ExecuteXml: case Op::ControlEvent: return "s";
    case Op::WriteLongInfo: case Op::ControlRecords: return "ia";
    case Op::SetDepartName: return "iis";
    case Op::RelayHello: return "si";
    default: return "";
    }
}

bool carriesTerminal(quint16 op)
{
    // The test depends on the ops from EnableDevice to SetDepartName being numbered as one
    // unbroken span.
    return op >= quint16(Op::EnableDevice) && op <= quint16(Op::SetDepartName);
}

// A request payload: mostly the operation's own values (odd ones among them), sometimes values of random
// kinds and number, random bytes, or a sound payload cut short or with a byte changed.
QByteArray randomPayload(QRandomGenerator &random, quint16 op, qint32 device)
{
    // One payload in ten is plain random bytes of up to 48.
    if (random.bounded(10) == 0)
        return randomBytes(random, 48);
    PayloadWriter w;
    // Leaving out the terminal one time in ten tests ops that find a value missing or of another
    // kind in its place.
    if (carriesTerminal(op) && random.bounded(10) != 0)
        w.i32(device);
    QByteArray kinds = requestValues(op);
    // One time in six the op's own layout is replaced by 0 to 5 random kinds.
    if (random.bounded(6) == 0) {
        kinds.clear();
        for (int n = random.bounded(6); n > 0; --n)
            kinds.append("isba"[random.bounded(4)]);
    }
    for (char kind : std::as_const(kinds)) {
        switch (kind) {
        case 'i':
            w.i32(interestingInt(random, device));
            break;
        case 's':
            w.str(randomText(random, device));
            break;
        case 'b':
            // Half the byte blocks are bell-table sized and filled with one repeated byte, and the
            // other half are up to 100 random bytes.
            w.bytes(random.bounded(2) ? QByteArray(kBellTableSize, char(random.bounded(256)))
                                      : randomBytes(random, 100));
            break;
        default: {
            static const int sizes[] = {0, 1, 4, 50, 250, kTemplateSize, 768, 2000};
            // Three times in four the size comes from the table, and otherwise it is from 0 to
            // 599; two values in three are below 100.
            const int size = random.bounded(4) ? sizes[random.bounded(int(std::size(sizes)))] : random.bounded(600);
            QList<qint32> values(size);
            for (qint32 &v : values)
                v = random.bounded(3) ? random.bounded(100) : interestingInt(random, device);
            w.array(values);
            break;
        }
        }
    }
    QByteArray payload = w.data();
    // One non-empty payload in eight is damaged: half are cut to a shorter length, including zero,
    // and half have one byte overwritten, which may leave that byte unchanged.
    if (!payload.isEmpty() && random.bounded(8) == 0) {
        if (random.bounded(2))
            payload.truncate(random.bounded(int(payload.size())));
        else
            payload[random.bounded(int(payload.size()))] = char(random.bounded(256));
    }
    return payload;
}

} // namespace

// Whatever arrives in a sound frame, every operation answers with one of the nine codes, and a refusal
// carries nothing after it. Fixed seed: a failure can be replayed.
void TestEmulatorSession::randomRequestsGetAStatus()
{
    // The test uses its own memory and an emulator that is never started, and it drives
    // handleRequest directly through a Session, with no traffic on the network.
    TerminalMemory memory;
    QString error;
    QVERIFY2(memory.open(QString(), &error), qPrintable(error));
    Emulator emulator(memory, EmulatorConfig{}); // not started: no ports, no events leave the test
    Session session(emulator, new QTcpSocket, false);

    QList<quint16> knownOps = {quint16(Op::RelayHello), quint16(Op::RelayBridge), quint16(Op::ControlPunch),
                               quint16(Op::ControlFault), quint16(Op::ControlEvent),
                               quint16(Op::ControlRecords)};
    for (quint16 op = quint16(Op::Hello); op <= quint16(Op::SetDepartName); ++op)
        knownOps.append(op);
    QRandomGenerator random(20240506);
    for (int i = 0; i < 20000; ++i) {
        // Every round starts as after a successful Hello, powered on and with no faults, so that a
        // PowerOff or a fault from one request cannot steer the ones after it.
        session.setStage(Session::Stage::Ready);
        memory.setPoweredOn(true);
        emulator.faults().clear();
        // One op in ten is any 16-bit number, to cover ops the emulator does not know.
        const quint16 op = random.bounded(10) == 0 ? quint16(random.bounded(0x10000))
                                                   : knownOps.at(random.bounded(int(knownOps.size())));
        const QByteArray payload = randomPayload(random, op, memory.deviceId());
        const Reply reply = handleRequest(emulator, session, Frame{FrameKind::Request, op, quint32(i), payload});

        PayloadReader values(reply.payload);
        const auto status = values.i32();
        QVERIFY2(status, qPrintable(QStringLiteral("op %1, request %2").arg(op).arg(i)));
        // A status counts as a known code when errorText gives it a text.
        QVERIFY2(!errorText(*status).isEmpty(), qPrintable(QStringLiteral("op %1 answered %2").arg(op).arg(*status)));
        if (*status != Success)
            QVERIFY2(values.atEnd(), qPrintable(QStringLiteral("op %1: a refusal with values").arg(op)));
        // A reply must also fit in a single frame.
        QVERIFY(quint64(reply.payload.size()) <= kMaxPayload);
    }
}

// A separate emulator replaces the one from init. It has a 200 ms Hello deadline, no discovery and
// no relay, and it is built on the same memory after the old emulator is destroyed.
void TestEmulatorSession::quietConnectionsAreClosed()
{
    // Its own emulator with a short deadline for Hello.
    m_emulator.reset();
    EmulatorConfig config;
    config.host = QHostAddress::LocalHost;
    config.port = 0;
    config.discoveryPort.reset();
    config.helloTimeoutMs = 200;
    m_emulator = std::make_unique<Emulator>(*m_memory, config);
    QString error;
    QVERIFY2(m_emulator->start(&error), qPrintable(error));

    RawClient &quiet = client();
    RawClient &refused = client();
    RawClient &greeted = client();
    // One client never speaks, one fails Hello and one succeeds; the failed Hello does not spare
    // its connection from the deadline.
    QCOMPARE(refused.hello(kDevice, kPassword + 1), qint32(InvalidParam));
    QCOMPARE(greeted.hello(), qint32(Success));
    QVERIFY(quiet.waitClosed());
    QVERIFY(refused.waitClosed());
    // The session that said Hello outlives the deadline and is still served.
    QTest::qWait(300);
    QCOMPARE(greeted.socket().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(greeted.status(Op::GetDeviceStatus, PayloadWriter().i32(kDevice).i32(6)), qint32(Success));
}

QTEST_GUILESS_MAIN(TestEmulatorSession)
#include "tst_emulator_session.moc"
