/*
 * Moves enrolment items between a terminal and the local database in two passes. getAllEnrollData
 * asks the terminal to list its items, reads each one into the shared buffers and hands new rows
 * to a BatchWriter. The BatchWriter groups inserts into transactions and reports committed rows
 * through the stored hook. setAllEnrollData walks the database with a cursor, loads each row into
 * the same buffers and sends it to the terminal. In both passes any read or send that fails goes
 * to the failed hook, whose answer retries the item, skips it or ends the pass, so that hook must
 * be set; the other hooks are optional.
 */
#include "enrolment/bulktransfer.h"

#include "enrolment/templatecodec.h"

namespace kelvara::enrolment {

namespace {

// The code starts at 0, so if GetLastError leaves it untouched the result is 0.
qint32 lastError(terminal::TermCtl &control)
{
    qint32 code = 0;
    control.GetLastError(code);
    return code;
}

// Empty when nothing failed; for 3 it gives "; 3 item(s) failed and were left out", which is
// appended to the final message.
QString notDoneNote(qint64 notDone)
{
    return notDone == 0 ? QString() : QStringLiteral("; %1 item(s) failed and were left out").arg(notDone);
}

// Rows wait in a transaction until a batch is full; whatever is pending is committed when the pass ends,
// however it ends.
class BatchWriter
{
public:
    // A batch size below 1 is raised to 1, so a zero or negative size still commits every row on
    // its own.
    BatchWriter(EnrollDatabase &db, const BulkHooks &hooks, int batch)
        : m_db(db), m_hooks(hooks), m_batch(std::max(1, batch))
    {
    }
    // Commits whatever is pending on any return from a pass, including a Stop answer, so rows
    // already inserted are kept.
    ~BatchWriter() { flush(); }

    bool add(EnrollRow row)
    {
        // A transaction opens with the first row of each batch, and later rows join it.
        if (m_pending.isEmpty() && !m_db.begin())
            return false;
        row.id = m_db.insert(row);
        if (row.id == 0) {
            // The rows before it are sound: keep them, then report the refusal.
            const QString error = m_db.lastError();
            flush();
            m_error = error;
            return false;
        }
        // The template is already in the database, so pending rows keep only keys; that is what
        // the stored hook and the list receive.
        row.fpData.clear();
        m_pending.append(row);
        // With a batch of 500, the 500th row makes the size equal the batch and commits; the rows
        // before it just return true.
        return m_pending.size() < m_batch || flush();
    }

    bool flush()
    {
        if (m_pending.isEmpty())
            return true;
        // A failed commit rolls the batch back and drops it, so the stored hook never sees those
        // rows, and the error is kept for error().
        if (!m_db.commit()) {
            m_error = m_db.lastError();
            m_db.rollback();
            m_pending.clear();
            return false;
        }
        if (m_hooks.stored)
            m_hooks.stored(m_pending);
        m_pending.clear();
        return true;
    }

