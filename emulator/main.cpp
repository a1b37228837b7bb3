/*
 * Parses the command line and then does one of two things. It may send a single punch to a running
 * terminal and exit. Otherwise it opens the state file and fills memory from the identity options,
 * an import file, demo data and generated records. It then starts the emulator's listeners and
 * runs the Qt event loop until it quits or a signal arrives. Memory is fully prepared before
 * start(), and the state database is closed only after the loop returns.
 */
#include "emulator/demodata.h"
#include "emulator/emulator.h"
#include "emulator/importer.h"
#include "emulator/options.h"
#include "emulator/punchclient.h"
#include "emulator/terminalmemory.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace kelvara::emulator;

namespace {

// A connected socket pair: the signal handler writes to [1], and the event loop watches [0].
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // write() is the only call in the handler because it may run between any two instructions.
    // Only the readability of [0] matters, not the byte.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so the state file is closed in order.
void quitOnSignals(QCoreApplication &app)
{
    // If the pair cannot be made, no handlers are installed and both signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    // The notifier is parented to the app, so it lives as long as the event loop.
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void err(const QString &text)
{
    std::fprintf(stderr, "kelvara-emulator: %s\n", qPrintable(text));
}

int runPunch(const Options &options)
{
    PunchRequest request;
    request.host = options.connectHost;
    request.port = options.connectPort;
    // Without options, the punch uses password 0 and device id 1.
    request.password = options.password.value_or(0);
    request.deviceId = options.deviceId.value_or(1);
    request.enroll = options.punchEnroll;
    request.verifyMode = options.punchVerifyMode;
    QString message;
    const bool ok = sendPunch(request, message);
    // The outcome goes to stdout on success and to stderr on failure, with exit code 0 or 1.
    std::fprintf(ok ? stdout : stderr, "%s\n", qPrintable(message));
    return ok ? 0 : 1;
}

// Identity options, the import and the data sets, before anyone can connect.
bool prepareMemory(TerminalMemory &memory, const Options &options)
{
    if (options.password)
        memory.setPassword(*options.password);
    if (options.deviceId)
        memory.setDeviceIdOverride(*options.deviceId);
    if (options.serial)
        memory.setSerialNumber(*options.serial);
    if (options.product)
        memory.setProductCode(*options.product);

    if (!options.importPath.isEmpty()) {
        ImportReport report;
        QString error;
        const bool ok = Importer(memory).importFile(options.importPath, report, &error);
        // Skipped lines are reported even when the file as a whole then fails.
        for (const QString &problem : std::as_const(report.problems))
            err(QStringLiteral("%1: %2, skipped").arg(options.importPath, problem));
        // A failed import ends the program before anything listens.
        if (!ok) {
            err(error);
            return false;
        }
        err(QStringLiteral("imported %1 users and %2 records from %3")
                .arg(report.users)
                .arg(report.records)
                .arg(options.importPath));
    }
    if (options.demo) {
        // Demo data is only added to an empty attendance log, so records already in the state file
        // are never mixed with it.
        if (memory.logs().attendance().isEmpty()) {
            const DemoSummary demo = generateDemo(memory, memory.now());
            err(QStringLiteral("demo data: %1 employees, %2 records from %3 to %4")
                    .arg(demo.users)
                    .arg(demo.records)
                    .arg(demo.first.toString(Qt::ISODate), demo.last.toString(Qt::ISODate)));
        } else {
            err(QStringLiteral("demo data not added: the terminal already holds records"));
        }
    }
    if (options.generate > 0) {
        const int added = generateRecords(memory, options.generate, memory.now().date());
        err(QStringLiteral("generated %1 records").arg(added));
        // Fewer records than asked means generateRecords stopped at the full log.
        if (added < options.generate)
            err(QStringLiteral("the attendance log is full"));
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvara-emulator"));

    Options options;
    QString message;
    // Exit codes: 0 for help, 2 for option errors, and 1 below for runtime failures.
    switch (parseOptions(QCoreApplication::arguments(), options, message)) {
    case ParseOutcome::Help:
        std::fprintf(stdout, "%s", qPrintable(message));
        return 0;
    case ParseOutcome::Error:
        err(message);
        err(QStringLiteral("see --help"));
        return 2;
    case ParseOutcome::Run:
        break;
    }
    // Punch mode returns before the state file is opened.
    if (options.punch)
        return runPunch(options);

    TerminalMemory memory;
    QString error;
    if (!memory.open(options.statePath, &error)) {
        err(error);
        return 1;
    }
    if (!prepareMemory(memory, options))
        return 1;

    Emulator emulator(memory, options.network);
    if (!emulator.start(&error)) {
        err(error);
        return 1;
    }
    // Signal handling is installed only after start() succeeded; earlier failures return directly.
    quitOnSignals(app);
    std::fprintf(stdout, "kelvara-emulator listening tcp=%u relay=%u discovery=%u\n", unsigned(emulator.tcpPort()),
                 unsigned(emulator.relayPort()), unsigned(emulator.discoveryPort()));
    // Flushed so that a process reading stdout through a pipe, where it is fully buffered, sees
    // the ports at once.
    std::fflush(stdout);
    const int code = app.exec();
    // Closed after the loop returns, which is where a SIGTERM or SIGINT leads.
    memory.db().close();
    return code;
}
