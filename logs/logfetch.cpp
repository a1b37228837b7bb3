/*
 * Runs a read already prepared with prepareRead to its end. fetchAttendance and fetchManagement
 * each bind the matching terminal getter to a record type and pass it to one shared loop. That
 * loop calls the getter once per record until it fails or the limit is met, and passes the records
 * to the caller's deliver callback in batches. The control's last error is read right after the
 * failing call, so it is the code that ended the read.
 */
#include "logs/logfetch.h"

#include "terminal/termctl.h"

#include <QElapsedTimer>

namespace kelvara::logs {

using terminal::TermCtl;

namespace {

template <typename Record, typename FetchOne>
FetchOutcome fetchLoop(TermCtl &control, qint64 limit, FetchOne fetchOne,
                       const std::function<void(const std::vector<Record> &)> &deliver)
{
    FetchOutcome outcome;
    std::vector<Record> batch;
    QElapsedTimer sinceDelivery;
    sinceDelivery.start();
    // Delivers only a non-empty batch, but always clears it and restarts the timer. The last call
    // after the loop therefore delivers nothing when the final batch was already handed over.
    const auto handOver = [&] {
        if (!batch.empty())
            deliver(batch);
        batch.clear();
        sinceDelivery.restart();
    };
    // One record is reused for every fetch. fetchOne overwrites its fields and push_back stores a
    // copy, so earlier batch entries keep their values.
    Record record;
    while (outcome.fetched < limit) {
        if (!fetchOne(record)) {
            // Read before any other call on the control, so the code belongs to the failing
            // getter; the log's end also arrives this way.
            control.GetLastError(outcome.lastError);
            break;
        }
        batch.push_back(record);
        ++outcome.fetched;
        // Whichever threshold comes first flushes the batch. A fast terminal delivers every 2000
        // records and a slow one about every 50 ms. The timer is only checked after a record
        // arrives.
        if (sinceDelivery.elapsed() >= kBatchMs || batch.size() >= kBatchRecords)
            handOver();
    }
    // Set before the final hand-over. Once fetched equals limit, the getter is not asked again, so
    // a limit of 0 gives true with nothing fetched.
    outcome.limitReached = outcome.fetched >= limit;
    handOver();
    return outcome;
}

} // namespace

bool prepareRead(TermCtl &control, qint32 terminal, LogKind kind)
{
    switch (kind) {
    case LogKind::NewAttendance:
        return control.ReadGeneralLogData(terminal);
    case LogKind::AllAttendance:
        return control.ReadAllGLogData(terminal);
    case LogKind::NewManagement:
        return control.ReadSuperLogData(terminal);
    case LogKind::AllManagement:
        return control.ReadAllSLogData(terminal);
    }
    return false;
}

FetchOutcome fetchAttendance(TermCtl &control, qint32 terminal, AttendanceRead read, qint64 limit,
                             const std::function<void(const std::vector<AttendanceRecord> &)> &deliver)
{
    // Both getters share one signature, so the member pointer is chosen once and the same lambda
    // calls either.
    const auto get = read == AttendanceRead::New ? &TermCtl::GetGeneralLogData : &TermCtl::GetAllGLogData;
    return fetchLoop<AttendanceRecord>(
        control, limit,
        [&](AttendanceRecord &r) {
            return (control.*get)(terminal, r.photo, r.enrolment, r.machine, r.verifyMode, r.year, r.month,
                                  r.day, r.hour, r.minute, r.second);
        },
        deliver);
}

FetchOutcome fetchManagement(TermCtl &control, qint32 terminal, LogKind kind,
                             const std::function<void(const std::vector<ManagementRecord> &)> &deliver)
{
    const auto get = kind == LogKind::NewManagement ? &TermCtl::GetSuperLogData : &TermCtl::GetAllSLogData;
    return fetchLoop<ManagementRecord>(
        control, std::numeric_limits<qint64>::max(),
        [&](ManagementRecord &r) {
            return (control.*get)(terminal, r.terminalMachine, r.managerEnrolment, r.managerMachine,
                                  r.userEnrolment, r.userMachine, r.action, r.backup, r.year, r.month, r.day,
                                  r.hour, r.minute, r.second);
        },
        deliver);
}

} // namespace kelvara::logs
