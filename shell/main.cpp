#include "shell/commandline.h"
#include "shell/headlesspull.h"
#include "shell/mainwindow.h"
#include "pull/stoprequest.h"
#include "seams/clock.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

using namespace kelvara;
using namespace kelvara::shell;

namespace {
QString env(const char *name, const QString &fallback = {})
{
    const QByteArray v = qgetenv(name);
    return v.isNull() ? fallback : QString::fromLocal8Bit(v);
}

QStringList rawArguments(int argc, char *argv[])
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

// Without a display the window system aborts the program; say so instead, and how to pull without one.
bool windowCanOpen(const CommandLine &commandLine)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    return commandLine.choosesPlatform() || qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    Q_UNUSED(commandLine);
    return true;
#endif
}

// For tests only: a test that builds "today" once gives the program the same day, so that a run across
// midnight does not compare two different days. Unset, the program reads the real clock.
bool fixClockForTests(QString &error)
{
    const QString text = env("KELVARA_TEST_NOW");
    if (text.isNull())
        return true;
    const QDateTime now = QDateTime::fromString(text, Qt::ISODate);
    if (!now.isValid()) {
        error =
            QStringLiteral("KELVARA_TEST_NOW \"%1\" is not a date and time (yyyy-MM-ddThh:mm:ss)").arg(text);
        return false;
    }
    seams::Clock::setFixed(now);
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    if (QString error; !fixClockForTests(error)) {
        QTextStream(stderr) << "kelvara: " << error << Qt::endl;
        return ExitUsage;
    }
    // Decided before any application object exists: only a window needs a display.
    CommandLine commandLine;
    const bool parsed = commandLine.parse(rawArguments(argc, argv));
    if (!parsed || commandLine.action() != CommandLine::Action::OpenWindow || !windowCanOpen(commandLine)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Kelvara"));
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (!parsed) {
            err << "kelvara: " << commandLine.errorText() << " (kelvara --help lists the options)"
                << Qt::endl;
            return ExitUsage;
        }
        if (commandLine.action() == CommandLine::Action::OpenWindow) {
            err << "kelvara: there is no display (DISPLAY and WAYLAND_DISPLAY are not set), so the window "
                   "cannot open; kelvara --pull today pulls without one (kelvara --help)."
                << Qt::endl;
            return ExitUsage;
        }
        return runCommandLine(commandLine, out, err);
    }

    // The database fields' design values; the demo points them at its private server.
    MainWindowOptions options;
    QString error;
    if (!commandLine.databaseParameters(options.database, error, QStringLiteral("ffbetnhyebcxz06"))) {
        QTextStream(stderr) << "kelvara: " << error << Qt::endl;
        return ExitUsage;
    }
    options.settingsSection = commandLine.settingsSection();
    options.journalPath = commandLine.journalFile();
    options.journalOwner = commandLine.journalOwner();
    options.localServerHost = env("KELVARA_LOCAL_DB_HOST", QStringLiteral("127.0.0.1"));
    options.deviceId = env("KELVARA_DEVICE_ID");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvara"));
    MainWindow window(options);
    window.show();
    // A stop asked for by a signal: a pull in progress finishes its batch and stops by itself (it lets
    // events run, so this fires inside it too, and the window closes once it has returned).
    pull::StopRequest::installSignalHandlers();
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, &app, [] {
        if (pull::StopRequest::requested())
            QCoreApplication::quit();
    });
    stopWatch.start(250);
    return app.exec();
}
