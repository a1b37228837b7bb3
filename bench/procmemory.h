#pragma once

// Memory figures of a process as the kernel keeps them in /proc/<pid>/status.

#include <QString>
#include <QtGlobal>

namespace kelvara::bench {

// Peak resident set size (VmHWM) in KiB; pid 0 = this process. -1 when it cannot be read.
qint64 peakResidentKib(qint64 pid = 0);
// Current resident set size (VmRSS) in KiB; pid 0 = this process. -1 when it cannot be read.
qint64 residentKib(qint64 pid = 0);
// Lowers the peak to the current resident size, so the next peak belongs to the work that follows.
// False where the kernel refuses; the peak then covers the whole life of the process.
bool resetPeak(qint64 pid = 0);
// "123.4 MiB", or "n/a".
QString mib(qint64 kib);

} // namespace kelvara::bench
