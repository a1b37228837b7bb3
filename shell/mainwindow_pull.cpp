#include "shell/mainwindow.h"
#include "shell/mainwindow_p.h"

// The main window's pull side: scheduled and manual pulls, emptying the terminal's log, and what the pull
// shows on the window. The pull itself is pull::LogTransfer; this only starts it and shows it.

#include "posting/pulllog.h"
#include "seams/clock.h"
#include "seams/settingsstore.h"
#include "seams/dialogs.h"
#include "shell/progresslogwindow.h"
#include "status/pullrecording.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

namespace kelvara::shell {

pull::TransferParameters MainWindow::transferParameters() const
{
    pull::TransferParameters p;
    p.password = txtPassword->text().trimmed().toInt();
    p.workUnits = txtSkpd->text();
    p.location = txtLokasi->text();
    return p;
}

bool MainWindow::pullRunning() const
{
    return m_transfer->isRunning();
}

bool MainWindow::refuseWhilePulling()
{
    const QString refusal = m_transfer->refusal();
    if (refusal.isEmpty())
        return false;
    lblMessage->setText(refusal);
    return true;
}

void MainWindow::TransferGLogData(pull::PullRange mode, const QDate &repostSince)
{
    if (refuseWhilePulling())
        return;
    pull::TransferParameters parameters = transferParameters();
    parameters.repostSince = repostSince;
    const QDateTime started = QDateTime::currentDateTimeUtc();
    const pull::TransferCounts counts =
        m_transfer->TransferGLogData(mode, parameters, seams::Clock::now().date(), *m_progress);
    gLastError = m_transfer->lastError();
    if (!counts.databaseError.isEmpty())
        showDatabaseFailure(counts.databaseError);
    const QString notLogged = logPull(counts, parameters, mode, started);
    if (counts.resumeScheduler)
        Timer1->start();
    // The posting may have lost the connection, or the server may have gone away after its last
    // statement.
    showDatabaseState();
    // A row the pull log could not take is said with the database's state; the summary keeps the
    // status line.
    if (!notLogged.isEmpty()) {
        const QString reason = lblDb->toolTip();
        lblDb->setToolTip(reason.isEmpty() ? notLogged : reason + u'\n' + notLogged);
    }
}

QString MainWindow::logPull(const pull::TransferCounts &counts, const pull::TransferParameters &parameters,
                         pull::PullRange mode, const QDateTime &started)
{
    if (counts.stop == pull::PullStop::TerminalBusy)
        return {}; // no pull took place
    status::FinishedPull finished;
    finished.counts = counts;
    finished.parameters = parameters;
    finished.range = mode;
    finished.terminalNumber = m_terminal->machineNumber();
    finished.route = m_terminal->route();
    finished.started = started;
    finished.program = m_settings->section();
    finished.result = lblMessage->text();
    int days = m_settings->read(seams::settingkey::kPullLogRetentionDays).trimmed().toInt();
    if (days < 1)
        days = posting::PullLog::kDefaultRetentionDays;
    return status::logPull(QString::fromLatin1(posting::AttendanceDatabase::kConnectionName), finished,
                        m_journal.get(), days, [this] { return gConn.reopen(); });
}

void MainWindow::schedulerTick()
{
    if (pullRunning())
        return;
    const QString now = seams::Clock::now().toString(QStringLiteral("HH:mm"));
    if (!seams::schedulerTick(now, Text1->text(), Text2->text(), gLastMinute, gMinuteCount) && !m_pullDue)
        return;
    if (m_terminal->isHeld()) {
        // A tool window's command holds the terminal, and a pull starts by reconnecting it: the command
        // would lose its connection halfway. The pull waits for the next tick instead.
        m_pullDue = true;
        progressLogWindow()->AddLogItem(now + QStringLiteral(" Penarikan terjadwal ditunda: ") +
                                        m_terminal->holderText() +
                                        QStringLiteral(". Dicoba lagi pada menit berikutnya."));
        return;
    }
    m_pullDue = false;
    Timer1->stop();
    gLastError.clear();
    gMinuteCount = 1;
    lblMessage->clear(); // a new attempt: the last result no longer applies
    ConnectDatabase();
    TransferGLogData(pull::PullRange::Today);
    Timer1->start();
}

void MainWindow::manualPull(pull::PullRange mode, const QDate &repostSince)
{
    if (refuseWhilePulling())
        return;
    gLastError.clear();
    Timer1->stop();
    gMinuteCount = 1;
    lblMessage->clear(); // a new attempt: the last result no longer applies
    ConnectDatabase();
    TransferGLogData(mode, repostSince); // switches the timer on again when it ends
}

void MainWindow::confirmEmptyTerminalLog()
{
    // Asking first and refusing after a "Yes" would only confuse the operator.
    if (refuseWhilePulling())
        return;
    const QString title = QStringLiteral("Konfirmasi Hapus Log Mesin");
    const auto answer = seams::Dialogs::show(
        this, QMessageBox::Warning, title,
        QStringLiteral(
            "PERHATIAN: Tindakan ini akan MENGOSONGKAN seluruh data absensi pegawai pada memori fisik di "
            "mesin fingerprint.\n\nPastikan Anda SUDAH melakukan penarikan data absensi terbaru terlebih "
            "dahulu agar tidak ada data hilang.\n\nApakah Anda yakin ingin MELANJUTKAN KOSONGKAN DATA di "
            "Mesin Fingerprint?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // "Working..." while the log is read and checked; a second question shows what was there before.
    const QString shownBefore = lblMessage->text();
    lblMessage->setText(QStringLiteral("Working..."));
    QApplication::processEvents();
    const pull::EmptyingOutcome outcome = m_transfer->emptyTerminalLog([&](const QString &warning) {
        lblMessage->setText(shownBefore);
        if (seams::Dialogs::show(this, QMessageBox::Warning, title, warning, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) != QMessageBox::Yes)
            return false;
        lblMessage->setText(QStringLiteral("Working..."));
        QApplication::processEvents();
        return true;
    });
    using Result = pull::EmptyingOutcome::Result;
    switch (outcome.result) {
    case Result::Emptied:
        lblMessage->setText(QStringLiteral("EmptyLogData OK"));
        break;
    case Result::Refused:
    case Result::Busy:
        lblMessage->setText(outcome.text);
        break;
    case Result::NoDevice:
        lblMessage->setText(QStringLiteral("No Device"));
        break;
    case Result::Kept:
        break;
    }
}

ProgressLogWindow *MainWindow::progressLogWindow()
{
    if (!m_progressLog) {
        m_progressLog =
            new ProgressLogWindow(*m_transfer, *m_progress, [this] { return transferParameters(); });
        connect(m_progressLog, &ProgressLogWindow::repostRequested, this,
                [this](const QDate &since) { manualPull(pull::PullRange::All, since); });
        connect(m_progressLog, &ProgressLogWindow::punchesPosted, Timer1, qOverload<>(&QTimer::start));
    }
    return m_progressLog;
}

} // namespace kelvara::shell
