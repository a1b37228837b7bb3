// The terminal control against the real emulator over real sockets on 127.0.0.1.

#include "tests/support/emulatorprocess.h"
#include "terminal/errorcodes.h"
#include "terminal/protocol.h"
#include "tests/support/rawterminal.h"
#include "tests/support/serialpair.h"
#include "terminal/termctl.h"
#include "terminal/xmlmessage.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>
#include <numeric>

using namespace kelvara::terminal;
using kelvara::testsupport::EmulatorProcess;
using kelvara::testsupport::SerialPair;
using Fault = kelvara::terminal::protocol::Fault;

namespace {

// These constants must match what startEmulator and init give the emulator; kDeviceId is what the
// relay rows connect by.
constexpr qint32 kTerminal = 1;
constexpr qint32 kPassword = 4321;
const QString kDeviceId = QStringLiteral("KLV000000000042");

// Turns GetLastError's out-parameter into a value usable inside QCOMPARE; the -1 remains only if
// GetLastError leaves code unwritten.
qint32 lastError(TermCtl &ctl)
{
    qint32 code = -1;
    ctl.GetLastError(code);
    return code;
}

// The signed 32-bit form of a.b.c.d that settings and StartEventCapture take.
qint32 ipToLong(const QString &text)
{
    quint32 value = 0;
    for (const QString &part : text.split(u'.'))
        value = (value << 8) | part.toUInt();
    return qint32(value);
}

// A port nobody listens on right now: taken from the system, then given back.
template <typename Socket> quint16 freePort()
{
    // Binding to port 0 lets the system pick a port. The socket is closed when it goes out of
    // scope on return, leaving the port unused.
    Socket socket;
    if constexpr (std::is_same_v<Socket, QTcpServer>) {
        socket.listen(QHostAddress::LocalHost, 0);
        return socket.serverPort();
    } else {
        socket.bind(QHostAddress::LocalHost, 0);
        return socket.localPort();
    }
}

// The ten values one general log fetch writes. generalLogs reads index 1 as the enroll number and
// indices 4, 5 and 6 as year, month and day.
struct GLog
{
    qint32 values[10] = {};
    qint32 enroll() const { return values[1]; }
};

} // namespace

// On failure, prints TermCtl's text for the last error code. It names m_ctl, so it only works
// inside member functions.
#define CHECK_CALL(call) QVERIFY2(call, qPrintable(TermCtl::ErrorText(lastError(m_ctl))))

class TestTermCtlE2e : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void connectByIP_data();
    void connectByIP();
    void callsWithoutConnection();
    void enrollTemplateRoundTrip();
    void passwordItemLeavesTemplateAlone();
    void userList();
    void namesAndCompany();
    void generalLogs();
    void generalLogReadMark();
    void emptyLogs();
    void superLog();
    void fetchWithoutPrepare();
    void deviceInfo();
    void deviceIdChange();
    void clock();
    void door();
    void bells();
    void longInfo_data();
    void longInfo();
    void longInfoRefusedLocally();
    void departmentNames();
    void numbers();
    void photoOverXml();
    void xmlRequestRefusedLocally();
    void power();
    void relay_data();
    void relay();
    void relayDown();
    void discovery();
    void udpEvents();
    void serialEvents();
    void dropMidRead();
    void killMidRead();
    void slowReply();
    void malformedReply();

private:
    bool startEmulator(const QStringList &extra = {});
    bool connectTerminal();
    QList<GLog> readGeneral(bool all);
    // Each punch adds one record to the emulator's general log, as generalLogs counts three after
    // three punches.
    bool punch(qint32 enroll, qint32 mode = 1) { return m_emulator->punch(enroll, mode); }
    // Sets a fault in the emulator through setFault, separately from m_ctl's connection. The next
    // TermCtl call then meets it.
    bool fault(Fault f, qint32 a = 0, qint32 b = 0)
    {
        return kelvara::testsupport::setFault(m_emulator->tcpPort(), kTerminal, kPassword, f, a, b);
    }

    // m_emulator is recreated for every test in init, but m_ctl lives across tests, so its
    // settings must be reset there.
    std::unique_ptr<EmulatorProcess> m_emulator;
    TermCtl m_ctl;
    // Chosen anew by every startEmulator and given as --event-port; StartEventCapture in udpEvents
    // listens on it.
    quint16 m_eventPort = 0;
};

void TestTermCtlE2e::initTestCase()
{
    // Qt's test mode sends QStandardPaths writable locations in this process to test directories.
    QStandardPaths::setTestModeEnabled(true);
    // A missing part fails the run: a test that passes without running guards nothing.
    QVERIFY2(EmulatorProcess::isAvailable(),
             qPrintable(QStringLiteral("no emulator at %1").arg(EmulatorProcess::executablePath())));
}

bool TestTermCtlE2e::startEmulator(const QStringList &extra)
{
    // Each start, including the restarts in relay, serialEvents and killMidRead, gets a newly
    // picked event port.
    m_eventPort = freePort<QUdpSocket>();
    const QStringList arguments = {
        QStringLiteral("--password"),   QString::number(kPassword),
        QStringLiteral("--p2p-id"),     kDeviceId,
        QStringLiteral("--relay-port"), QStringLiteral("0"),
        QStringLiteral("--event-port"), QString::number(m_eventPort),
    };
    // The emulator's own error text is logged, because the caller's QVERIFY shows only false.
    if (!m_emulator->start(arguments + extra)) {
        qWarning("%s", qPrintable(m_emulator->error()));
        return false;
    }
    return true;
}

