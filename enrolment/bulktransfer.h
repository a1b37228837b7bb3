#pragma once

// The bulk passes between a terminal and the local enrolment database, without widgets: "Get All Enroll
// Data" (terminal to database), "Set All Enroll Data" and "Send All Enroll Data" (database to terminal).
// The caller holds and locks the terminal around a pass; the pass asks the caller what to do with an
// item that fails and tells it where it is after each item.

#include "enrolment/enrolldatabase.h"
#include "enrolment/enrolpacking.h"
#include "terminal/termctl.h"

#include <functional>

namespace kelvara::enrolment {

// The operator's answer to a failed item: Yes retries it, No goes on without it, Cancel ends the pass.
enum class FailedItem
{
    Retry,
    Skip,
    Stop
};

struct BulkItem
{
    qint32 eMachineNumber = 0;
    qint32 enrollNumber = 0;
    qint32 backupNumber = 0; // as stored (10 already 15)
    qint32 privilege = 0;
    qint64 position = 0;    // Set All: the row's position counted from 1
    bool duplicate = false; // Get All: the database already held it
};

struct BulkHooks
{
    // Get All: the terminal has prepared its list of items and the pass begins.
    std::function<void()> started;
    // `operation` names the failed call ("GetEnrollData"), `errorText` its error text.
    std::function<FailedItem(const QString &operation, const QString &errorText)> failed;
    // After each item (also a duplicate); the window shows the progress and lets events run.
    std::function<void(const BulkItem &)> progress;
    // Rows Get All has committed, so a list can show them as they arrive.
    std::function<void(const QList<EnrollRow> &)> stored;
};

struct BulkOutcome
{
    bool prepared = false; // Get All: ReadAllUserID succeeded (else the terminal's error text applies)
    bool stopped = false;  // the operator cancelled
    QString message;       // the final text of lblMessage (none after a cancel)
    qint64 written = 0;    // rows stored (Get All) or items sent (Set All)
    qint64 duplicates = 0;
    qint64 notDone = 0; // items left out after a failure
};

// The template and password value are the window's shared buffers: they hold the last item read or
// sent when the pass ends.
struct EnrollBuffers
{
    terminal::EnrollTemplate enrollData{};
    qint32 password = 0;
};

// Rows are committed in batches of this many.
inline constexpr int kCommitBatch = 500;

// `commitBatch` rows per transaction; 1 is the old way, a commit per row (the benchmark compares them).
BulkOutcome getAllEnrollData(terminal::TermCtl &control, qint32 terminal, EnrollDatabase &database,
                             EnrollBuffers &buffers, const BulkHooks &hooks, int commitBatch = kCommitBatch);

BulkOutcome setAllEnrollData(terminal::TermCtl &control, qint32 terminal, EnrollDatabase &database,
                             EnrollBuffers &buffers, BulkSend mode, bool duplicateCheck,
                             const BulkHooks &hooks);

} // namespace kelvara::enrolment
