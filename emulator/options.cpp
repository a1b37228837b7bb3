/*
 * Turns the command line into an Options value and checks every value's range before anything is
 * opened. parseOptions registers all options with one QCommandLineParser. It then handles parse
 * errors, help and stray arguments, then the password and device id, then splits by mode. Punch
 * mode returns as soon as its target address is checked; otherwise the serving options are read in
 * a fixed order. The helpers number and hostPort write their complaint straight into the caller's
 * message, so the first bad option ends parsing with its own text. Password, device id, serial,
 * product and the relay settings are only filled in when given.
 */
#include "emulator/options.h"

#include "emulator/records.h"

#include <QCommandLineParser>

namespace kelvara::emulator {

namespace {

// The exact length --p2p-id must have whenever --relay-port is given; a missing --p2p-id reads as
// empty and fails the same check.
constexpr int kP2pIdLength = 15;
// Upper bound on the trimmed length of --serial and --product.
constexpr int kMaxIdentityText = 64;

// Reads a decimal number and checks its range; sets `error` when it is not usable.
std::optional<qint64> number(const QString &text, qint64 min, qint64 max, const QString &option, QString &error)
{
    // Surrounding spaces are accepted, but the error quotes the untrimmed text. Empty text,
    // non-digits or a value beyond qint64 leave ok false. For example, " 300 " for device-id gives
    // 300, which is above 255, so the message reads: --device-id needs a whole number from 1 to
    // 255, not " 300 ".
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < min || v > max) {
        error = QStringLiteral("--%1 needs a whole number from %2 to %3, not \"%4\"").arg(option).arg(min).arg(max).arg(text);
        return std::nullopt;
    }
    return v;
}

// HOST:PORT with a port from minPort to 65535.
bool hostPort(const QString &text, QString &host, quint16 &port, const QString &option, QString &error)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) {
        error = QStringLiteral("--%1 needs HOST:PORT, not \"%2\"").arg(option, text);
        return false;
    }
    const auto p = number(text.mid(colon + 1), 1, 65535, option, error);
    if (!p)
        return false;
    // The outputs are written only after both checks pass, so a failed parse leaves host and port
    // as they were.
    host = text.left(colon);
    port = quint16(*p);
    return true;
}

} // namespace

