// How long the log window takes to read and show a full attendance log, beside the terminal read alone
// in the same run, the longest time the window's event loop waits meanwhile, and the peak memory.

#include "tests/support/emulatorprocess.h"
#include "terminal/terminalaccess.h"
#include "frame/toolcontext.h"
#include "journal/punchjournal.h"
#include "logs/loggridmodel.h"
#include "logs/logwindow.h"
#include "bench/machinenote.h"
#include "bench/procmemory.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

using namespace kelvara;

namespace {

// Machine number for the connection and every terminal call in this file.
constexpr qint32 kTerminal = 1;
// Ten minutes to start, because the emulator is started with --generate N and must build the whole
// log before start() returns.
constexpr int kGenerateTimeoutMs = 600000;
// The ticker's interval, so a longest pause near 10 ms means the event loop was never held up.
constexpr int kTickMs = 10;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The figures of one path. peakKib stays -1 when unknown, longestPauseMs stays 0 on the path with
// no event loop, and message is filled only by the window path.
struct Run
{
    qint64 records = 0;
    double seconds = 0;
    double longestPauseMs = 0; // the longest the event loop did not run
    qint64 peakKib = -1;
    QString message;
};

// The terminal read without any window: ReadAllGLogData loads the log, then each GetAllGLogData
// call yields one record until it returns false. Only the records are counted; their fields are
// thrown away.
Run terminalAlone(terminal::TermCtl &control)
{
    Run run;
    bench::resetPeak();
    QElapsedTimer clock;
    clock.start();
    control.EnableDevice(kTerminal, 0);
    if (control.ReadAllGLogData(kTerminal)) {
        qint32 photo, enrolment, machine, verify, year, month, day, hour, minute, second;
        while (control.GetAllGLogData(kTerminal, photo, enrolment, machine, verify, year, month, day, hour,
                                      minute, second))
            ++run.records;
    }
    // Passes 1 to EnableDevice after the read, inside the timed span.
    control.EnableDevice(kTerminal, 1);
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.peakKib = bench::peakResidentKib();
    return run;
}

// Builds the window afresh on each call, with a journal or with none (nullptr). The window's grids
// are read afterwards for the record count.
Run inWindow(terminal::TerminalAccess &access, journal::PunchJournal *journal)
{
    frame::ToolContext context(access);
    context.journal = journal;
    logs::LogWindow window(context);
    window.show();
    // The window is shown and laid out before the timer and clock start, so setup is not counted.
    QCoreApplication::processEvents();
    Run run;
    bench::resetPeak();
    // A timer that should fire every kTickMs: the gaps between its firings are the window's pauses.
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(kTickMs);
    // The ticker fires only when the click's handler lets the event loop run. A read that never
    // yields leaves one gap as long as the whole read.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        run.longestPauseMs = std::max(run.longestPauseMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticker.start();
    // The clock stops when click() returns, so only what the handler does inside the click is
    // counted.
    window.findChild<QPushButton *>(QStringLiteral("cmdAllGLogData"))->click();
    ticker.stop();
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    // The gap since the last tick. It covers a read during which the ticker never fired.
    run.longestPauseMs = std::max(run.longestPauseMs, double(sinceTick.nsecsElapsed()) / 1e6);
    run.peakKib = bench::peakResidentKib();
    // The record count is the sum over all kGridCount grid models.
    for (int g = 0; g < logs::kGridCount; ++g)
        run.records += window.gridModel(g)->recordCount();
    // The window's message text, printed when the count does not match.
    run.message = window.findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
    return run;
}

// Column widths match the header printed in benchmarkSize. Rate and pause print "-" when they are
// zero, as on the terminal-alone path.
void printRow(const QString &label, const Run &r)
{
    out() << QStringLiteral("  %1 %2 %3 %4 %5 %6\n")
                 .arg(label, -28)
                 .arg(r.records, 8)
                 .arg(r.seconds, 9, 'f', 3)
                 .arg(r.seconds > 0 ? QString::number(qint64(double(r.records) / r.seconds))
                                    : QStringLiteral("-"),
                      11)
                 .arg(r.longestPauseMs > 0 ? QString::number(r.longestPauseMs, 'f', 0) : QStringLiteral("-"),
                      10)
                 .arg(bench::mib(r.peakKib), 12);
    out().flush();
}

// One emulator per size, with four paths on one connection: the terminal alone, the window without
// a journal, the window with a new journal, and the same journal again. Every path runs even after
// a mismatch; the result is false if any count differs.
bool benchmarkSize(const QString &emulator, qint32 records)
{
    out() << QStringLiteral("\nN = %1\n").arg(records);
    testsupport::EmulatorProcess child;
    child.setExecutable(emulator);
    child.setStartTimeout(kGenerateTimeoutMs);
    if (!child.start({QStringLiteral("--generate"), QString::number(records)})) {
        out() << "  FAILED to start the emulator: " << child.error() << '\n';
        return false;
    }
    terminal::TerminalAccess access;
    access.setMachineNumber(kTerminal);
    if (!access.control().ConnectByIP(kTerminal, QStringLiteral("127.0.0.1"), child.tcpPort(), 0)) {
        out() << "  FAILED to connect\n";
        return false;
    }
    out() << QStringLiteral("  %1 %2 %3 %4 %5 %6\n")
                 .arg(QStringLiteral("path"), -28)
                 .arg(QStringLiteral("records"), 8)
                 .arg(QStringLiteral("seconds"), 9)
                 .arg(QStringLiteral("records/s"), 11)
                 .arg(QStringLiteral("pause ms"), 10)
                 .arg(QStringLiteral("peak"), 12);
    bool good = true;
    const auto check = [&](const Run &r) {
        if (r.records != records) {
            out() << QStringLiteral("  !!! MISMATCH: %1 of %2 records (%3)\n")
                         .arg(r.records)
                         .arg(records)
                         .arg(r.message);
            good = false;
        }
    };
    const Run alone = terminalAlone(access.control());
    printRow(QStringLiteral("terminal read alone"), alone);
    check(alone);
    const Run shown = inWindow(access, nullptr);
    printRow(QStringLiteral("read and show"), shown);
    check(shown);
    // The journal file lasts for both journaled runs, so the second run meets the entries the
    // first one wrote.
    QTemporaryDir dir;
    journal::PunchJournal journal(dir.filePath(QStringLiteral("journal.sqlite")));
    journal.open();
    const Run journaled = inWindow(access, &journal);
    printRow(QStringLiteral("read, show, journal (new)"), journaled);
    check(journaled);
    const Run again = inWindow(access, &journal);
    printRow(QStringLiteral("read, show, journal (again)"), again);
    check(again);
    // Disconnects and stops this size's emulator before the next size starts its own.
    access.control().Disconnect();
    child.terminate();
    return good;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times \"Read All GLogData\" of the log window."));
    parser.addHelpOption();
    const QCommandLineOption sizes(QStringLiteral("records"),
                                   QStringLiteral("Log size; repeatable (default 30000 and 100000)."),
                                   QStringLiteral("N"));
    const QCommandLineOption emulator(QStringLiteral("emulator"), QStringLiteral("The emulator executable."),
                                      QStringLiteral("PATH"), bench::defaultEmulator());
    parser.addOptions({sizes, emulator});
    parser.process(app);
    QList<qint32> counts;
    // Each --records given adds one size; with none, the two default sizes are used.
    for (const QString &v : parser.values(sizes))
        counts << v.toInt();
    if (counts.isEmpty())
        counts = {30000, 100000};

    out() << "bench_log_window: \"Read All GLogData\" of frmLog, beside the terminal read alone\n"
          << bench::machineNote() << '\n'
          << "pause ms: the longest the window's event loop did not run during the read\n"
          << (bench::resetPeak() ? "peak: VmHWM of this process, reset before each path\n"
                                 : "peak: VmHWM over the whole process life (the kernel refused a reset)\n");
    bool good = true;
    for (const qint32 n : counts) {
        // Sizes of zero or less are skipped.
        if (n > 0)
            good = benchmarkSize(parser.value(emulator), n) && good;
    }
    return good ? 0 : 1;
}
