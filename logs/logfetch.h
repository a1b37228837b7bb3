#pragma once

// The fetch loop of a prepared log read. Records are handed over in batches: whenever kBatchMs have
// passed since the last hand-over or kBatchRecords have gathered (what the caller does with a batch, such
// as journaling it, then takes a bounded time too), and at the end. The caller shows each batch (and lets the
// window system run), so a long read shows its running total and never freezes the window for long, while a
// fast terminal is not slowed down by a repaint per record.

#include "logs/logrecords.h"

#include <functional>
#include <vector>

namespace kelvara::terminal {
class TermCtl;
}

namespace kelvara::logs {

enum class LogKind
{
    NewAttendance, // ReadGeneralLogData / GetGeneralLogData
    AllAttendance, // ReadAllGLogData / GetAllGLogData
    NewManagement, // ReadSuperLogData / GetSuperLogData
    AllManagement, // ReadAllSLogData / GetAllSLogData
};

struct FetchOutcome
{
    qint64 fetched = 0;
    bool limitReached = false; // stopped because `limit` records were fetched
    qint32 lastError = 0;      // the error code that ended the loop otherwise (LogEnd at the log's end)
};

inline constexpr int kBatchMs = 50;
inline constexpr size_t kBatchRecords = 2000;

// The prepare operation of the read; false when the terminal refused it (GetLastError says why).
bool prepareRead(terminal::TermCtl &control, qint32 terminal, LogKind kind);

FetchOutcome fetchAttendance(terminal::TermCtl &control, qint32 terminal, AttendanceRead read, qint64 limit,
                             const std::function<void(const std::vector<AttendanceRecord> &)> &deliver);
FetchOutcome fetchManagement(terminal::TermCtl &control, qint32 terminal, LogKind kind,
                             const std::function<void(const std::vector<ManagementRecord> &)> &deliver);

} // namespace kelvara::logs