// Fills `options` in place. On Error, the fields set before the failing option keep their new
// values, so callers should not use `options` unless the result is Run.
ParseOutcome parseOptions(const QStringList &arguments, Options &options, QString &message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "An attendance terminal on the terminal protocol, for tests and demos.\n"
        "Serves the terminal on TCP, optionally a relay service, answers discovery and pushes events.\n"
        "After listening it prints one line: kelvara-emulator listening tcp=<port> relay=<port or 0> "
        "discovery=<port or 0>.\n"
        "Punch mode: kelvara-emulator --punch ENROLL[:VERIFYMODE] --connect HOST:PORT [--password N] "
        "[--device-id N]"));
    parser.addHelpOption();
    const QCommandLineOption state(QStringLiteral("state"),
                                   QStringLiteral("SQLite file holding the terminal's memory; created when missing. "
                                                  "Default: in memory (also ':memory:')."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Address to listen on (default 0.0.0.0)."),
                                  QStringLiteral("ADDR"), QStringLiteral("0.0.0.0"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Terminal TCP port (default 5005, 0 = any free port)."),
                                  QStringLiteral("N"), QStringLiteral("5005"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("Communication password (default 0; kept in the state)."),
                                      QStringLiteral("N"));
    const QCommandLineOption deviceId(QStringLiteral("device-id"),
                                      QStringLiteral("Device id, the terminal number 1-255 (default 1; kept)."),
                                      QStringLiteral("N"));
    const QCommandLineOption serial(QStringLiteral("serial"), QStringLiteral("Serial number text (kept)."),
                                    QStringLiteral("TEXT"));
    const QCommandLineOption product(QStringLiteral("product"),
                                     QStringLiteral("Product code text (default TC2960; kept)."),
                                     QStringLiteral("TEXT"));
    const QCommandLineOption relayPort(QStringLiteral("relay-port"),
                                       QStringLiteral("Run the relay service on this TCP port (0 = any free "
                                                      "port). Needs --p2p-id."),
                                       QStringLiteral("N"));
    const QCommandLineOption p2pId(QStringLiteral("p2p-id"),
                                   QStringLiteral("The 15-character device id the relay knows this terminal by."),
                                   QStringLiteral("ID"));
    const QCommandLineOption p2pDirect(QStringLiteral("p2p-direct"),
                                       QStringLiteral("Direct address the relay hands out (default: this "
                                                      "terminal's own address and port)."),
                                       QStringLiteral("HOST:PORT"));
    const QCommandLineOption discoveryPort(QStringLiteral("discovery-port"),
                                           QStringLiteral("UDP discovery port (default 5010, 0 = any free port)."),
                                           QStringLiteral("N"), QStringLiteral("5010"));
    const QCommandLineOption noDiscovery(QStringLiteral("no-discovery"), QStringLiteral("Do not answer discovery."));
    const QCommandLineOption eventPort(QStringLiteral("event-port"),
                                       QStringLiteral("UDP port events are sent to (default 5005)."),
                                       QStringLiteral("N"), QStringLiteral("5005"));
    const QCommandLineOption serialEvents(QStringLiteral("serial-events"),
                                          QStringLiteral("Also write events to this serial device (e.g. a pty)."),
                                          QStringLiteral("PATH"));
    const QCommandLineOption serialBaud(QStringLiteral("serial-baud"),
                                        QStringLiteral("Baud rate of --serial-events (default 115200)."),
                                        QStringLiteral("N"), QStringLiteral("115200"));
    const QCommandLineOption import(QStringLiteral("import"),
                                    QStringLiteral("Merge users and attendance records from a .csv or .json file "
                                                   "before serving (formats: emulator/README.md)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("When the terminal holds no records, fill it with the demo data "
                                                 "set (40 employees, a month of punches)."));
    const QCommandLineOption generate(QStringLiteral("generate"),
                                      QStringLiteral("Add N attendance records (300 employees over a month), for "
                                                     "benchmarks."),
                                      QStringLiteral("N"));
    const QCommandLineOption punch(QStringLiteral("punch"),
                                   QStringLiteral("Punch mode: record a punch on a running emulator and exit."),
                                   QStringLiteral("ENROLL[:VERIFYMODE]"));
    const QCommandLineOption connectTo(QStringLiteral("connect"),
                                       QStringLiteral("Punch mode: the emulator to punch at."),
                                       QStringLiteral("HOST:PORT"));
    parser.addOptions({state, host, port, password, deviceId, serial, product, relayPort, p2pId, p2pDirect,
                       discoveryPort, noDiscovery, eventPort, serialEvents, serialBaud, import, demo, generate,
                       punch, connectTo});

    // Unknown options and options missing their value fail here, with Qt's own error text.
    if (!parser.parse(arguments)) {
        message = parser.errorText();
        return ParseOutcome::Error;
    }
    // Help is checked only after a successful parse, so --help returns the help text without
    // validating any other value given with it.
    if (parser.isSet(QStringLiteral("help"))) {
        message = parser.helpText();
        return ParseOutcome::Help;
    }
    // Positional arguments are never accepted; only the first one is named in the error.
    if (!parser.positionalArguments().isEmpty()) {
        message = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().constFirst());
        return ParseOutcome::Error;
    }

    // An alias so the helpers' complaints land directly in the text returned to the caller.
    QString &error = message;
    // Password and device id are read before the mode split, so they are checked and stored in
    // punch mode and serving mode alike.
    if (parser.isSet(password)) {
        const auto v = number(parser.value(password), 0, std::numeric_limits<qint32>::max(), QStringLiteral("password"), error);
        if (!v)
            return ParseOutcome::Error;
        options.password = qint32(*v);
    }
    if (parser.isSet(deviceId)) {
        const auto v = number(parser.value(deviceId), 1, 255, QStringLiteral("device-id"), error);
        if (!v)
            return ParseOutcome::Error;
        options.deviceId = qint32(*v);
    }

    if (parser.isSet(punch)) {
        options.punch = true;
        // "12:3" gives enroll 12 and verify mode 3. "12" leaves punchVerifyMode at its default of
        // 1. "1:2:3" has three parts and is refused. An empty value gives one empty part, which
        // number rejects.
        const QStringList parts = parser.value(punch).split(u':');
        if (parts.size() > 2) {
            error = QStringLiteral("--punch needs ENROLL[:VERIFYMODE]");
            return ParseOutcome::Error;
        }
        const auto enroll = number(parts[0], 1, kMaxEnrollNumber, QStringLiteral("punch"), error);
        if (!enroll)
            return ParseOutcome::Error;
        options.punchEnroll = qint32(*enroll);
        if (parts.size() == 2) {
            const auto mode = number(parts[1], 0, std::numeric_limits<qint32>::max(), QStringLiteral("punch"), error);
            if (!mode)
                return ParseOutcome::Error;
            options.punchVerifyMode = qint32(*mode);
        }
        if (!parser.isSet(connectTo)) {
            error = QStringLiteral("--punch needs --connect HOST:PORT");
            return ParseOutcome::Error;
        }
        // Punch mode ends here, so serving options given alongside it (state, ports, import and so
        // on) are neither checked nor stored.
        return hostPort(parser.value(connectTo), options.connectHost, options.connectPort, QStringLiteral("connect"),
                        error)
                   ? ParseOutcome::Run
                   : ParseOutcome::Error;
    }
    // --connect only makes sense as the punch target, so it is refused outside punch mode rather
    // than ignored.
    if (parser.isSet(connectTo)) {
        error = QStringLiteral("--connect is only for --punch");
        return ParseOutcome::Error;
    }

    options.statePath = parser.value(state);
    EmulatorConfig &net = options.network;
    if (!net.host.setAddress(parser.value(host))) {
        error = QStringLiteral("--host needs an IP address, not \"%1\"").arg(parser.value(host));
        return ParseOutcome::Error;
    }
    // 0 is allowed and means any free port, as the help text says.
    const auto tcpPort = number(parser.value(port), 0, 65535, QStringLiteral("port"), error);
    if (!tcpPort)
        return ParseOutcome::Error;
    net.port = quint16(*tcpPort);

    // Serial and product share one check: the text is trimmed, must be 1 to kMaxIdentityText
    // characters and is stored trimmed. Whitespace-only text trims to empty and is refused.
    // names().constFirst() puts "serial" or "product" into the message.
    for (const auto &[option, target] : {std::pair{&serial, &options.serial}, std::pair{&product, &options.product}}) {
        if (!parser.isSet(*option))
            continue;
        const QString text = parser.value(*option).trimmed();
        if (text.isEmpty() || text.size() > kMaxIdentityText) {
            error = QStringLiteral("--%1 needs a text of 1 to %2 characters").arg(option->names().constFirst()).arg(kMaxIdentityText);
            return ParseOutcome::Error;
        }
        *target = text;
    }

    // The relay needs an identity, so --relay-port without a 15-character --p2p-id fails.
    // --p2p-direct is optional; when it is absent, the direct host and port are left as they were.
    if (parser.isSet(relayPort)) {
        const auto v = number(parser.value(relayPort), 0, 65535, QStringLiteral("relay-port"), error);
        if (!v)
            return ParseOutcome::Error;
        net.relayPort = quint16(*v);
        net.p2pId = parser.value(p2pId);
        if (net.p2pId.size() != kP2pIdLength) {
            error = QStringLiteral("--relay-port needs --p2p-id with exactly %1 characters").arg(kP2pIdLength);
            return ParseOutcome::Error;
        }
        if (parser.isSet(p2pDirect)
            && !hostPort(parser.value(p2pDirect), net.directHost, net.directPort, QStringLiteral("p2p-direct"), error))
            return ParseOutcome::Error;
    } else if (parser.isSet(p2pId) || parser.isSet(p2pDirect)) {
        // The p2p options are refused rather than silently ignored when no relay is started.
        error = QStringLiteral("--p2p-id and --p2p-direct need --relay-port");
        return ParseOutcome::Error;
    }

    // isSet is true only for an option given on the command line, so the discovery port's default
    // of 5010 does not clash with --no-discovery; only an explicit --discovery-port does.
    if (parser.isSet(noDiscovery)) {
        if (parser.isSet(discoveryPort)) {
            error = QStringLiteral("--no-discovery and --discovery-port exclude each other");
            return ParseOutcome::Error;
        }
        // An empty discoveryPort is how the network config records that discovery is switched off.
        net.discoveryPort.reset();
    } else {
        // Without an explicit value, the parser's default "5010" is parsed here.
        const auto v = number(parser.value(discoveryPort), 0, 65535, QStringLiteral("discovery-port"), error);
        if (!v)
            return ParseOutcome::Error;
        net.discoveryPort = quint16(*v);
    }
    // Unlike the listening ports, 0 is refused, since events are sent to this port rather than
    // bound on it.
    const auto events = number(parser.value(eventPort), 1, 65535, QStringLiteral("event-port"), error);
    if (!events)
        return ParseOutcome::Error;
    net.eventPort = quint16(*events);
    // An empty path when --serial-events is absent.
    net.serialEventsPath = parser.value(serialEvents);
    // The baud rate is range-checked even without --serial-events, because the default "115200" is
    // always parsed.
    const auto baud = number(parser.value(serialBaud), 50, 4000000, QStringLiteral("serial-baud"), error);
    if (!baud)
        return ParseOutcome::Error;
    net.serialBaud = qint32(*baud);

    options.importPath = parser.value(import);
    options.demo = parser.isSet(demo);
    // Up to kMaxGLogRecords records may be requested; when the option is absent, generate stays 0.
    if (parser.isSet(generate)) {
        const auto v = number(parser.value(generate), 1, kMaxGLogRecords, QStringLiteral("generate"), error);
        if (!v)
            return ParseOutcome::Error;
        options.generate = qint32(*v);
    }
    return ParseOutcome::Run;
}

} // namespace kelvara::emulator
