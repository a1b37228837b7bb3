#include "headlesspull.h"
#include "mainwindow.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>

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
} // namespace

int main(int argc, char *argv[])
{
    // A headless run must not need a display, so it decides before any window system is touched.
    if (isHeadlessCommandLine(rawArguments(argc, argv))) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Kelvara"));
        QTextStream out(stdout);
        QTextStream err(stderr);
        return runHeadless(QCoreApplication::arguments(), out, err);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvara"));

    // The database fields' design values; the demo points them at its private server.
    MainWindowOptions options;
    options.database = DatabaseParameters::fromEnvironment(QStringLiteral("ffbetnhyebcxz06"));
    options.localServerHost = env("KELVARA_LOCAL_DB_HOST", QStringLiteral("127.0.0.1"));
    options.deviceId = env("KELVARA_DEVICE_ID");

    MainWindow window(options);
    window.show();
    return app.exec();
}
