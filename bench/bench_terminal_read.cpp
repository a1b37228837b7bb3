// How fast the terminal control reads a full attendance log over loopback, and what that costs in
// memory on both ends. One emulator per log size, filled by its own --generate step, which is timed
// apart and not counted.

#include "tests/support/emulatorprocess.h"
#include "terminal/errorcodes.h"
#include "bench/machinenote.h"
#include "bench/procmemory.h"
#include "terminal/termctl.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>

using namespace kelvara;

namespace {

// Machine number passed to every TermCtl call in this file, so the connect, the status query and
// the reads all address the same terminal.
constexpr qint32 kTerminal = 1;
// Ten minutes, used as the start timeout because start() covers the emulator's --generate step as
// well as its start-up, and large logs take a while to generate.
constexpr int kGenerateTimeoutMs = 600000;

// One stream over stdout shared by every function, so rows and messages come out in call order; it
// is flushed after each size's setup and after each run.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

struct ReadRun
{
    qint64 records = 0;
    qint32 endCode = -1;
    qint64 outsideStaff = 0; // records of an enrolment number outside 1001-1300
    // firstDay starts above any yyyymmdd value and lastDay at 0, so the first record replaces both
    // through min and max.
    qint32 firstDay = 99999999, lastDay = 0; // yyyymmdd of the earliest and latest punch
    double seconds = 0;
    qint64 benchPeakKib = -1;
    qint64 emulatorPeakKib = -1;
};

// The whole read as the pull does it: prepare, then fetch record by record until the terminal says
// the log has ended.
ReadRun readAll(terminal::TermCtl &control, qint64 emulatorPid)
{
    // Both peaks are reset before the clock starts, so each run's peak reflects this read rather
    // than earlier runs or the generation.
    ReadRun run;
    bench::resetPeak();
    bench::resetPeak(emulatorPid);
    QElapsedTimer clock;
    clock.start();
    // If the prepare call fails, no records are counted and endCode holds the failure, which
    // benchmarkSize then reports as a mismatch.
    if (control.ReadAllGLogData(kTerminal)) {
        qint32 photo, enrolment, machine, verify, year, month, day, hour, minute, second;
        while (control.GetAllGLogData(kTerminal, photo, enrolment, machine, verify, year, month, day, hour,
                                      minute, second)) {
            ++run.records;
            if (enrolment < 1001 || enrolment > 1300)
                ++run.outsideStaff;
            // Packing the date as year*10000 + month*100 + day makes integer order match calendar
            // order, so plain min and max find the range.
            const qint32 stamp = year * 10000 + month * 100 + day;
            run.firstDay = std::min(run.firstDay, stamp);
            run.lastDay = std::max(run.lastDay, stamp);
        }
    }
    // The error code is read after the loop ends, so it records why fetching stopped; a complete
    // read is expected to leave terminal::LogEnd.
    control.GetLastError(run.endCode);
    // The timing covers both the prepare call and every fetch.
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.benchPeakKib = bench::peakResidentKib();
    run.emulatorPeakKib = bench::peakResidentKib(emulatorPid);
    return run;
}

QString perSecond(qint64 records, double seconds)
{
    // The rate is truncated to a whole number, e.g. 30000 records in 1.5 s gives 20000; a zero
    // time prints "-" rather than dividing by zero.
    return seconds > 0 ? QString::number(qint64(double(records) / seconds)) : QStringLiteral("-");
}

void printRow(const QString &label, const ReadRun &r)
{
    // The widths match the header printed in benchmarkSize, and the negative width left-aligns the
    // label.
    out() << QStringLiteral("  %1 %2 %3 %4 %5 %6\n")
                 .arg(label, -5)
                 .arg(r.records, 8)
                 .arg(r.seconds, 9, 'f', 3)
                 .arg(perSecond(r.records, r.seconds), 11)
                 .arg(bench::mib(r.benchPeakKib), 14)
                 .arg(bench::mib(r.emulatorPeakKib), 14);
}

// False when any run did not read what was generated.
bool benchmarkSize(const QString &emulator, qint32 records, int runs)
{
    out() << QStringLiteral("\nN = %1\n").arg(records);
    // A fresh emulator for each size, generated to hold exactly that many records.
    testsupport::EmulatorProcess child;
    child.setExecutable(emulator);
    child.setStartTimeout(kGenerateTimeoutMs);
    QElapsedTimer emulatorStart;
    emulatorStart.start();
    if (!child.start({QStringLiteral("--generate"), QString::number(records)})) {
        out() << "  FAILED to start the emulator: " << child.error() << '\n';
        return false;
    }
    out() << QStringLiteral("  emulator ready in %1 s (generation and start-up, not counted); "
                            "its peak so far %2\n")
                 .arg(double(emulatorStart.nsecsElapsed()) / 1e9, 0, 'f', 2)
                 .arg(bench::mib(bench::peakResidentKib(child.pid())));
    // The peak read above still includes generation; resetting here keeps it out of the first
    // run's figure when the kernel allows it.
    if (!bench::resetPeak(child.pid()))
        out() << "  the emulator's peak cannot be reset: its figures include the generation\n";
    out().flush();

    terminal::TermCtl control;
    if (!control.ConnectByIP(kTerminal, QStringLiteral("127.0.0.1"), child.tcpPort(), 0)) {
        qint32 code = 0;
        control.GetLastError(code);
        out() << "  FAILED to connect: " << terminal::TermCtl::ErrorText(code) << '\n';
        return false;
    }
    qint32 stored = 0;
    // The reported count is printed for comparison only; the return value is ignored and the
    // checks below use the requested size.
    control.GetDeviceStatus(kTerminal, 6, stored);
    out() << QStringLiteral("  terminal reports %1 stored records\n").arg(stored);
    // The device stays disabled for all runs and is re-enabled before disconnecting.
    control.EnableDevice(kTerminal, 0);

    out() << QStringLiteral("  %1 %2 %3 %4 %5 %6\n")
                 .arg(QStringLiteral("run"), -5)
                 .arg(QStringLiteral("records"), 8)
                 .arg(QStringLiteral("seconds"), 9)
                 .arg(QStringLiteral("records/s"), 11)
                 .arg(QStringLiteral("bench peak"), 14)
                 .arg(QStringLiteral("emulator peak"), 14);
    bool allGood = true;
    QList<ReadRun> done;
    for (int i = 1; i <= runs; ++i) {
        const ReadRun r = readAll(control, child.pid());
        printRow(QString::number(i), r);
        // A run fails if the count differs from what was generated, the read did not end with
        // LogEnd, or any enrolment falls outside the staff range.
        if (r.records != records || r.endCode != terminal::LogEnd || r.outsideStaff != 0) {
            allGood = false;
            out() << QStringLiteral("  !!! MISMATCH in run %1: read %2 of %3 records, last error %4 (%5), "
                                    "%6 records of unknown staff\n")
                         .arg(i)
                         .arg(r.records)
                         .arg(records)
                         .arg(r.endCode)
                         .arg(terminal::TermCtl::ErrorText(r.endCode))
                         .arg(r.outsideStaff);
        }
        done << r;
        out().flush();
    }
    // The best run is the fastest one; done is never empty because main passes at least one run.
    const ReadRun best = *std::min_element(done.cbegin(), done.cend(), [](const ReadRun &a, const ReadRun &b) {
        return a.seconds < b.seconds;
    });
    printRow(QStringLiteral("best"), best);
    // The date range comes from the last run only.
    out() << QStringLiteral("  punches from %1 to %2 (yyyymmdd)\n").arg(done.last().firstDay).arg(done.last().lastDay);

    control.EnableDevice(kTerminal, 1);
    control.Disconnect();
    // The emulator is terminated only after the control has re-enabled the device and
    // disconnected.
    child.terminate();
    return allGood;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times a full attendance log read from the emulator."));
    parser.addHelpOption();
    const QCommandLineOption sizes(QStringLiteral("records"),
                                   QStringLiteral("Log size to generate and read; repeatable (default 30000 "
                                                  "and 100000)."),
                                   QStringLiteral("N"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Reads per size (default 3)."),
                                  QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption emulator(QStringLiteral("emulator"), QStringLiteral("The emulator executable."),
                                      QStringLiteral("PATH"), bench::defaultEmulator());
    parser.addOptions({sizes, runs, emulator});
    parser.process(app);

    QList<qint32> counts;
    // A value that is not a number becomes 0 and is skipped in the loop below.
    for (const QString &v : parser.values(sizes))
        counts << v.toInt();
    if (counts.isEmpty())
        counts = {30000, 100000};
    // A zero, negative or non-numeric run count becomes 1.
    const int runCount = std::max(1, parser.value(runs).toInt());

    out() << "bench_terminal_read: ReadAllGLogData + GetAllGLogData until the end, over loopback\n"
          << bench::machineNote() << '\n'
          << (bench::resetPeak() ? "peaks are VmHWM, reset before each run\n"
                                 : "peaks are VmHWM over the whole process life (the kernel refused a reset)\n");
    bool allGood = true;
    for (const qint32 n : counts) {
        if (n <= 0) {
            out() << "skipping a size that is not a positive number\n";
            continue;
        }
        // The call comes before && allGood, so every size still runs after an earlier failure.
        allGood = benchmarkSize(parser.value(emulator), n, runCount) && allGood;
    }
    if (!allGood)
        out() << "\n!!! at least one read did not return what was generated; see above\n";
    out().flush();
    // Exit status 1 means at least one read did not match what was generated.
    return allGood ? 0 : 1;
}
