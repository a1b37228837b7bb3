// The command line: accepted forms and a clear error for every value that cannot be used.

#include "emulator/options.h"

#include <QTest>

using namespace kelvara::emulator;

// Each slot runs parseOptions on a list of arguments through parse() and checks the outcome (Run,
// Help or Error) together with what lands in Options or in the message text.
class TestEmulatorOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void serveOptions();
    void punchMode();
    void refused_data();
    void refused();
};

namespace {
// parseOptions is handed a whole command line with the program name first, as in argv, so the
// tests pass only the arguments that follow it.
ParseOutcome parse(const QStringList &args, Options &options, QString &message)
{
    return parseOptions(QStringList{QStringLiteral("kelvara-emulator")} + args, options, message);
}
} // namespace

void TestEmulatorOptions::defaults()
{
    Options options;
    QString message;
    // With no arguments the parse succeeds, and the checks below pin every default: the listener
    // and the event port both on 5005, discovery on 5010, relay off, serial at 115200, and no
    // password, device id, demo, generation or punch.
    QCOMPARE(parse({}, options, message), ParseOutcome::Run);
    QVERIFY(options.statePath.isEmpty());
    QCOMPARE(options.network.host, QHostAddress(QHostAddress::AnyIPv4));
    QCOMPARE(options.network.port, quint16(5005));
    // relayPort is an empty optional unless --relay-port is given, whereas discoveryPort starts
    // filled and is emptied only by --no-discovery (see serveOptions).
    QVERIFY(!options.network.relayPort);
    QCOMPARE(options.network.discoveryPort, std::optional<quint16>(5010));
    QCOMPARE(options.network.eventPort, quint16(5005));
    QCOMPARE(options.network.serialBaud, 115200);
    QVERIFY(!options.password && !options.deviceId && !options.demo && options.generate == 0 && !options.punch);

    // --help answers Help and leaves the usage text in message; the loop then fails for any listed
    // option the usage text does not name.
    QCOMPARE(parse({QStringLiteral("--help")}, options, message), ParseOutcome::Help);
    for (const char *documented : {"--state", "--relay-port", "--p2p-direct", "--no-discovery", "--serial-events",
                                   "--import", "--demo", "--generate", "--punch", "--connect"})
        QVERIFY2(message.contains(QLatin1StringView(documented)), documented);
}

void TestEmulatorOptions::serveOptions()
{
    Options options;
    QString message;
    // Port 0 is accepted for --port and --relay-port here, while --event-port 0 is refused in
    // refused_data; --p2p-direct host:port is split into directHost and directPort.
    const QStringList args = {"--state", "/tmp/t.db", "--host", "127.0.0.1", "--port", "0", "--password", "99",
                              "--device-id", "7", "--relay-port", "0", "--p2p-id", "KLV000000000042",
                              "--p2p-direct", "127.0.0.1:1", "--no-discovery", "--event-port", "6000",
                              "--generate", "100000", "--demo"};
    QCOMPARE(parse(args, options, message), ParseOutcome::Run);
    QCOMPARE(options.statePath, QStringLiteral("/tmp/t.db"));
    QCOMPARE(options.network.port, quint16(0));
    QCOMPARE(options.password, std::optional<qint32>(99));
    QCOMPARE(options.deviceId, std::optional<qint32>(7));
    QCOMPARE(options.network.relayPort, std::optional<quint16>(0));
    QCOMPARE(options.network.p2pId, QStringLiteral("KLV000000000042"));
    QCOMPARE(options.network.directHost, QStringLiteral("127.0.0.1"));
    QCOMPARE(options.network.directPort, quint16(1));
    QVERIFY(!options.network.discoveryPort);
    QCOMPARE(options.network.eventPort, quint16(6000));
    QCOMPARE(options.generate, 100000);
    QVERIFY(options.demo);
}

void TestEmulatorOptions::punchMode()
{
    Options options;
    QString message;
    // --punch enroll:mode and --connect host:port are each split at the colon into two fields.
    QCOMPARE(parse({"--punch", "1001:257", "--connect", "127.0.0.1:5005", "--password", "4"}, options, message),
             ParseOutcome::Run);
    QVERIFY(options.punch);
    QCOMPARE(options.punchEnroll, 1001);
    QCOMPARE(options.punchVerifyMode, 257);
    QCOMPARE(options.connectHost, QStringLiteral("127.0.0.1"));
    QCOMPARE(options.connectPort, quint16(5005));

    Options plain;
    // With only an enrolment number, the verify mode falls back to 1, and --password may be left
    // out.
    QCOMPARE(parse({"--punch", "42", "--connect", "localhost:1"}, plain, message), ParseOutcome::Run);
    QCOMPARE(plain.punchVerifyMode, 1);
}

// Each row pairs arguments that must give Error with a text the message has to contain: the option
// at fault, the missing partner option for a pairing rule, or the offending word itself.
void TestEmulatorOptions::refused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("port text") << QStringList{"--port", "abc"} << "--port";
    QTest::newRow("port too big") << QStringList{"--port", "65536"} << "--port";
    // The device id 0 and the device id 256 are refused, while 7 passes in serveOptions.
    QTest::newRow("device id 0") << QStringList{"--device-id", "0"} << "--device-id";
    QTest::newRow("device id 256") << QStringList{"--device-id", "256"} << "--device-id";
    QTest::newRow("negative password") << QStringList{"--password", "-1"} << "--password";
    QTest::newRow("host name") << QStringList{"--host", "example"} << "--host";
    // --relay-port and --p2p-id require each other, and "KLV42" is refused as an id while the
    // 15-character form passes.
    QTest::newRow("relay without id") << QStringList{"--relay-port", "0"} << "--p2p-id";
    QTest::newRow("short p2p id") << QStringList{"--relay-port", "0", "--p2p-id", "KLV42"} << "--p2p-id";
    QTest::newRow("p2p id without relay") << QStringList{"--p2p-id", "KLV000000000042"} << "--relay-port";
    QTest::newRow("direct without port")
        << QStringList{"--relay-port", "0", "--p2p-id", "KLV000000000042", "--p2p-direct", "127.0.0.1"}
        << "--p2p-direct";
    // --no-discovery conflicts with an explicit --discovery-port.
    QTest::newRow("discovery both ways") << QStringList{"--no-discovery", "--discovery-port", "1"} << "--no-discovery";
    QTest::newRow("event port 0") << QStringList{"--event-port", "0"} << "--event-port";
    QTest::newRow("generate 0") << QStringList{"--generate", "0"} << "--generate";
    // --generate refuses 0 and 99999999 but accepts 100000 in serveOptions.
    QTest::newRow("generate too many") << QStringList{"--generate", "99999999"} << "--generate";
    // --punch needs --connect, and --connect on its own is refused as well.
    QTest::newRow("punch without connect") << QStringList{"--punch", "1"} << "--connect";
    QTest::newRow("punch enroll text") << QStringList{"--punch", "x", "--connect", "h:1"} << "--punch";
    QTest::newRow("punch three parts") << QStringList{"--punch", "1:2:3", "--connect", "h:1"} << "--punch";
    QTest::newRow("connect alone") << QStringList{"--connect", "h:1"} << "--connect";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "frobnicate";
    QTest::newRow("stray argument") << QStringList{"extra"} << "extra";
}

void TestEmulatorOptions::refused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, mentions);
    Options options;
    QString message;
    // On failure the whole message is printed, so a row that names the wrong option shows what the
    // parser actually said.
    QCOMPARE(parse(args, options, message), ParseOutcome::Error);
    QVERIFY2(message.contains(mentions), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestEmulatorOptions)
#include "tst_emulator_options.moc"
