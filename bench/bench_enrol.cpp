// "Get All Enroll Data" and "Set All Enroll Data" of many users with two fingerprints each, over loopback
// against the emulator. Get All runs twice into fresh databases: rows committed in batches (the program's
// way) beside one commit per row (the old way), so the figures show what the transactions save.

#include "tests/support/emulatorprocess.h"
#include "enrolment/bulktransfer.h"
#include "enrolment/templatecodec.h"
#include "bench/machinenote.h"
#include "terminal/termctl.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

using namespace kelvara;
using namespace kelvara::enrolment;

namespace {

constexpr qint32 kTerminal = 1;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

terminal::EnrollTemplate fingerprint(qint32 user, qint32 finger)
{
    terminal::EnrollTemplate t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = qint32((user * 131 + finger * 17 + qint32(i) * 7919) % 100000) - 50000;
    return t;
}

BulkHooks stopOnFailure(QString *failure)
{
    BulkHooks hooks;
    hooks.failed = [failure](const QString &operation, const QString &error) {
        *failure = operation + u':' + error;
        return FailedItem::Stop;
    };
    return hooks;
}

bool connect(terminal::TermCtl &control, testsupport::EmulatorProcess &emulator)
{
    if (!emulator.start({})) {
        out() << "emulator: " << emulator.error() << "\n";
        return false;
    }
    return control.ConnectByIP(kTerminal, QStringLiteral("127.0.0.1"), emulator.tcpPort(), 0);
}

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
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption usersOption(QStringLiteral("users"), QStringLiteral("Users (two fingerprints each)."),
                                   QStringLiteral("n"), QStringLiteral("3000"));
    QCommandLineOption emulatorOption(QStringLiteral("emulator"), QStringLiteral("Emulator executable."),
                                      QStringLiteral("path"), bench::defaultEmulator());
    parser.addOptions({usersOption, emulatorOption});
    parser.process(app);
    const qint32 users = parser.value(usersOption).toInt();

    out() << bench::machineNote() << "\n";
    QTemporaryDir dir;
    EnrollDatabase source(dir.filePath(QStringLiteral("source.sqlite")));
    if (!source.open().isEmpty() || !source.begin())
        return 1;
    for (qint32 user = 1; user <= users; ++user) {
        for (qint32 finger = 0; finger < 2; ++finger) {
            EnrollRow r;
            r.eMachineNumber = kTerminal;
            r.enrollNumber = user;
            r.fingerNumber = finger;
            r.fpData = encodeTemplate(fingerprint(user, finger));
            source.insert(r);
        }
    }
    if (!source.commit())
        return 1;
    out() << users << " users, " << 2 * users << " fingerprints\n";

    testsupport::EmulatorProcess emulator;
    emulator.setExecutable(parser.value(emulatorOption));
    terminal::TermCtl control;
    control.setTimeout(60000);
    if (!connect(control, emulator))
        return 1;

    QString failure;
    EnrollBuffers buffers;
    QElapsedTimer clock;
    clock.start();
    control.EnableDevice(kTerminal, 0);
    BulkOutcome set = setAllEnrollData(control, kTerminal, source, buffers, BulkSend::SetAll, false,
                                       stopOnFailure(&failure));
    control.EnableDevice(kTerminal, -1);
    row(QStringLiteral("Set All (database to empty terminal)"), set.written,
        double(clock.nsecsElapsed()) / 1e9);
    if (set.written != 2 * users) {
        out() << "!!! MISMATCH: " << set.message << " " << failure << "\n";
        return 1;
    }

    const struct
    {
        const char *label;
        int batch;
    } gets[] = {{"Get All, commits in batches of 500 (new)", kCommitBatch},
                {"Get All, one commit per row (old)", 1}};
    for (const auto &get : gets) {
        EnrollDatabase target(dir.filePath(QStringLiteral("target-%1.sqlite").arg(get.batch)));
        if (!target.open().isEmpty())
            return 1;
        clock.restart();
        control.EnableDevice(kTerminal, 0);
        const BulkOutcome got =
            getAllEnrollData(control, kTerminal, target, buffers, stopOnFailure(&failure), get.batch);
        control.EnableDevice(kTerminal, -1);
        row(QString::fromLatin1(get.label), got.written, double(clock.nsecsElapsed()) / 1e9);
        if (got.written != 2 * users || target.count() != 2 * users) {
            out() << "!!! MISMATCH: " << got.message << " " << failure << "\n";
            return 1;
        }
    }
    control.Disconnect();
    return 0;
}
