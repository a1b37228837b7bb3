/*
 * Reads memory figures from the process's status file in /proc and clears its peak through
 * clear_refs. A pid of 0 or less means this process. An unreadable file or a missing field gives
 * -1, which mib shows as "n/a".
 */
#include "bench/procmemory.h"

#include <QFile>

namespace kelvara::bench {

namespace {
QString procPath(qint64 pid, const char *entry)
{
    return pid > 0 ? QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry))
                   : QStringLiteral("/proc/self/%1").arg(QLatin1String(entry));
}

qint64 statusField(qint64 pid, QByteArrayView field)
{
    QFile status(procPath(pid, "status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The lines read "VmHWM:\t  123456 kB".
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Requires the colon right after the name, so the field only matches a line with exactly
        // that name.
        if (!line.startsWith(field) || line.size() <= field.size() || line.at(field.size()) != ':')
            continue;
        bool ok = false;
        // Example: "VmHWM:\t  123456 kB" becomes "123456 kB" after the colon, and its first
        // space-separated word gives 123456.
        const qint64 kib = line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kib : -1;
    }
    return -1;
}
} // namespace

qint64 peakResidentKib(qint64 pid) { return statusField(pid, "VmHWM"); }

qint64 residentKib(qint64 pid) { return statusField(pid, "VmRSS"); }

bool resetPeak(qint64 pid)
{
    // "5" resets the peak resident set size (Linux 4.0 and later).
    QFile clear(procPath(pid, "clear_refs"));
    // Succeeds only when the single byte is written.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

QString mib(qint64 kib)
{
    // Example: 1536 KiB gives "1.5 MiB".
    return kib < 0 ? QStringLiteral("n/a") : QStringLiteral("%1 MiB").arg(double(kib) / 1024.0, 0, 'f', 1);
}

} // namespace kelvara::bench