bool TestTermCtlE2e::connectTerminal()
{
    return m_ctl.ConnectByIP(kTerminal, QStringLiteral("127.0.0.1"), m_emulator->tcpPort(), kPassword);
}

void TestTermCtlE2e::init()
{
    // Reset before connecting: earlier tests change m_ctl's settings, and discovery leaves the
    // timeout at 500 ms.
    m_ctl.setTimeout(5000);
    m_ctl.SetReadMark(1);
    m_emulator = std::make_unique<EmulatorProcess>();
    m_emulator->setCredentials(kTerminal, kPassword);
    QVERIFY(startEmulator());
    CHECK_CALL(connectTerminal());
}

void TestTermCtlE2e::cleanup()
{
    // Event capture and the connection are closed first, then the emulator process object is
    // destroyed.
    m_ctl.StopEventCapture();
    m_ctl.Disconnect();
    m_emulator.reset();
}

// Prepares either the full log (all) or only new records, then fetches until a fetch fails.
// Callers check lastError to tell LogEnd, a normal end, from ReadFail. If preparing fails, the
// list is empty.
QList<GLog> TestTermCtlE2e::readGeneral(bool all)
{
    QList<GLog> records;
    if (!(all ? m_ctl.ReadAllGLogData(kTerminal) : m_ctl.ReadGeneralLogData(kTerminal)))
        return records;
    for (;;) {
        GLog r;
        qint32 *v = r.values;
        const bool got =
            all ? m_ctl.GetAllGLogData(kTerminal, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9])
                : m_ctl.GetGeneralLogData(kTerminal, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                                          v[9]);
        if (!got)
            break;
        records.append(r);
    }
    return records;
}

void TestTermCtlE2e::connectByIP_data()
{
    QTest::addColumn<qint32>("terminal");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port"); // -1: the emulator's
    QTest::addColumn<qint32>("password");
    QTest::addColumn<qint32>("error");

    // Bad credentials and malformed arguments give InvalidParam. A port with nobody listening
    // gives ComPortError. Only four dotted numeric parts are accepted, so "localhost" and "127.1"
    // are refused.
    QTest::newRow("ok") << kTerminal << "127.0.0.1" << -1 << kPassword << qint32(Success);
    QTest::newRow("wrong password") << kTerminal << "127.0.0.1" << -1 << kPassword + 1
                                    << qint32(InvalidParam);
    QTest::newRow("wrong terminal number")
        << kTerminal + 1 << "127.0.0.1" << -1 << kPassword << qint32(InvalidParam);
    QTest::newRow("nobody listening")
        << kTerminal << "127.0.0.1" << int(freePort<QTcpServer>()) << kPassword << qint32(ComPortError);
    QTest::newRow("port 0") << kTerminal << "127.0.0.1" << 0 << kPassword << qint32(InvalidParam);
    QTest::newRow("port 65536") << kTerminal << "127.0.0.1" << 65536 << kPassword << qint32(InvalidParam);
    QTest::newRow("host name") << kTerminal << "localhost" << -1 << kPassword << qint32(InvalidParam);
    QTest::newRow("short address") << kTerminal << "127.1" << -1 << kPassword << qint32(InvalidParam);
    QTest::newRow("part above 255") << kTerminal << "127.0.0.256" << -1 << kPassword << qint32(InvalidParam);
}

void TestTermCtlE2e::connectByIP()
{
    QFETCH(qint32, terminal);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(qint32, password);
    QFETCH(qint32, error);

    // init has already connected, so each row starts from a closed connection.
    m_ctl.Disconnect();
    const bool connected =
        m_ctl.ConnectByIP(terminal, address, port < 0 ? m_emulator->tcpPort() : port, password);
    QCOMPARE(connected, error == Success);
    QCOMPARE(lastError(m_ctl), error);
    qint32 value = 0;
    // A refused connect must leave no connection behind: the next call fails with ComPortError.
    QCOMPARE(m_ctl.GetDeviceInfo(kTerminal, 2, value), connected);
    if (connected)
        QCOMPARE(value, kTerminal);
    else
        QCOMPARE(lastError(m_ctl), qint32(ComPortError));
}

void TestTermCtlE2e::callsWithoutConnection()
{
    // Disconnecting twice, and on a never-connected object, must be harmless. Calls made
    // afterwards fail with ComPortError, and GetBackupNumber gives 0.
    m_ctl.Disconnect();
    m_ctl.Disconnect();
    qint32 value = 0;
    QVERIFY(!m_ctl.EnableDevice(kTerminal, 0));
    QCOMPARE(lastError(m_ctl), qint32(ComPortError));
    QVERIFY(!m_ctl.GetDeviceStatus(kTerminal, 1, value));
    QCOMPARE(lastError(m_ctl), qint32(ComPortError));
    QCOMPARE(m_ctl.GetBackupNumber(kTerminal), 0);

    TermCtl neverConnected;
    neverConnected.Disconnect();
    QVERIFY(!neverConnected.PowerOnDevice());
    neverConnected.GetLastError(value);
    QCOMPARE(value, qint32(ComPortError));
}

