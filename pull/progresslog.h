#pragma once

#include <QString>

namespace kelvara::pull {

// Where a long loop writes one line per posted record. Drawing is suspended during a batch and flushed
// every few records, so thousands of lines don't repaint one by one.
class ProgressLog
{
public:
    virtual ~ProgressLog() = default;
    virtual void AddLogItem(const QString &logText) = 0;
    virtual void SuspendLogDraw() = 0;
    virtual void FlushLogBatch() = 0;
    // A new listing starts ("Lihat Data").
    virtual void ClearLog() {}
};

} // namespace kelvara::pull
