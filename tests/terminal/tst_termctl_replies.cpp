// Replies the emulator never sends (wrong sequence, values of the wrong size, unknown status): the terminal
// control must turn each into a clear error and drop the connection. A scripted peer on 127.0.0.1 stands in
// for the terminal here, because a real one cannot show these faults.

#include "terminal/errorcodes.h"
#include "terminal/protocol.h"
#include "terminal/termctl.h"

#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

using namespace kelvara::terminal;
using namespace kelvara::terminal::protocol;

namespace {

// How the scripted terminal distorts its reply to the operation under test; with None the frame is
// sent as scripted, so any failure must come from the payload alone.
enum class Mangle
{
    None,
    WrongSequence,
    WrongOp,
    WrongKind,
    OversizeHeader,
    // Sends nothing for the target request, so the control has to give up on its own timeout,
    // which badReply sets to 500 ms.
    Silence
};

// Answers Hello and the prepare requests with success, and the one operation under test with the scripted
// payload, mangled as asked. Runs in its own thread since the control blocks the test's thread while it
// waits.
class ScriptedTerminal : public QThread
{
public:
    // Only requests for `target` get `payload`; every other request gets a success reply, so the
    // connection and prepare steps pass and only one reply is under test.
    ScriptedTerminal(Op target, QByteArray payload, Mangle mangle)
        : m_target(target), m_payload(std::move(payload)), m_mangle(mangle)
    {
    }

    // The count the prepare requests (PrepareLog, PrepareUsers) answer; 0 unless set before start().
    void setPreparedCount(qint32 count) { m_preparedCount = count; }

    // Blocks the caller until run() has a listening port, so it must be called after start(), or
    // it waits forever.
    quint16 port()
    {
        m_ready.acquire();
        m_ready.release(); // later calls need not wait again
        return m_port;
    }

protected:
    void run() override
    {
        QTcpServer server;
        // Port 0 lets the system pick any free port, so several test runs never compete for a
        // fixed one.
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        // Released only after m_port is written, so port() cannot read the port before it is set.
        m_ready.release();
        // A single reader for the whole connection keeps a partly received frame across readyRead
        // calls.
        FrameReader reader;
        QTcpSocket *socket = nullptr;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            socket = server.nextPendingConnection();
            // One readyRead may carry part of a frame or several frames; feeding first and then
            // draining next() answers every complete request in the order it came.
            QObject::connect(socket, &QTcpSocket::readyRead, [&] {
                reader.feed(socket->readAll());
                while (const auto frame = reader.next())
                    socket->write(answer(*frame));
            });
        });
        // Runs this thread's event loop, which delivers the server's and socket's signals created
        // above; it returns only when the test calls quit().
        exec();
    }

private:
    QByteArray answer(const Frame &request) const
    {
        if (request.op != quint16(m_target)) {
            PayloadWriter ok;
            ok.i32(Success);
            // Hello gets one more value and a string, the prepare requests get m_preparedCount,
            // and any other request gets a single 0.
            if (request.op == quint16(Op::Hello))
                ok.i32(1).str(QStringLiteral("SERIAL"));
            else if (request.op == quint16(Op::PrepareLog) || request.op == quint16(Op::PrepareUsers))
                ok.i32(m_preparedCount);
            else
                ok.i32(0);
            // Echoes the request's op and sequence so the control accepts these replies as answers
            // to what it sent.
            return encodeFrame({FrameKind::Reply, request.op, request.sequence, ok.data()});
        }
        Frame reply{FrameKind::Reply, request.op, request.sequence, m_payload};
        switch (m_mangle) {
        case Mangle::None:
            break;
        case Mangle::WrongSequence:
            // A request with sequence 5 is answered as sequence 6.
            reply.sequence += 1;
            break;
        case Mangle::WrongOp:
            reply.op += 1;
            break;
        case Mangle::WrongKind:
            reply.kind = FrameKind::Event;
            break;
        // The frame is encoded first and one byte is overwritten afterwards, so the encoder never
        // sees or rejects the changed value.
        case Mangle::OversizeHeader: {
            QByteArray bytes = encodeFrame(reply);
            bytes[12] = char(0x7F);
            return bytes;
        }
        case Mangle::Silence:
            // An empty reply writes no bytes at all.
            return {};
        }
        return encodeFrame(reply);
    }

    const Op m_target;
    const QByteArray m_payload;
    const Mangle m_mangle;
    qint32 m_preparedCount = 0;
    // Starts at zero; run() releases it once, and port() acquires and releases it again.
    QSemaphore m_ready;
    quint16 m_port = 0;
};

// Builds a success payload: Success first, then whatever the callback adds; ok([](PayloadWriter
// &w) { w.i32(7); }) gives Success followed by 7.
QByteArray ok(const std::function<void(PayloadWriter &)> &values)
{
    PayloadWriter w;
    w.i32(Success);
    values(w);
    return w.data();
}

