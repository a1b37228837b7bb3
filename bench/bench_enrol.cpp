// "Get All Enroll Data" and "Set All Enroll Data" of many users with two fingerprints each, over loopback
// against the emulator. Get All runs twice into fresh databases: rows committed in batches (the program's
// way) beside one commit per row (the old way), so the figures show what the transactions save.

#include "tests/support/emulatorprocess.h"
#include "enrolment/bulktransfer.h"
#include "enrolment/enrollwindow.h"
#include "enrolment/templatecodec.h"
#include "frame/toolcontext.h"
#include "bench/machinenote.h"
#include "terminal/termctl.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

using namespace kelvara;
using namespace kelvara::enrolment;

namespace {

// Machine number used for every connection and terminal call in this file; every source row is
// stamped with it too, so Set All sends rows addressed to the terminal being measured.
constexpr qint32 kTerminal = 1;

// One stream on stdout that every function here writes through, so the output keeps its order;
// callers flush when a figure should appear at once.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Builds a template that is the same on every run: each element is (user*131 + finger*17 + i*7919)
// mod 100000, minus 50000, so it lies in -50000..49999. For user 1, finger 0 and i 0 the sum is
// 131, giving -49869; for user 1, finger 1 and i 1 it is 8067, giving -41933.
terminal::EnrollTemplate fingerprint(qint32 user, qint32 finger)
{
    terminal::EnrollTemplate t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = qint32((user * 131 + finger * 17 + qint32(i) * 7919) % 100000) - 50000;
    return t;
}

// The hook writes "operation:error" into the caller's string and returns Stop, so the bulk
// transfer ends at its first failed item. The string is printed only when a count does not match,
// and it must outlive the hooks.
BulkHooks stopOnFailure(QString *failure)
{
    BulkHooks hooks;
    hooks.failed = [failure](const QString &operation, const QString &error) {
        *failure = operation + u':' + error;
        return FailedItem::Stop;
    };
    return hooks;
}

// Starts the emulator with no arguments, then connects over loopback on the port it reports. A
// start failure is printed; a connect failure only returns false.
bool connect(terminal::TermCtl &control, testsupport::EmulatorProcess &emulator)
{
    if (!emulator.start({})) {
        out() << "emulator: " << emulator.error() << "\n";
        return false;
    }
    return control.ConnectByIP(kTerminal, QStringLiteral("127.0.0.1"), emulator.tcpPort(), 0);
}

// The same pass through frmEnroll, clicked on its button: the window's repainting added to the transfer.
// Seconds, or a negative number when the window's terminal could not be reached.
double windowPass(testsupport::EmulatorProcess &emulator, const QString &databasePath, const char *button)
{
    // A TerminalAccess with its own connection to the given emulator, since the window reaches the
    // terminal through the context built from it.
    terminal::TerminalAccess access;
    access.setMachineNumber(kTerminal);
    if (!access.control().ConnectByIP(kTerminal, QStringLiteral("127.0.0.1"), emulator.tcpPort(), 0))
        return -1;
    // The same 60 s timeout as the direct passes, so a long bulk transfer is not cut off.
    access.control().setTimeout(60000);
    frame::ToolContext context(access);
    // A failed item stops the pass (Cancel), as bench's own passes do.
    context.messageBox = [](QWidget *, QMessageBox::Icon, const QString &, const QString &,
                            QMessageBox::StandardButtons, QMessageBox::StandardButton) {
        return QMessageBox::Cancel;
    };
    // The database the window reads for Set All, or fills for Get All.
    context.enrolmentDatabase = databasePath;
    enrolment::EnrollWindow window(context);
    window.show();
    // Lets the window lay itself out before its button is looked up and clicked, so setup is not
    // timed.
    QCoreApplication::processEvents();
    // The button is found by object name; a name with no such child gives -1, the same as an
    // unreachable terminal.
    auto *clicked = window.findChild<QPushButton *>(QLatin1String(button));
    if (!clicked)
        return -1;
    QElapsedTimer clock;
    clock.start();
    // The clock stops when click() returns, so the figure counts only the work done inside the
    // button's handler.
    clicked->click();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Disconnects so the next pass can connect again to the same emulator.
    access.control().Disconnect();
    return seconds;
}

// The label is left-aligned in 42 columns (negative width). The rate is a whole number: 6000 items
// in 2.5 s prints 2400. Zero seconds prints 0 instead of dividing.
void row(const QString &label, qint64 items, double seconds)
{
    out() << QStringLiteral("  %1 %2 items %3 s %4 items/s\n")
                 .arg(label, -42)
                 .arg(items, 6)
                 .arg(seconds, 8, 'f', 3)
                 .arg(seconds > 0 ? qint64(double(items) / seconds) : 0, 8);
    out().flush();
}

} // namespace