void TestTermCtlE2e::enrollTemplateRoundTrip()
{
    EnrollTemplate sent;
    // Fills the template with -100, -99, ..., so negative values and element order are both
    // checked.
    std::iota(sent.begin(), sent.end(), -100);
    CHECK_CALL(m_ctl.EnableDevice(kTerminal, 0));
    // Enroll number 501 with 3 and 0 in the slots GetEnrollData later reads privilege from and
    // ModifyPrivilege changes; the trailing 0 is the password.
    CHECK_CALL(m_ctl.SetEnrollData(kTerminal, 501, 1, 3, 0, sent, 0));

    EnrollTemplate got{};
    qint32 privilege = -1, password = -1;
    CHECK_CALL(m_ctl.GetEnrollData(kTerminal, 501, 1, 3, privilege, got, password));
    QCOMPARE(got, sent);
    QCOMPARE(privilege, 0);

    CHECK_CALL(m_ctl.ModifyPrivilege(kTerminal, 501, 1, 3, 3));
    CHECK_CALL(m_ctl.GetEnrollData(kTerminal, 501, 1, 3, privilege, got, password));
    QCOMPARE(privilege, 3);

    CHECK_CALL(m_ctl.DeleteEnrollData(kTerminal, 501, 1, 3));
    // After deletion, reading fails with a refusal from the terminal: neither Success nor
    // ReadFail, the code a transport failure gives.
    QVERIFY(!m_ctl.GetEnrollData(kTerminal, 501, 1, 3, privilege, got, password));
    QVERIFY(lastError(m_ctl) != Success);
    QVERIFY(lastError(m_ctl) != ReadFail);
    CHECK_CALL(m_ctl.EnableDevice(kTerminal, 1));
}

void TestTermCtlE2e::passwordItemLeavesTemplateAlone()
{
    EnrollTemplate unused{};
    // Slot 10 holds a password instead of a fingerprint. The password reads back, and the template
    // prefilled with 9 must be left untouched.
    CHECK_CALL(m_ctl.SetEnrollData(kTerminal, 77, 1, 10, 0, unused, 123456));
    EnrollTemplate got;
    got.fill(9);
    qint32 privilege = -1, password = -1;
    CHECK_CALL(m_ctl.GetEnrollData(kTerminal, 77, 1, 10, privilege, got, password));
    QCOMPARE(password, 123456);
    QVERIFY(std::all_of(got.begin(), got.end(), [](qint32 v) { return v == 9; }));
}

void TestTermCtlE2e::userList()
{
    // The terminal refuses a fingerprint that another user already has, so each gets its own.
    EnrollTemplate fp10, fp12;
    fp10.fill(5);
    fp12.fill(6);
    CHECK_CALL(m_ctl.SetEnrollData(kTerminal, 10, 1, 0, 0, fp10, 0));
    CHECK_CALL(m_ctl.SetEnrollData(kTerminal, 11, 1, 10, 0, fp10, 4444));
    CHECK_CALL(m_ctl.SetEnrollData(kTerminal, 12, 1, 0, 1, fp12, 0));
    CHECK_CALL(m_ctl.EnableUser(kTerminal, 12, 1, 0, 0));
    CHECK_CALL(m_ctl.ModifyDuressFP(kTerminal, 10, 0, 1));

    CHECK_CALL(m_ctl.ReadAllUserID(kTerminal));
    QMap<qint32, QList<qint32>> users;
    qint32 enroll, machine, backup, privilege, enable;
    // Fetches until the call returns false; the LogEnd that follows shows the list ended, not
    // failed.
    while (m_ctl.GetAllUserID(kTerminal, enroll, machine, backup, privilege, enable))
        users.insert(enroll, {backup, privilege, enable});
    QCOMPARE(lastError(m_ctl), qint32(LogEnd));
    // QMap keeps keys sorted, so the comparison does not depend on the order the terminal lists
    // users.
    QCOMPARE(users.keys(), (QList<qint32>{10, 11, 12}));
    // The password item: a terminal may list it under 10, as it was set, or 15, where it keeps passwords.
    QVERIFY2(users[11].at(0) == 10 || users[11].at(0) == 15, qPrintable(QString::number(users[11].at(0))));
    QCOMPARE(users[12].at(1), 1);
    // The enable flag is the low byte; the terminal packs more (such as duress) above it.
    QCOMPARE(users[12].at(2) & 0xFF, 0);
    QCOMPARE(users[10].at(2) & 0xFF, 1);
    // Asking again after the end stays at the end.
    QVERIFY(!m_ctl.GetAllUserID(kTerminal, enroll, machine, backup, privilege, enable));
    QCOMPARE(lastError(m_ctl), qint32(LogEnd));

    // After EmptyEnrollData, a fresh listing ends at once with LogEnd.
    CHECK_CALL(m_ctl.EmptyEnrollData(kTerminal));
    CHECK_CALL(m_ctl.ReadAllUserID(kTerminal));
    QVERIFY(!m_ctl.GetAllUserID(kTerminal, enroll, machine, backup, privilege, enable));
    QCOMPARE(lastError(m_ctl), qint32(LogEnd));
}

