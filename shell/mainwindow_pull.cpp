#include "shell/mainwindow.h"

// The main window's pull side: scheduled and manual pulls, "Lihat Data", emptying the terminal's log,
// and what the pull shows on the window (pull::TransferHost).

#include "posting/attendanceposting.h"
#include "seams/clock.h"
#include "seams/dialogs.h"
#include "terminal/errorcodes.h"
#include "terminal/terminalcommand.h"
#include "shell/progresslogwindow.h"
#include "journal/punchjournal.h"
#include "pull/punchposter.h"
#include "terminal/termctl.h"
#include "pull/terminallogguard.h"
#include "pull/terminalreader.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>

namespace kelvara::shell {

pull::TransferParameters MainWindow::transferParameters() const
{
    pull::TransferParameters p;
    p.deviceId = txtDevId->text();
    p.address = txtIPAddress->text();
    p.port = txtPortNo->text().trimmed().toInt();
    p.password = txtPassword->text().trimmed().toInt();
    p.workUnits = txtSkpd->text();
    p.location = txtLokasi->text();
    return p;
}

bool MainWindow::refuseWhilePulling()
{
    switch (m_terminal->holder()) {
    case TerminalWork::None:
        return false;
    case TerminalWork::Pull:
        // Starting a second read from inside the running one would disconnect the terminal under it.
        lblMessage->setText(QStringLiteral("Penarikan data sedang berjalan; permintaan ini diabaikan."));
        return true;
    case TerminalWork::Emptying:
        // A read now would reconnect or release the terminal that the emptying keeps locked since its
        // check, and a punch could then be emptied away unseen.
        lblMessage->setText(
            QStringLiteral("Pengosongan log mesin sedang berjalan; permintaan ini diabaikan."));
        return true;
    case TerminalWork::ToolWindow:
        lblMessage->setText(m_terminal->refusalText());
        return true;
    }
    return true;
}

MainWindow::TerminalWorkScope::TerminalWorkScope(MainWindow &window, TerminalWork work)
    : m_claim(window.m_terminal->claim(work, work == TerminalWork::Emptying
                                                 ? QStringLiteral("pengosongan log mesin")
                                                 : QStringLiteral("penarikan data")))
{
}

MainWindow::TerminalWorkScope::~TerminalWorkScope() = default;

void MainWindow::TransferGLogData(pull::PullRange mode)
{
    runPull(mode, QDate());
}

void MainWindow::runPull(pull::PullRange mode, const QDate &repostSince)
{
    if (refuseWhilePulling())
        return;
    TerminalWorkScope busy(*this, TerminalWork::Pull);
    pull::TransferParameters parameters = transferParameters();
    parameters.repostSince = repostSince;
    m_transfer->TransferGLogData(mode, parameters, seams::Clock::now().date());
    // The posting may have lost the connection, or the server may have gone away after its last
    // statement.
    showDatabaseState();
}

void MainWindow::repostSince(const QDate &since)
{
    manualPull(pull::PullRange::All, since);
}

void MainWindow::schedulerTick()
{
    if (pullRunning())
        return;
    const QString now = seams::Clock::now().toString(QStringLiteral("HH:mm"));
    if (!kelvara::seams::schedulerTick(now, Text1->text(), Text2->text(), gLastMinute, gMinuteCount) &&
        !m_pullDue)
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
    runPull(mode, repostSince); // switches the timer on again when it ends
}

void MainWindow::confirmEmptyTerminalLog()
{
    // Asking first and refusing after a "Yes" would only confuse the operator.
    if (refuseWhilePulling())
        return;
    const auto answer = seams::Dialogs::show(
        this, QMessageBox::Warning, QStringLiteral("Konfirmasi Hapus Log Mesin"),
        QStringLiteral(
            "PERHATIAN: Tindakan ini akan MENGOSONGKAN seluruh data absensi pegawai pada memori fisik di "
            "mesin fingerprint.\n\nPastikan Anda SUDAH melakukan penarikan data absensi terbaru terlebih "
            "dahulu agar tidak ada data hilang.\n\nApakah Anda yakin ingin MELANJUTKAN KOSONGKAN DATA di "
            "Mesin Fingerprint?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    TerminalWorkScope busy(*this, TerminalWork::Emptying);
    switch (confirmUnpostedBeforeEmptying(this)) {
    case EmptyingCheck::Proceed:
        emptyTerminalLogSteps();
        break;
    case EmptyingCheck::Kept:
        break;
    case EmptyingCheck::NoDevice:
        lblMessage->setText(QStringLiteral("No Device"));
        break;
    }
}

MainWindow::EmptyingCheck MainWindow::confirmUnpostedBeforeEmptying(QWidget *dialogParent)
{
    const QString shownBefore = lblMessage->text();
    lblMessage->setText(QStringLiteral("Working..."));
    processEvents();
    const qint32 terminal = m_terminal->machineNumber();
    // The terminal stays locked from the check until the emptying (or the operator's No), so a punch
    // made meanwhile cannot be emptied away unseen.
    const pull::TerminalLogCheck check =
        pull::checkTerminalLog(*TermCtl1, m_journal.get(), terminal, txtDevId->text(), txtIPAddress->text(),
                         txtPortNo->text().trimmed().toInt());
    // The check is over: "Working..." would otherwise stay when the operator keeps the log after all.
    lblMessage->setText(shownBefore);
    // Nothing was read, so nothing is known of what emptying would lose; the terminal may well be free
    // again a moment later, and emptying it then would take every punch with it unseen.
    if (!check.reachable)
        return EmptyingCheck::NoDevice;
    const QString warning = pull::unpostedWarning(check);
    if (warning.isEmpty())
        return EmptyingCheck::Proceed;
    if (seams::Dialogs::show(dialogParent, QMessageBox::Warning, QStringLiteral("Konfirmasi Hapus Log Mesin"),
                          warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
        return EmptyingCheck::Proceed;
    TermCtl1->EnableDevice(terminal, 1);
    return EmptyingCheck::Kept;
}

void MainWindow::emptyTerminalLogSteps()
{
    lblMessage->setText(QStringLiteral("Working..."));
    processEvents();
    const EmptyingOutcome outcome = emptyLockedTerminalLog();
    switch (outcome.result) {
    case Emptying::Emptied:
        lblMessage->setText(QStringLiteral("EmptyLogData OK"));
        break;
    case Emptying::Refused:
        lblMessage->setText(outcome.text);
        break;
    case Emptying::NoDevice:
        lblMessage->setText(QStringLiteral("No Device"));
        break;
    case Emptying::Kept:
        break;
    }
}

MainWindow::EmptyingOutcome MainWindow::emptyLockedTerminalLog()
{
    // Both ways of emptying come here; the terminal needs a moment between the lock, the emptying and
    // the release.
    const qint32 terminal = m_terminal->machineNumber();
    if (!TermCtl1->EnableDevice(terminal, 0))
        return {Emptying::NoDevice, QStringLiteral("No Device")};
    processEvents();
    wait(500);
    EmptyingOutcome outcome{Emptying::Emptied, {}};
    if (!TermCtl1->EmptyGeneralLogData(terminal))
        outcome = {Emptying::Refused, terminal::CommandRunner::lastErrorText(*TermCtl1)};
    processEvents();
    wait(200);
    TermCtl1->EnableDevice(terminal, -1);
    return outcome;
}

MainWindow::EmptyingOutcome MainWindow::emptyTerminalLog(QWidget *dialogParent)
{
    TerminalWorkScope busy(*this, TerminalWork::Emptying);
    switch (confirmUnpostedBeforeEmptying(dialogParent)) {
    case EmptyingCheck::Proceed:
        break;
    case EmptyingCheck::Kept:
        return {Emptying::Kept, {}};
    case EmptyingCheck::NoDevice:
        return {Emptying::NoDevice, QStringLiteral("No Device")};
    }
    processEvents();
    return emptyLockedTerminalLog();
}

void MainWindow::viewTerminalRecords(ProgressLogWindow *log)
{
    if (refuseWhilePulling())
        return;
    TerminalWorkScope busy(*this, TerminalWork::Pull);
    const qint32 terminal = m_terminal->machineNumber();
    setBusy(true);
    // This read does not lock the terminal: the same release is sent before and after it.
    if (!TermCtl1->EnableDevice(terminal, 1)) {
        setBusy(false);
        return;
    }
    processEvents();
    wait(200);
    // Asked before the read is prepared: a terminal may drop a prepared read for any other command.
    pull::TerminalReader reader(*TermCtl1, m_journal.get());
    reader.identifyTerminal(terminal, txtDevId->text(), txtIPAddress->text(),
                            txtPortNo->text().trimmed().toInt());
    qint32 code = 0;
    if (!reader.prepare(terminal, code)) {
        seams::Dialogs::show(log, QMessageBox::Information, QStringLiteral("Log"),
                          terminal::TermCtl::ErrorText(code));
    } else {
        log->List1->clear();
        processEvents();
        wait(100);
        log->SuspendLogDraw();
        // Like a pull of every day: all into the journal first, then the unposted punches in order.
        const pull::TerminalRead read = reader.fetchAll(terminal, [this](const pull::TerminalRead &sofar) {
            if (sofar.records.size() % 5 == 0)
                processEvents();
        });
        pull::PunchPoster poster(*m_posting, m_journal.get(), *this);
        const QList<pull::PendingPunch> plan = poster.plan(reader.identity(), read, pull::PunchRange{});
        const pull::PostingTally tally = poster.post(
            reader.identity(), plan, txtSkpd->text(), txtLokasi->text(),
            [&](const pull::PendingPunch &punch, const QString &result, const pull::PostingTally &t) {
                const posting::PunchRecord &r = punch.record;
                log->AddLogItem(
                    pull::LogTransfer::logLine(r.enrolment, r.year, r.month, r.day, r.hour, r.minute, result));
                if (t.handled % 5 == 0) {
                    log->FlushLogBatch();
                    processEvents();
                    log->SuspendLogDraw();
                }
            },
            [this] { processEvents(); });
        log->FlushLogBatch();
        // A posting here switches the scheduler on, as a pull's does.
        if (tally.success + tally.failed > 0)
            enablePullTimer();
        if (tally.stop != pull::PostingStop::None)
            seams::Dialogs::show(log, QMessageBox::Warning, QStringLiteral("Log"), pull::postingStoppedText(tally));
    }
    TermCtl1->EnableDevice(terminal, 1);
    setBusy(false);
}

void MainWindow::setMessage(const QString &text)
{
    lblMessage->setText(text);
}

void MainWindow::setLastError(const QString &text)
{
    gLastError = text;
}

void MainWindow::enablePullTimer()
{
    Timer1->start();
}

void MainWindow::reconnectDatabase()
{
    gConn.close();
    ConnectDatabase();
}

void MainWindow::setFingerStatus(const QString &text)
{
    lblFinger->setText(text);
}

void MainWindow::setConnected(bool connected)
{
    gConnected = connected;
}

void MainWindow::setBusy(bool busy)
{
    if (busy && !QApplication::overrideCursor())
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!busy)
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

void MainWindow::processEvents()
{
    QApplication::processEvents();
}

void MainWindow::wait(int milliseconds)
{
    // The terminal needs a moment between commands.
    seams::Clock::sleep(milliseconds);
}

void MainWindow::setProgress(qint32 done, qint32 total)
{
    for (QProgressBar *bar : {prgPull, m_progressLog ? m_progressLog->prgPull : nullptr}) {
        if (!bar)
            continue;
        if (total <= 0) {
            bar->hide();
            bar->reset();
            continue;
        }
        bar->setRange(0, total);
        bar->setValue(std::min(done, total));
        bar->show();
    }
}

pull::ProgressLog *MainWindow::visibleLog()
{
    return m_progressLog && m_progressLog->isVisible() ? static_cast<pull::ProgressLog *>(m_progressLog.data())
                                                       : nullptr;
}

} // namespace kelvara::shell