int main(int argc, char **argv)
{
    // The window passes draw offscreen unless a display is asked for.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication and not QCoreApplication, because the window passes create widgets.
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption usersOption(QStringLiteral("users"), QStringLiteral("Users (two fingerprints each)."),
                                   QStringLiteral("n"), QStringLiteral("3000"));
    QCommandLineOption emulatorOption(QStringLiteral("emulator"), QStringLiteral("Emulator executable."),
                                      QStringLiteral("path"), bench::defaultEmulator());
    parser.addOptions({usersOption, emulatorOption});
    parser.process(app);
    // A value that is not a number gives 0 users.
    const qint32 users = parser.value(usersOption).toInt();

    out() << bench::machineNote() << "\n";
    // Every database of this run lives in this directory, which is removed when it goes out of
    // scope.
    QTemporaryDir dir;
    EnrollDatabase source(dir.filePath(QStringLiteral("source.sqlite")));
    // open() returns an error text that is empty on success. begin() opens one transaction, so all
    // 2*users rows commit at once.
    if (!source.open().isEmpty() || !source.begin())
        return 1;
    for (qint32 user = 1; user <= users; ++user) {
        for (qint32 finger = 0; finger < 2; ++finger) {
            EnrollRow r;
            r.eMachineNumber = kTerminal;
            r.enrollNumber = user;
            r.fingerNumber = finger;
            r.fpData = encodeTemplate(fingerprint(user, finger));
            // Each insert's result goes unchecked; the count check after Set All compares what
            // reached the terminal with 2*users.
            source.insert(r);
        }
    }
    if (!source.commit())
        return 1;
    out() << users << " users, " << 2 * users << " fingerprints\n";

    testsupport::EmulatorProcess emulator;
    emulator.setExecutable(parser.value(emulatorOption));
    terminal::TermCtl control;
    // A long timeout, so thousands of templates fit in one bulk call.
    control.setTimeout(60000);
    if (!connect(control, emulator))
        return 1;

    // Shared by every pass through stopOnFailure, so it holds the failure of whichever pass
    // stopped.
    QString failure;
    EnrollBuffers buffers;
    QElapsedTimer clock;
    clock.start();
    // The terminal is passed 0 before each bulk transfer and -1 after it; the clock covers both
    // calls.
    control.EnableDevice(kTerminal, 0);
    BulkOutcome set = setAllEnrollData(control, kTerminal, source, buffers, BulkSend::SetAll, false,
                                       stopOnFailure(&failure));
    control.EnableDevice(kTerminal, -1);
    const double setSeconds = double(clock.nsecsElapsed()) / 1e9;
    row(QStringLiteral("Set All (database to empty terminal)"), set.written, setSeconds);
    // Every fingerprint must reach the terminal before the Get All passes run. Otherwise they
    // would read a partly filled terminal, so the run stops with exit code 1.
    if (set.written != 2 * users) {
        out() << "!!! MISMATCH: " << set.message << " " << failure << "\n";
        return 1;
    }

    // Two Get All passes over the same terminal: kCommitBatch rows per commit, then one commit per
    // row.
    const struct
    {
        const char *label;
        int batch;
    } gets[] = {{"Get All, commits in batches of 500 (new)", kCommitBatch},
                {"Get All, one commit per row (old)", 1}};
    double getSeconds = -1;
    for (const auto &get : gets) {
        // The batch size is part of the file name, so each pass writes a new, empty database; the
        // one-per-row pass writes target-1.sqlite.
        EnrollDatabase target(dir.filePath(QStringLiteral("target-%1.sqlite").arg(get.batch)));
        if (!target.open().isEmpty())
            return 1;
        clock.restart();
        control.EnableDevice(kTerminal, 0);
        const BulkOutcome got =
            getAllEnrollData(control, kTerminal, target, buffers, stopOnFailure(&failure), get.batch);
        control.EnableDevice(kTerminal, -1);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        // The batched pass comes first in the list, so its time is kept for the comparison with
        // the window.
        if (getSeconds < 0)
            getSeconds = seconds; // the program's way: what the window does
        row(QString::fromLatin1(get.label), got.written, seconds);
        // Checks both what the transfer reports and what actually landed in the target file.
        if (got.written != 2 * users || target.count() != 2 * users) {
            out() << "!!! MISMATCH: " << got.message << " " << failure << "\n";
            return 1;
        }
    }
    // The direct connection ends here; the window passes use a second emulator.
    control.Disconnect();

    // The window, in the same run: Set All from a copy of the same database into an empty terminal, then
    // Get All from that terminal into an empty database.
    const QString windowSource = dir.filePath(QStringLiteral("window-source.sqlite"));
    const QString windowTarget = dir.filePath(QStringLiteral("window-target.sqlite"));
    if (!QFile::copy(dir.filePath(QStringLiteral("source.sqlite")), windowSource))
        return 1;
    // A second, newly started emulator, so the window's Set All also goes into an empty terminal.
    testsupport::EmulatorProcess windowTerminal;
    windowTerminal.setExecutable(parser.value(emulatorOption));
    if (!windowTerminal.start({})) {
        out() << "emulator: " << windowTerminal.error() << "\n";
        return 1;
    }
    const double windowSet = windowPass(windowTerminal, windowSource, "cmdSetAllEnrollData");
    // Get All runs only when Set All reached the terminal; otherwise it stays -1 and the check
    // below fails.
    const double windowGet = windowSet < 0 ? -1 : windowPass(windowTerminal, windowTarget, "cmdGetAllEnrollData");
    // The target is opened again here to count the rows the window wrote.
    EnrollDatabase got(windowTarget);
    if (windowSet < 0 || windowGet < 0 || !got.open().isEmpty() || got.count() != 2 * users) {
        out() << "!!! MISMATCH: the window's passes did not move every item\n";
        return 1;
    }
    out() << "\nThe window (frmEnroll, offscreen) beside the passes alone, same run:\n";
    // Ratio of window time to time alone: a window at 3.0 s beside 2.0 s alone prints 1.50x. A
    // time alone of zero or less prints 0.
    const auto beside = [](const QString &label, double window, double alone) {
        out() << QStringLiteral("  %1 window %2 s, alone %3 s: %4x\n")
                     .arg(label, -8)
                     .arg(window, 0, 'f', 3)
                     .arg(alone, 0, 'f', 3)
                     .arg(alone > 0 ? window / alone : 0, 0, 'f', 2);
    };
    beside(QStringLiteral("Set All"), windowSet, setSeconds);
    // getSeconds is the batched Get All, the one the window is compared with.
    beside(QStringLiteral("Get All"), windowGet, getSeconds);
    out().flush();
    return 0;
}