void TestTermCtlE2e::namesAndCompany()
{
    EnrollTemplate fp;
    fp.fill(1);
    CHECK_CALL(m_ctl.SetEnrollData(kTerminal, 20, 1, 0, 0, fp, 0));
    // A name with a non-ASCII letter must survive the round trip unchanged.
    const QString name = QString::fromUtf8("Siti Nurhaliza Ñ");
    CHECK_CALL(m_ctl.SetUserName(kTerminal, 20, name));
    QString got;
    CHECK_CALL(m_ctl.GetUserName(kTerminal, 20, got));
    QCOMPARE(got, name);
    CHECK_CALL(m_ctl.SetCompany(kTerminal, 1, QStringLiteral("Dinas Kominfo")));
    CHECK_CALL(m_ctl.SetCompany(kTerminal, 0, QString()));
    CHECK_CALL(m_ctl.ClearKeeperData(kTerminal));
}

void TestTermCtlE2e::generalLogs()
{
    QVERIFY(punch(1001, 1));
    QVERIFY(punch(1002, 2));
    QVERIFY(punch(1003, 1));
    qint32 count = -1;
    // Status index 6 reports the general log's record count.
    CHECK_CALL(m_ctl.GetDeviceStatus(kTerminal, 6, count));
    QCOMPARE(count, 3);

    const QList<GLog> records = readGeneral(false);
    QCOMPARE(lastError(m_ctl), qint32(LogEnd));
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[0].enroll(), 1001);
    QCOMPARE(records[2].enroll(), 1003);
    const QDate today = QDate::currentDate();
    // Year, month and day from indices 4 to 6 must form a valid date within one day of today,
    // allowing for a punch made just before midnight.
    QCOMPARE(QDate(records[0].values[4], records[0].values[5], records[0].values[6]).isValid(), true);
    QVERIFY(qAbs(QDate(records[0].values[4], records[0].values[5], records[0].values[6]).daysTo(today)) <= 1);

    // Marked read: the next read of new records has none, the full read still has them all.
    QVERIFY(readGeneral(false).isEmpty());
    QCOMPARE(lastError(m_ctl), qint32(LogEnd));
    QCOMPARE(readGeneral(true).size(), 3);
}

void TestTermCtlE2e::generalLogReadMark()
{
    QVERIFY(punch(2001, 1));
    // With read mark 0, reading leaves records unread, so the same record comes back twice. With
    // mark 1, one more read returns it and marks it, and the next read is empty.
    m_ctl.SetReadMark(0);
    QCOMPARE(m_ctl.ReadMark(), 0);
    QCOMPARE(readGeneral(false).size(), 1);
    QCOMPARE(readGeneral(false).size(), 1);
    m_ctl.SetReadMark(1);
    QCOMPARE(readGeneral(false).size(), 1);
    QCOMPARE(readGeneral(false).size(), 0);
}

void TestTermCtlE2e::emptyLogs()
{
    // An empty log ends at once with LogEnd. After EmptyGeneralLogData, both the full read and the
    // status count show nothing.
    QVERIFY(readGeneral(true).isEmpty());
    QCOMPARE(lastError(m_ctl), qint32(LogEnd));
    QVERIFY(punch(3001));
    CHECK_CALL(m_ctl.EmptyGeneralLogData(kTerminal));
    QVERIFY(readGeneral(true).isEmpty());
    QCOMPARE(lastError(m_ctl), qint32(LogEnd));
    qint32 count = -1;
    CHECK_CALL(m_ctl.GetDeviceStatus(kTerminal, 6, count));
    QCOMPARE(count, 0);
}

void TestTermCtlE2e::superLog()
{
    EnrollTemplate fp;
    fp.fill(2);
    CHECK_CALL(m_ctl.SetEnrollData(kTerminal, 40, 1, 0, 0, fp, 0)); // a management action on the terminal
    CHECK_CALL(m_ctl.ReadAllSLogData(kTerminal));
    qint32 v[13];
    int count = 0;
    while (m_ctl.GetAllSLogData(kTerminal, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                                v[11], v[12]))
        ++count;
    QCOMPARE(lastError(m_ctl), qint32(LogEnd));
    QVERIFY(count >= 1);

    // Only the LogEnd at the end of the unread-record listing is checked here; fresh is not
    // compared.
    CHECK_CALL(m_ctl.ReadSuperLogData(kTerminal));
    int fresh = 0;
    while (m_ctl.GetSuperLogData(kTerminal, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                                 v[11], v[12]))
        ++fresh;
    QCOMPARE(lastError(m_ctl), qint32(LogEnd));

    CHECK_CALL(m_ctl.EmptySuperLogData(kTerminal));
    CHECK_CALL(m_ctl.ReadAllSLogData(kTerminal));
    QVERIFY(!m_ctl.GetAllSLogData(kTerminal, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                                  v[10], v[11], v[12]));
    QCOMPARE(lastError(m_ctl), qint32(LogEnd));
}