qint32 lastError(TermCtl &ctl)
{
    // Starts at -1, so a code that GetLastError never writes shows up as -1 in a failed
    // comparison.
    qint32 code = -1;
    ctl.GetLastError(code);
    return code;
}

// Runs the control's operation that sends `op`.
bool callFor(TermCtl &ctl, Op op)
{
    // Scratch outputs shared by all cases; the log fetch uses the most, ten of them.
    qint32 v[13] = {};
    EnrollTemplate fp{};
    BellTable bells{};
    std::array<qint32, 4> block{};
    switch (op) {
    case Op::GetDeviceInfo:
        return ctl.GetDeviceInfo(1, 1, v[0]);
    case Op::FetchLog:
        // The Read* call must succeed before the Get* call runs; && stops at the first failure, so
        // a failed prepare step also ends the case as false.
        return ctl.ReadAllGLogData(1) &&
               ctl.GetAllGLogData(1, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
    case Op::FetchUsers:
        return ctl.ReadAllUserID(1) && ctl.GetAllUserID(1, v[0], v[1], v[2], v[3], v[4]);
    case Op::GetEnrollData:
        return ctl.GetEnrollData(1, 1, 1, 0, v[0], fp, v[1]);
    case Op::GetBellTime:
        return ctl.GetBellTime(1, v[0], bells);
    case Op::ReadLongInfo:
        return ctl.ReadLongInfo(1, 1, block);
    // Any other op sends nothing and counts as a failure.
    default:
        return false;
    }
}

} // namespace

class TestTermCtlReplies : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void badReply_data();
    void badReply();
    void refusalKeepsTheConnection();
    void endOfRead_data();
    void endOfRead();
};

// Enums go into int columns and are cast back in badReply.
void TestTermCtlReplies::badReply_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("mangle");

    // These rows keep a well-formed reply to GetDeviceInfo, so only the mangling is at fault.
    const int info = int(Op::GetDeviceInfo);
    const QByteArray goodInfo = ok([](PayloadWriter &w) { w.i32(7); });
    QTest::newRow("wrong sequence") << info << goodInfo << int(Mangle::WrongSequence);
    QTest::newRow("wrong operation") << info << goodInfo << int(Mangle::WrongOp);
    QTest::newRow("not a reply") << info << goodInfo << int(Mangle::WrongKind);
    QTest::newRow("oversize frame") << info << goodInfo << int(Mangle::OversizeHeader);
    QTest::newRow("no reply") << info << goodInfo << int(Mangle::Silence);
    // From here on the frame is sent unchanged and only the payload is wrong.
    QTest::newRow("empty payload") << info << QByteArray() << int(Mangle::None);
    QTest::newRow("value missing") << info << ok([](PayloadWriter &) {}) << int(Mangle::None);
    QTest::newRow("value of the wrong type")
        << info << ok([](PayloadWriter &w) { w.str(QStringLiteral("7")); }) << int(Mangle::None);
    QTest::newRow("value too many") << info << ok([](PayloadWriter &w) { w.i32(7).i32(8); })
                                    << int(Mangle::None);
    // Status 42 stands in place of Success and is followed by no values.
    QTest::newRow("unknown status") << info << PayloadWriter().i32(42).data() << int(Mangle::None);

    const int fetchLog = int(Op::FetchLog);
    QTest::newRow("log batch not whole records")
        << fetchLog << ok([](PayloadWriter &w) { w.array(QList<qint32>(11, 1)); }) << int(Mangle::None);
    QTest::newRow("log batch larger than asked")
        << fetchLog << ok([](PayloadWriter &w) { w.array(QList<qint32>(1001 * kGLogValues, 1)); })
        << int(Mangle::None);
    QTest::newRow("user batch not whole items")
        << int(Op::FetchUsers) << ok([](PayloadWriter &w) { w.array(QList<qint32>(7, 1)); })
        << int(Mangle::None);
    QTest::newRow("template of 100 values")
        << int(Op::GetEnrollData)
        << ok([](PayloadWriter &w) { w.i32(0).array(QList<qint32>(100, 1)).i32(0); }) << int(Mangle::None);
    QTest::newRow("bell table of 71 bytes")
        << int(Op::GetBellTime) << ok([](PayloadWriter &w) { w.i32(1).bytes(QByteArray(71, 0)); })
        << int(Mangle::None);
    QTest::newRow("long information of another size") << int(Op::ReadLongInfo) << ok([](PayloadWriter &w) {
        w.array({1, 2, 3});
    }) << int(Mangle::None);
}

