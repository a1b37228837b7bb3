// The bulk passes of frmEnroll between the terminal and the local database, and "Delete DB".

#include "enrolment/enrollwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>

#include <memory>
#include <optional>
#include <utility>

namespace kelvara::enrolment {

using terminal::CommandOutcome;
using terminal::TermCtl;

void EnrollWindow::setBulkRunning(bool running)
{
    // While a pass walks the table and lets events run, nothing else of this window may change the
    // table or the terminal under it.
    for (QWidget *w : std::as_const(m_busyDisabled))
        w->setEnabled(!running);
    // gGetState reports this flag, so other code can tell that a pass is running and leave the row
    // display alone until it is cleared.
    m_getState = running;
    // QApplication keeps a stack of override cursors, so each call with true needs a later call
    // with false, or the wait cursor stays.
    if (running)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Only whether mode is null matters here: non-null builds the hooks of a send pass, null those of
// a get pass that also fills the table.
BulkHooks EnrollWindow::bulkHooks(BulkSend *mode)
{
    BulkHooks hooks;
    const QString title = mode ? QStringLiteral("SetEnrollData") : QStringLiteral("GetEnrollData");

    // Each item's texts, shown at most every kBulkRepaintMs: repainting per item took longer than the
    // terminal's transfer itself. An item not shown waits until the next one is due; the last one is shown
    // when the pass ends, and any before a question about a failed item.
    struct Pending
    {
        QElapsedTimer shown;
        std::optional<BulkItem> item;
    };
    // The pending state is shared, and kept alive, by m_showLastItem and the progress hook, both
    // of which outlive this call.
    const auto pending = std::make_shared<Pending>();
    std::function<void(const BulkItem &)> show;
    if (mode) {
        show = [this](const BulkItem &item) {
            showMessage(
                setAllProgress(item.eMachineNumber, item.enrollNumber, item.backupNumber, item.position));
            setWindowTitle(QString::number(item.position));
            QCoreApplication::processEvents();
        };
    } else {
        show = [this](const BulkItem &item) {
            if (item.duplicate)
                showMessage(QStringLiteral("Double ID"));
            showMessage(getAllProgress(item.eMachineNumber, item.enrollNumber, item.backupNumber));
            setWindowTitle(padded(item.enrollNumber, 5));
            m_enrollNumber->setText(QString::number(item.enrollNumber));
            m_backupNumber->setCurrentText(QString::number(item.backupNumber));
            m_privilege->setCurrentText(QString::number(item.privilege));
            QCoreApplication::processEvents();
        };
    }
    m_showLastItem = [pending, show] {
        if (pending->item)
            show(*std::exchange(pending->item, std::nullopt));
    };
    hooks.progress = [pending, show](const BulkItem &item) {
        // Items at 0, 20, 40 and 60 ms: the first is shown because the timer is not started yet,
        // 20 and then 40 only replace the pending item, and 60 (60 ≥ 50) is shown and restarts the
        // timer, so item 40 is never painted.
        if (pending->shown.isValid() && pending->shown.elapsed() < kBulkRepaintMs) {
            pending->item = item;
            return;
        }
        pending->item.reset();
        show(item);
        pending->shown.start();
    };
    hooks.failed = [this, title](const QString &, const QString &errorText) {
        m_showLastItem();
        const auto answer = context().messageBox(
            this, QMessageBox::Question, title, errorText + QStringLiteral(": Continue ?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // Yes retries the item, No skips it, and Cancel or any other answer stops the pass.
        return answer == QMessageBox::Yes  ? FailedItem::Retry
               : answer == QMessageBox::No ? FailedItem::Skip
                                           : FailedItem::Stop;
    };
    // The get pass turns the busy state on only once the terminal has answered its user listing,
    // and collects the stored rows into the table model batch by batch.
    if (!mode) {
        hooks.started = [this] {
            showMessage(QStringLiteral("ReadAllUserID OK"));
            setBulkRunning(true);
        };
        hooks.stored = [this](const QList<EnrollRow> &rows) { m_rows.append(rows); };
    }
    return hooks;
}

void EnrollWindow::getAllEnrollData()
{
    // A database that failed to open is reported in place of running any pass.
    if (!m_databaseError.isEmpty()) {
        showMessage(m_databaseError);
        return;
    }
    m_lines.clear();
    m_total->clear();
    // The progress texts overwrite the window title, so the caption is kept to be put back
    // afterwards.
    const QString caption = windowTitle();
    runCommand({.operation = [this, caption](TermCtl &ctl, qint32 terminal) {
        const BulkOutcome outcome =
            enrolment::getAllEnrollData(ctl, terminal, m_database, m_buffers, bulkHooks(nullptr));
        // The last item held back by the repaint limit is shown before the outcome is judged.
        m_showLastItem();
        if (!outcome.prepared)
            return CommandOutcome::failure();
        setBulkRunning(false);
        // A pass stopped by the operator keeps the message already shown and does not move the row
        // display.
        if (outcome.stopped)
            return CommandOutcome::successKeepingMessage();
        if (m_rows.rowCount() > 1)
            moveTo(m_rows.rowCount() - 1);
        setWindowTitle(caption);
        // Success needs the terminal's final message to begin with "GetAllUserID OK"; any other
        // message is reported as a failure.
        return CommandOutcome{outcome.message.startsWith(QStringLiteral("GetAllUserID OK")), outcome.message};
    }});
    // Putting the caption back here also covers the returns above that leave the operation before
    // restoring it.
    setWindowTitle(caption);
}

void EnrollWindow::setAllEnrollData(BulkSend mode)
{
    if (!m_databaseError.isEmpty()) {
        showMessage(m_databaseError);
        return;
    }
    m_lines.clear();
    const QString caption = windowTitle();
    const bool duplicateCheck = m_dupCheck->isChecked();
    runCommand({.operation = [this, caption, mode, duplicateCheck](TermCtl &ctl, qint32 terminal) {
        // Unlike the get pass, the busy state starts before the pass does, since no hook turns it
        // on.
        setBulkRunning(true);
        // The address of this local copy only marks the hooks as those of a send pass.
        BulkSend sent = mode;
        const BulkOutcome outcome = enrolment::setAllEnrollData(ctl, terminal, m_database, m_buffers, mode,
                                                                duplicateCheck, bulkHooks(&sent));
        m_showLastItem();
        setWindowTitle(caption);
        setBulkRunning(false);
        // Lets the re-enabled controls and the restored cursor repaint before the outcome is
        // shown.
        QCoreApplication::processEvents();
        // Even with the terminal's OK message, a stopped pass or any item left not done makes the
        // whole pass a failure.
        return CommandOutcome{!outcome.stopped && outcome.notDone == 0 &&
                                  outcome.message.startsWith(QStringLiteral("SetAllUserData OK")),
                              outcome.message};
    }});
    setWindowTitle(caption);
}

void EnrollWindow::deleteDatabase()
{
    if (!m_databaseError.isEmpty()) {
        showMessage(m_databaseError);
        return;
    }
    // If the delete fails, the table error is shown and the rows on screen stay as they were.
    if (!m_database.deleteAll()) {
        showMessage(QStringLiteral("tblEnroll: %1").arg(m_database.lastError()));
        return;
    }
    // The table is reloaded from the now empty database; false keeps it from jumping to the last
    // row.
    reloadRows(false);
}

} // namespace kelvara::enrolment