    QString error() const { return m_error; }

private:
    EnrollDatabase &m_db;
    const BulkHooks &m_hooks;
    const qsizetype m_batch;
    QList<EnrollRow> m_pending;
    QString m_error;
};

} // namespace

BulkOutcome getAllEnrollData(terminal::TermCtl &control, qint32 terminal, EnrollDatabase &database,
                             EnrollBuffers &buffers, const BulkHooks &hooks, int commitBatch)
{
    BulkOutcome outcome;
    // When the terminal cannot prepare its list, prepared stays false and no message is set, which
    // leaves the terminal's error to the caller.
    if (!control.ReadAllUserID(terminal))
        return outcome;
    outcome.prepared = true;
    if (hooks.started)
        hooks.started();

    BatchWriter writer(database, hooks, commitBatch);
    bool lastReadOk = false;
    QString failedOperation;
    qint32 failedCode = 0;
    BulkItem item;
    qint32 enable = 0;
    while (control.GetAllUserID(terminal, item.enrollNumber, item.eMachineNumber, item.backupNumber,
                                item.privilege, enable)) {
        // Foreign backup numbers are passed over entirely: they are not counted, not stored and
        // not reported to progress.
        if (item.backupNumber >= kFirstForeignBackup)
            continue;
        // Set for each item and cleared on any failed read of it, so a read that succeeds after a
        // retry still leaves it false; the final message therefore depends on the last item only.
        lastReadOk = true;
        // The listed number is mapped by terminalBackup before GetEnrollData and before the
        // duplicate check use it.
        item.backupNumber = terminalBackup(item.backupNumber);
        item.duplicate = false;

        bool read = false;
        // A Retry answer loops back to GetEnrollData, Skip leaves with read false, and Stop
        // returns at once while the writer's destructor commits the pending rows.
        while (!read) {
            read = control.GetEnrollData(terminal, item.enrollNumber, item.eMachineNumber, item.backupNumber,
                                         item.privilege, buffers.enrollData, buffers.password);
            if (read)
                break;
            lastReadOk = false;
            failedOperation = QStringLiteral("GetEnrollData");
            failedCode = lastError(control);
            const FailedItem answer = hooks.failed(failedOperation, terminal::TermCtl::ErrorText(failedCode));
            if (answer == FailedItem::Stop) {
                outcome.stopped = true;
                return outcome;
            }
            if (answer == FailedItem::Skip)
                break;
        }
        // An item that could not be read is left out: the buffers still hold the previous item's data,
        // which must never be stored under this user's number.
        if (!read) {
            ++outcome.notDone;
        } else if (database.contains(item.eMachineNumber, item.enrollNumber, item.backupNumber)) {
            item.duplicate = true;
            ++outcome.duplicates;
        } else {
            EnrollRow row;
            row.eMachineNumber = item.eMachineNumber;
            row.enrollNumber = item.enrollNumber;
            row.fingerNumber = item.backupNumber;
            row.privilege = item.privilege;
            // Every item that is not a fingerprint keeps its value, so time zones and departments survive a
            // round trip as well as passwords and cards.
            if (isFingerprint(item.backupNumber))
                row.fpData = encodeTemplate(buffers.enrollData);
            else
                row.password = buffers.password;
            // An insert or commit failure ends the pass with the database's error, and rows
            // committed before it stay stored.
            if (!writer.add(row)) {
                outcome.message = QStringLiteral("tblEnroll: %1").arg(writer.error());
                return outcome;
            }
            ++outcome.written;
        }
        // Progress is reported for stored, duplicate and skipped items alike.
        if (hooks.progress)
            hooks.progress(item);
    }
    // Commits the last partial batch here so that its error, if any, reaches the message instead
    // of being lost in the destructor.
    if (!writer.flush()) {
        outcome.message = QStringLiteral("tblEnroll: %1").arg(writer.error());
        return outcome;
    }
    // When the last item read cleanly the message reports success; otherwise it names the last
    // failed call and its error text.
    if (lastReadOk)
        outcome.message = QStringLiteral("GetAllUserID OK") + notDoneNote(outcome.notDone);
    else
        outcome.message = failedOperation + u':' + terminal::TermCtl::ErrorText(failedCode);
    return outcome;
}

BulkOutcome setAllEnrollData(terminal::TermCtl &control, qint32 terminal, EnrollDatabase &database,
                             EnrollBuffers &buffers, BulkSend mode, bool duplicateCheck,
                             const BulkHooks &hooks)
{
    BulkOutcome outcome;
    // Set All has no preparation step on the terminal, so prepared is always true here.
    outcome.prepared = true;
    EnrollDatabase::Cursor cursor = database.rows();
    EnrollRow row;
    BulkItem item;
    while (cursor.next(row)) {
        ++item.position;
        item.eMachineNumber = row.eMachineNumber;
        item.enrollNumber = row.enrollNumber;
        item.backupNumber = row.fingerNumber;
        item.privilege = row.privilege;
        // The password buffer is set for every row but the template buffer only for fingerprint
        // rows, so other rows are sent with whatever template it last held.
        buffers.password = row.password;

        bool sendable = true;
        if (isFingerprint(row.fingerNumber)) {
            const seams::Checked<terminal::EnrollTemplate> decoded = decodeTemplate(row.fpData);
            if (decoded) {
                buffers.enrollData = *decoded;
            } else {
                // The buffer still holds another row's template; sending it would enrol that finger here.
                sendable = false;
                // For a template that does not decode, Stop ends the pass before progress is
                // reported, while Retry and Skip both count the row as not done, since retrying
                // cannot change the stored data.
                const FailedItem answer = hooks.failed(QStringLiteral("SetEnrollData"), decoded.error);
                if (answer == FailedItem::Stop) {
                    outcome.stopped = true;
                    break;
                }
                ++outcome.notDone;
            }
        }
        // The backup number sent is derived from the stored one, the send mode and the duplication
        // check, rather than taken as stored.
        const qint32 sentBackup = bulkSendBackup(row.fingerNumber, mode, duplicateCheck);
        // Retry repeats the same SetEnrollData call, Skip counts the item as not done, and Stop
        // leaves this loop and then the pass.
        while (sendable) {
            if (control.SetEnrollData(terminal, row.enrollNumber, row.eMachineNumber, sentBackup,
                                      row.privilege, buffers.enrollData, buffers.password)) {
                ++outcome.written;
                break;
            }
            const FailedItem answer = hooks.failed(QStringLiteral("SetEnrollData"),
                                                   terminal::TermCtl::ErrorText(lastError(control)));
            if (answer == FailedItem::Stop) {
                outcome.stopped = true;
                break;
            }
            if (answer == FailedItem::Skip) {
                ++outcome.notDone;
                break;
            }
        }
        if (outcome.stopped)
            break;
        if (hooks.progress)
            hooks.progress(item);
    }
    // A cursor error outranks a cancel in the message, and a cancel outranks success; after a stop
    // the message counts the items sent, e.g. "SetAllUserData stopped after 12 item(s)".
    const QString cursorError = cursor.error();
    if (!cursorError.isEmpty())
        outcome.message = QStringLiteral("tblEnroll: %1").arg(cursorError);
    else if (outcome.stopped)
        outcome.message = QStringLiteral("SetAllUserData stopped after %1 item(s)").arg(outcome.written);
    else
        outcome.message = QStringLiteral("SetAllUserData OK") + notDoneNote(outcome.notDone);
    return outcome;
}

} // namespace kelvara::enrolment