// Fetching with nothing prepared is refused with InvalidParam, not sent. Preparing new general
// records does not prepare the full general read or the user list.
void TestTermCtlE2e::fetchWithoutPrepare()
{
    qint32 v[10];
    QVERIFY(!m_ctl.GetAllGLogData(kTerminal, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
    QCOMPARE(lastError(m_ctl), qint32(InvalidParam));
    // Prepared for new records, fetched as all records: still not prepared.
    CHECK_CALL(m_ctl.ReadGeneralLogData(kTerminal));
    QVERIFY(!m_ctl.GetAllGLogData(kTerminal, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
    QCOMPARE(lastError(m_ctl), qint32(InvalidParam));
    qint32 u[5];
    QVERIFY(!m_ctl.GetAllUserID(kTerminal, u[0], u[1], u[2], u[3], u[4]));
    QCOMPARE(lastError(m_ctl), qint32(InvalidParam));
}

void TestTermCtlE2e::deviceInfo()
{
    qint32 before = -1;
    CHECK_CALL(m_ctl.GetDeviceInfo(kTerminal, 3, before));
    // Picks a value different from the current one, 6 if it was 5 and 5 otherwise, so the write is
    // visible.
    const qint32 changed = before == 5 ? 6 : 5;
    CHECK_CALL(m_ctl.SetDeviceInfo(kTerminal, 3, changed));
    qint32 after = -1;
    CHECK_CALL(m_ctl.GetDeviceInfo(kTerminal, 3, after));
    QCOMPARE(after, changed);

    qint32 status = -1;
    CHECK_CALL(m_ctl.GetDeviceStatus(kTerminal, 1, status));
    QVERIFY(!m_ctl.GetDeviceInfo(kTerminal, 9999, after));
    QCOMPARE(lastError(m_ctl), qint32(InvalidParam));
}

void TestTermCtlE2e::deviceIdChange()
{
    // Index 2 is the terminal number: after setting it to 7, calls addressed to terminal 1 get
    // InvalidParam and calls to 7 work. It is set back and checked at the end.
    CHECK_CALL(m_ctl.SetDeviceInfo(kTerminal, 2, 7));
    qint32 value = -1;
    QVERIFY(!m_ctl.GetDeviceInfo(kTerminal, 2, value));
    QCOMPARE(lastError(m_ctl), qint32(InvalidParam));
    CHECK_CALL(m_ctl.GetDeviceInfo(7, 2, value));
    QCOMPARE(value, 7);
    CHECK_CALL(m_ctl.SetDeviceInfo(7, 2, kTerminal));
    CHECK_CALL(m_ctl.GetDeviceInfo(kTerminal, 2, value));
}

void TestTermCtlE2e::clock()
{
    // The terminal time must be valid and within 60 seconds of this machine's local time.
    CHECK_CALL(m_ctl.SetDeviceTime(kTerminal));
    qint32 y, mo, d, h, mi, s, dow;
    CHECK_CALL(m_ctl.GetDeviceTime(kTerminal, y, mo, d, h, mi, s, dow));
    const QDateTime terminal(QDate(y, mo, d), QTime(h, mi, s));
    QVERIFY(terminal.isValid());
    QVERIFY(qAbs(terminal.secsTo(QDateTime::currentDateTime())) <= 60);
    // Qt numbers Monday 1 to Sunday 7. % 7 + 1 maps Sunday 7 to 1 and Monday 1 to 2, the
    // terminal's numbering.
    QCOMPARE(dow, terminal.date().dayOfWeek() % 7 + 1); // 1 = Sunday
}

void TestTermCtlE2e::door()
{
    qint32 state = -1;
    CHECK_CALL(m_ctl.GetDoorStatus(kTerminal, state));
    CHECK_CALL(m_ctl.SetDoorStatus(kTerminal, 1));
    QVERIFY(!m_ctl.SetDoorStatus(kTerminal, 99));
    QCOMPARE(lastError(m_ctl), qint32(InvalidParam));
}

void TestTermCtlE2e::bells()
{
    // Three entries set in each of three 24-byte groups: 1 at 0-2, 7-9 at 24-26, 0, 15 and 30 at
    // 48-50. The rest stay zero, and the whole table must come back equal.
    BellTable sent{};
    for (int i = 0; i < 3; ++i) {
        sent[size_t(i)] = 1;
        sent[size_t(24 + i)] = quint8(7 + i);
        sent[size_t(48 + i)] = quint8(15 * i);
    }
    CHECK_CALL(m_ctl.SetBellTime(kTerminal, 3, sent));
    BellTable got{};
    qint32 count = -1;
    CHECK_CALL(m_ctl.GetBellTime(kTerminal, count, got));
    QCOMPARE(count, 3);
    QCOMPARE(got, sent);
}

void TestTermCtlE2e::longInfo_data()
{
    QTest::addColumn<qint32>("kind");
    // Kinds 1 to 7 are accepted; longInfoRefusedLocally shows 0 and 8 refused.
    for (qint32 kind = 1; kind <= 7; ++kind)
        QTest::addRow("kind %d", kind) << kind;
}

void TestTermCtlE2e::longInfo()
{
    QFETCH(qint32, kind);
    // The block length this kind needs, from the protocol.
    const int size = protocol::longInfoSize(kind);
    // Values every kind accepts: small numbers a month/day/hour/minute/zone field can hold.
    std::vector<qint32> sent(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        sent[size_t(i)] = 1 + i % 5;
    CHECK_CALL(m_ctl.WriteLongInfo(kTerminal, kind, sent));
    std::vector<qint32> got(size_t(size) + 3, -7); // a larger block is fine; its tail stays untouched
    CHECK_CALL(m_ctl.ReadLongInfo(kTerminal, kind, got));
    QVERIFY(std::equal(sent.begin(), sent.end(), got.begin()));
    QVERIFY(std::all_of(got.begin() + size, got.end(), [](qint32 v) { return v == -7; }));
}

void TestTermCtlE2e::longInfoRefusedLocally()
{
    m_ctl.Disconnect(); // a network call would report ComPortError instead
    std::vector<qint32> block(2000);
    QVERIFY(!m_ctl.ReadLongInfo(kTerminal, 0, block));
    QCOMPARE(lastError(m_ctl), qint32(InvalidParam));
    QVERIFY(!m_ctl.ReadLongInfo(kTerminal, 8, block));
    QCOMPARE(lastError(m_ctl), qint32(InvalidParam));
    // These span lengths for kinds 3 and 6 are refused with InvalidParam before anything is sent.
    QVERIFY(!m_ctl.WriteLongInfo(kTerminal, 3, std::span<const qint32>(block).first(1999)));
    QCOMPARE(lastError(m_ctl), qint32(InvalidParam));
    QVERIFY(!m_ctl.ReadLongInfo(kTerminal, 6, std::span<qint32>(block).first(767)));
    QCOMPARE(lastError(m_ctl), qint32(InvalidParam));
}

void TestTermCtlE2e::departmentNames()
{
    // Arguments 0 and 1 store two separate names under the same index 3, read back as department
    // and work type.
    CHECK_CALL(m_ctl.SetDepartName(kTerminal, 3, 0, QStringLiteral("Keuangan")));
    CHECK_CALL(m_ctl.SetDepartName(kTerminal, 3, 1, QStringLiteral("Shift Malam")));
    QString department, workType;
    CHECK_CALL(m_ctl.GetDepartName(kTerminal, 3, 0, department));
    CHECK_CALL(m_ctl.GetDepartName(kTerminal, 3, 1, workType));
    QCOMPARE(department, QStringLiteral("Keuangan"));
    QCOMPARE(workType, QStringLiteral("Shift Malam"));
}

void TestTermCtlE2e::numbers()
{
    QString serial, product;
    CHECK_CALL(m_ctl.GetSerialNumber(kTerminal, serial));
    CHECK_CALL(m_ctl.GetProductCode(kTerminal, product));
    QVERIFY(!serial.isEmpty());
    QVERIFY(!product.isEmpty());
    // While connected, the backup number is nonzero and the call leaves Success.
    QVERIFY(m_ctl.GetBackupNumber(kTerminal) != 0);
    QCOMPARE(lastError(m_ctl), qint32(Success));
}

void TestTermCtlE2e::photoOverXml()
{
    EnrollTemplate fp;
    fp.fill(3);
    CHECK_CALL(m_ctl.SetEnrollData(kTerminal, 55, 1, 0, 0, fp, 0));
    std::vector<quint8> photo(3000);
    // i * 13 cut to 8 bits spreads the 3000 bytes across many values, so a shifted or truncated
    // copy would not match.
    for (size_t i = 0; i < photo.size(); ++i)
        photo[i] = quint8(i * 13);

    QString xml;
    QVERIFY(m_ctl.XmlAddString(xml, QStringLiteral("REQUEST"), QStringLiteral("SetUserPhotoData")));
    QVERIFY(m_ctl.XmlAddString(xml, QStringLiteral("MSGTYPE"), QStringLiteral("request")));
    QVERIFY(m_ctl.XmlAddInt(xml, QStringLiteral("MachineID"), kTerminal));
    QVERIFY(m_ctl.XmlAddLong(xml, QStringLiteral("UserID"), 55));
    QVERIFY(m_ctl.XmlAddBytes(xml, QStringLiteral("PhotoData"), photo, qint32(photo.size())));
    CHECK_CALL(m_ctl.ExecuteXmlCommand(xml));

    QString get;
    QVERIFY(m_ctl.XmlAddString(get, QStringLiteral("REQUEST"), QStringLiteral("GetUserPhotoData")));
    QVERIFY(m_ctl.XmlAddString(get, QStringLiteral("MSGTYPE"), QStringLiteral("request")));
    QVERIFY(m_ctl.XmlAddInt(get, QStringLiteral("MachineID"), kTerminal));
    QVERIFY(m_ctl.XmlAddLong(get, QStringLiteral("UserID"), 55));
    const QString request = get;
    // ExecuteXmlCommand replaces the text with the terminal's reply, so the string must differ
    // from the request afterwards.
    CHECK_CALL(m_ctl.ExecuteXmlCommand(get));
    QVERIFY(get != request);
    // The 8192-byte buffer is larger than the photo; only the first 3000 bytes are compared.
    std::vector<quint8> buffer(8192, 0);
    QVERIFY(m_ctl.XmlParseBinary(get, QStringLiteral("PhotoData"), buffer, 8192));
    QVERIFY(std::equal(photo.begin(), photo.end(), buffer.begin()));
}

void TestTermCtlE2e::xmlRequestRefusedLocally()
{
    // Unfinished XML is refused before sending, with InvalidParam, and the caller's string is left
    // as it was.
    QString xml = QStringLiteral("<Message><REQUEST>GetUserPhotoData");
    QVERIFY(!m_ctl.ExecuteXmlCommand(xml));
    QCOMPARE(lastError(m_ctl), qint32(InvalidParam));
    QCOMPARE(xml, QStringLiteral("<Message><REQUEST>GetUserPhotoData"));

    // A request the terminal refuses leaves the text as it was, too.
    QString unknown = QStringLiteral("<Message><REQUEST>NoSuchCommand</REQUEST><MSGTYPE>request</MSGTYPE>"
                                     "<MachineID>1</MachineID></Message>");
    const QString before = unknown;
    QVERIFY(!m_ctl.ExecuteXmlCommand(unknown));
    QCOMPARE(unknown, before);
    QVERIFY(lastError(m_ctl) != Success);
}

void TestTermCtlE2e::power()
{
    CHECK_CALL(m_ctl.PowerOffDevice(kTerminal));
    CHECK_CALL(m_ctl.PowerOnDevice());
    qint32 value = 0;
    CHECK_CALL(m_ctl.GetDeviceInfo(kTerminal, 2, value));
}

void TestTermCtlE2e::relay_data()
{
    QTest::addColumn<QStringList>("emulatorArguments");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<qint32>("password");
    QTest::addColumn<qint32>("mode");
    QTest::addColumn<bool>("connected");

    // ConnectP2p returns the terminal number, 0 when it fails, and sets a mode. The expected mode
    // values are compared as plain numbers; the relayed row restarts the emulator with
    // --p2p-direct.
    QTest::newRow("direct local") << QStringList() << kDeviceId << kPassword << 5 << true;
    QTest::newRow("relayed") << QStringList{QStringLiteral("--p2p-direct"), QStringLiteral("127.0.0.1:1")}
                             << kDeviceId << kPassword << 4 << true;
    QTest::newRow("unknown device") << QStringList() << QStringLiteral("KLV000000000099") << kPassword << 2
                                    << false;
    QTest::newRow("device id too short")
        << QStringList() << QStringLiteral("KLV0042") << kPassword << 2 << false;
    QTest::newRow("wrong password") << QStringList() << kDeviceId << kPassword + 1 << 3 << false;
}

void TestTermCtlE2e::relay()
{
    QFETCH(QStringList, emulatorArguments);
    QFETCH(QString, deviceId);
    QFETCH(qint32, password);
    QFETCH(qint32, mode);
    QFETCH(bool, connected);

    // Disconnected first, so only the peer-to-peer connection is in use afterwards.
    m_ctl.Disconnect();
    if (!emulatorArguments.isEmpty())
        QVERIFY(startEmulator(emulatorArguments));
    qint32 gotMode = 0;
    const qint32 terminal =
        m_ctl.ConnectP2p(deviceId, QStringLiteral("127.0.0.1"), m_emulator->relayPort(), password, gotMode);
    QCOMPARE(gotMode, mode);
    QCOMPARE(terminal != 0, connected);
    if (!connected)
        return;
    QCOMPARE(terminal, kTerminal);
    QCOMPARE(lastError(m_ctl), qint32(Success));
    qint32 value = 0;
    CHECK_CALL(m_ctl.GetDeviceInfo(terminal, 2, value));
    QCOMPARE(value, terminal);
}

void TestTermCtlE2e::relayDown()
{
    // A relay port with nobody listening and an unparsable address both return 0 with mode 1; the
    // bad address also gives InvalidParam.
    qint32 mode = 0;
    QCOMPARE(
        m_ctl.ConnectP2p(kDeviceId, QStringLiteral("127.0.0.1"), freePort<QTcpServer>(), kPassword, mode), 0);
    QCOMPARE(mode, 1);
    QCOMPARE(m_ctl.ConnectP2p(kDeviceId, QStringLiteral("not an address"), 5005, kPassword, mode), 0);
    QCOMPARE(mode, 1);
    QCOMPARE(lastError(m_ctl), qint32(InvalidParam));
}

void TestTermCtlE2e::discovery()
{
    QString product;
    CHECK_CALL(m_ctl.GetProductCode(kTerminal, product));
    // Sends discovery queries to the emulator's discovery port on localhost.
    m_ctl.setDiscoveryTarget(QHostAddress::LocalHost, m_emulator->discoveryPort());
    QString address;
    CHECK_CALL(m_ctl.GetTerminalIP(product, kTerminal, address));
    QCOMPARE(address, QStringLiteral("127.0.0.1"));

    // No terminal of that number answers: the wait ends with ReadFail.
    m_ctl.setTimeout(500);
    address.clear();
    QVERIFY(!m_ctl.GetTerminalIP(product, kTerminal + 5, address));
    QCOMPARE(lastError(m_ctl), qint32(ReadFail));
    QVERIFY(address.isEmpty());
}

void TestTermCtlE2e::udpEvents()
{
    CHECK_CALL(m_ctl.SetDeviceInfo(kTerminal, 23, ipToLong(QStringLiteral("127.0.0.1"))));
    CHECK_CALL(m_ctl.SetDeviceInfo(kTerminal, 24, 1));
    QSignalSpy events(&m_ctl, &TermCtl::OnReceiveEventXML);
    CHECK_CALL(m_ctl.StartEventCapture(0, ipToLong(QStringLiteral("127.0.0.1")), m_eventPort));
    QVERIFY(punch(6001, 1));
    // The event arrives asynchronously; QTRY_COMPARE processes events while it waits.
    QTRY_COMPARE(events.count(), 1);
    const auto message = XmlMessage::parse(events.at(0).at(0).toString());
    QVERIFY(message);
    // The event must carry an element whose text is exactly the punched enroll number.
    const bool mentionsEnroll = std::any_of(message->elements().begin(), message->elements().end(),
                                            [](const XmlMessage::Element &e) { return e.text == u"6001"; });
    QVERIFY2(mentionsEnroll, qPrintable(events.at(0).at(0).toString()));

    // Stopping twice is harmless, and capture can start again on the same port with address 0.
    m_ctl.StopEventCapture();
    m_ctl.StopEventCapture();
    CHECK_CALL(m_ctl.StartEventCapture(0, 0, m_eventPort)); // restart on the same port works
    QVERIFY(punch(6002, 1));
    QTRY_COMPARE(events.count(), 2);
    QVERIFY(events.at(1).at(0).toString().contains(QStringLiteral("6002")));
}

void TestTermCtlE2e::serialEvents()
{
    // socat provides a linked pair of pseudo-terminals standing in for a serial line.
    QVERIFY2(SerialPair::isAvailable(),
             "socat is needed for a serial line pair (scripts/setup.sh installs it)");
    SerialPair pair;
    QVERIFY(pair.start());
    const QString ttyA = pair.endA();
    const QString ttyB = pair.endB();

    // Maps serial port 1 to end B. StartEventCapture then gets 1 where udpEvents passes 0, the
    // port number 1, and 115200 in the slot udpEvents fills with the UDP port.
    m_ctl.setSerialPortPath(1, ttyB);
    QSignalSpy events(&m_ctl, &TermCtl::OnReceiveEventXML);
    CHECK_CALL(m_ctl.StartEventCapture(1, 1, 115200));
    // The emulator is restarted writing events to end A, so they must come through the pair to
    // m_ctl on end B.
    m_ctl.Disconnect();
    QVERIFY(startEmulator({QStringLiteral("--serial-events"), ttyA}));
    QVERIFY(punch(7001, 1));
    QTRY_COMPARE(events.count(), 1);
    QVERIFY(events.at(0).at(0).toString().contains(QStringLiteral("7001")));

    m_ctl.StopEventCapture();
    // The emulator is stopped while end A still exists; the pair is torn down when it goes out of
    // scope.
    m_emulator->terminate();
}

void TestTermCtlE2e::dropMidRead()
{
    for (qint32 enroll = 8001; enroll <= 8005; ++enroll)
        QVERIFY(punch(enroll));
    // The emulator drops the connection partway through the read. The read ends with ReadFail and
    // fewer than 5 records, and later calls get ComPortError.
    QVERIFY(fault(Fault::DropAfter, 2));
    const QList<GLog> partial = readGeneral(true);
    QCOMPARE(lastError(m_ctl), qint32(ReadFail)); // failed, not "no more records"
    QVERIFY(partial.size() < 5);

    qint32 v[10];
    QVERIFY(!m_ctl.GetAllGLogData(kTerminal, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
    QCOMPARE(lastError(m_ctl), qint32(ComPortError));

    // After reconnecting, all 5 records are still there: the dropped read lost none.
    CHECK_CALL(connectTerminal());
    QCOMPARE(readGeneral(true).size(), 5);
}

void TestTermCtlE2e::killMidRead()
{
    QVERIFY(punch(9001));
    QVERIFY(punch(9002));
    CHECK_CALL(m_ctl.ReadAllGLogData(kTerminal));
    // Killed between prepare and fetch, so the pending fetch fails with ReadFail.
    m_emulator->kill();
    qint32 v[10];
    QVERIFY(!m_ctl.GetAllGLogData(kTerminal, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
    QCOMPARE(lastError(m_ctl), qint32(ReadFail));

    QVERIFY(startEmulator());
    CHECK_CALL(connectTerminal());
    QCOMPARE(readGeneral(true).size(), 2); // the state file kept them
}

void TestTermCtlE2e::slowReply()
{
    // Replies are delayed 2000 ms against a 300 ms timeout, so the call times out with ReadFail.
    // The next call then finds the connection closed.
    QVERIFY(fault(Fault::SlowReply, 2000));
    m_ctl.setTimeout(300);
    qint32 value = 0;
    QVERIFY(!m_ctl.GetDeviceStatus(kTerminal, 1, value));
    QCOMPARE(lastError(m_ctl), qint32(ReadFail));
    QVERIFY(!m_ctl.GetDeviceStatus(kTerminal, 1, value)); // the late reply cannot be mistaken for this one
    QCOMPARE(lastError(m_ctl), qint32(ComPortError));

    m_ctl.setTimeout(5000);
    // The fault is cleared and the connection reopened before the same call is expected to
    // succeed.
    QVERIFY(fault(Fault::None));
    CHECK_CALL(connectTerminal());
    CHECK_CALL(m_ctl.GetDeviceStatus(kTerminal, 1, value));
}

void TestTermCtlE2e::malformedReply()
{
    // A garbled reply fails with ReadFail; reconnecting is enough for the next call to succeed and
    // report the terminal number.
    QVERIFY(fault(Fault::MalformedReply));
    qint32 value = 0;
    QVERIFY(!m_ctl.GetDeviceInfo(kTerminal, 2, value));
    QCOMPARE(lastError(m_ctl), qint32(ReadFail));
    CHECK_CALL(connectTerminal());
    CHECK_CALL(m_ctl.GetDeviceInfo(kTerminal, 2, value));
    QCOMPARE(value, kTerminal);
}

QTEST_GUILESS_MAIN(TestTermCtlE2e)
#include "tst_termctl_e2e.moc"
