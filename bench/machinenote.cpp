/*
 * Describes the measuring machine using /proc/cpuinfo, Qt's ideal thread count and the
 * compile-time build type. It also gives the emulator path from KELVARA_BUILD_DIR or the
 * build-tree default.
 */
#include "bench/machinenote.h"

#include <QFile>
#include <QThread>

namespace kelvara::bench {

QString machineNote()
{
    QString cpu = QStringLiteral("unknown CPU");
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (info.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : info.readAll().split('\n')) {
            if (line.startsWith("model name")) {
                // Takes the first "model name" line only, trimmed after the colon. Without the
                // file or the line, "unknown CPU" stays.
                cpu = QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
                break;
            }
        }
    }
    return QStringLiteral("machine: %1, %2 cores; build: %3")
        .arg(cpu)
        .arg(QThread::idealThreadCount())
        .arg(QStringLiteral(KELVARA_BUILD_TYPE));
}

QString defaultEmulator()
{
    const QString buildDir =
        qEnvironmentVariable("KELVARA_BUILD_DIR", QStringLiteral(KELVARA_BUILD_DIR_DEFAULT));
    return buildDir + QStringLiteral("/emulator/kelvara-emulator");
}

} // namespace kelvara::bench