// Every row must end the call with ReadFail, and a later, unrelated call must find the connection
// closed.
void TestTermCtlReplies::badReply()
{
    QFETCH(int, op);
    QFETCH(QByteArray, payload);
    QFETCH(int, mangle);

    ScriptedTerminal terminal(Op(op), payload, Mangle(mangle));
    terminal.start();
    const quint16 port = terminal.port();

    TermCtl ctl;
    // A short timeout keeps the Silence row from slowing the run.
    ctl.setTimeout(500);
    QVERIFY(ctl.ConnectByIP(1, QStringLiteral("127.0.0.1"), port, 0));
    QVERIFY(!callFor(ctl, Op(op)));
    QCOMPARE(lastError(ctl), qint32(ReadFail));

    // The stream is not trusted after that: the connection is gone.
    qint32 value = 0;
    // The terminal would answer this request with success, so a failure with ComPortError can only
    // mean the control dropped the connection itself.
    QVERIFY(!ctl.GetDeviceStatus(1, 1, value));
    QCOMPARE(lastError(ctl), qint32(ComPortError));

    // The thread's event loop is stopped and waited for before `terminal` goes out of scope, since
    // destroying a QThread that still runs aborts the program.
    ctl.Disconnect();
    terminal.quit();
    terminal.wait();
}

// A well-formed reply that carries a refusal status is an answer, not a broken stream: the error
// is NonCarryOut, and a second call still reaches the terminal.
void TestTermCtlReplies::refusalKeepsTheConnection()
{
    ScriptedTerminal terminal(Op::GetDeviceInfo, PayloadWriter().i32(NonCarryOut).data(), Mangle::None);
    terminal.start();
    TermCtl ctl;
    QVERIFY(ctl.ConnectByIP(1, QStringLiteral("127.0.0.1"), terminal.port(), 0));
    qint32 value = 0;
    QVERIFY(!ctl.GetDeviceInfo(1, 1, value));
    QCOMPARE(lastError(ctl), qint32(NonCarryOut));
    QVERIFY(!ctl.GetDeviceInfo(1, 1, value));
    QCOMPARE(lastError(ctl), qint32(NonCarryOut));
    ctl.Disconnect();
    terminal.quit();
    terminal.wait();
}

// `announced` is the count the prepare reply gives; `connected` tells whether the connection must
// survive the end of the read.
void TestTermCtlReplies::endOfRead_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<qint32>("announced");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<qint32>("error");
    QTest::addColumn<bool>("connected");

    // A payload with the LogEnd status and no values after it.
    const QByteArray logEnd = PayloadWriter().i32(LogEnd).data();
    const QByteArray emptyBatch = ok([](PayloadWriter &w) { w.array({}); });
    const int log = int(Op::FetchLog);
    const int users = int(Op::FetchUsers);
    // Zero announced and an empty batch is a proper end: LogEnd is reported and the connection is
    // kept.
    QTest::newRow("log: empty batch as announced") << log << 0 << emptyBatch << qint32(LogEnd) << true;
    QTest::newRow("log: end before 3 announced") << log << 3 << logEnd << qint32(ReadFail) << false;
    QTest::newRow("log: empty batch before 3 announced")
        << log << 3 << emptyBatch << qint32(ReadFail) << false;
    QTest::newRow("users: end before 2 announced") << users << 2 << logEnd << qint32(ReadFail) << false;
    // A negative announced count is also treated as a broken stream.
    QTest::newRow("log: negative count") << log << -1 << logEnd << qint32(ReadFail) << false;
}

// The end of a read is the terminal's "no more records" only once it handed out what it counted; a shorter
// read means records went missing, and a pull must not take it for an emptied log.
void TestTermCtlReplies::endOfRead()
{
    QFETCH(int, op);
    QFETCH(qint32, announced);
    QFETCH(QByteArray, payload);
    QFETCH(qint32, error);
    QFETCH(bool, connected);

    ScriptedTerminal terminal(Op(op), payload, Mangle::None);
    // Must come before start(), since the terminal's thread reads the count when it answers.
    terminal.setPreparedCount(announced);
    terminal.start();
    TermCtl ctl;
    QVERIFY(ctl.ConnectByIP(1, QStringLiteral("127.0.0.1"), terminal.port(), 0));
    QVERIFY(!callFor(ctl, Op(op)));
    QCOMPARE(lastError(ctl), error);

    qint32 value = 0;
    // `connected` decides both the return value and the error code that must follow.
    QCOMPARE(ctl.GetDeviceStatus(1, 1, value), connected);
    QCOMPARE(lastError(ctl), connected ? qint32(Success) : qint32(ComPortError));
    ctl.Disconnect();
    terminal.quit();
    terminal.wait();
}

// No window or GUI objects are needed, so no GUI application object is created.
QTEST_GUILESS_MAIN(TestTermCtlReplies)
#include "tst_termctl_replies.moc"
