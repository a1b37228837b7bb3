/*
 * A window of text lines that a pull writes into through pull::ProgressLog, keeping at most
 * kMaxLines of them. Its three buttons do their work through the shared LogTransfer, and refusals
 * and work texts go to the given PullProgress status rather than to this window. "Lihat Data"
 * reads the parameters through the callback at click time. "Posting Ulang" only emits
 * repostRequested, so the listener runs the pull. Closing hides the window until allowClose() has
 * been called.
 */
#include "shell/progresslogwindow.h"

#include "seams/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvara::shell {

namespace {
// Used for both the first question and the transfer's follow-up warning in emptyTerminalLog, so
// the two dialogs read as one confirmation.
const QString kConfirmTitle = QStringLiteral("Konfirmasi Hapus Log Mesin");
} // namespace

ProgressLogWindow::ProgressLogWindow(pull::LogTransfer &transfer, pull::PullProgress &status,
                                     std::function<pull::TransferParameters()> parameters, QWidget *parent)
    : QWidget(parent), m_transfer(transfer), m_status(status), m_parameters(std::move(parameters))
{
    // Each control gets an object name so that whoever watches the window can find it, as a user
    // would.
    setObjectName(QStringLiteral("FrmLog2"));
    setWindowTitle(QStringLiteral("Log"));
    resize(640, 420);

    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("Lihat Data"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("Lihat Data dari Mesin Fingerprint"));
    Command2 = new QPushButton(QStringLiteral("Hapus Log"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setToolTip(QStringLiteral("Hapus GLog Di Mesin Fingerprint"));
    // For the day an administrator restored the attendance table from a backup.
    dtpRepost = new QDateEdit(QDate::currentDate(), this);
    dtpRepost->setObjectName(QStringLiteral("dtpRepost"));
    dtpRepost->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    dtpRepost->setCalendarPopup(true);
    cmdRepost = new QPushButton(QStringLiteral("Posting Ulang"), this);
    cmdRepost->setObjectName(QStringLiteral("cmdRepost"));
    cmdRepost->setToolTip(QStringLiteral(
        "Posting ulang data jurnal sejak tanggal ini (setelah database dipulihkan dari backup)"));
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addStretch();
    prgPull = new QProgressBar(this);
    prgPull->setObjectName(QStringLiteral("prgPull"));
    // Stays hidden until showPullProgress is given a positive total.
    prgPull->hide();
    // The stretch factor of 1 lets the bar take the row's free width while it is shown.
    buttons->addWidget(prgPull, 1);
    buttons->addWidget(dtpRepost);
    buttons->addWidget(cmdRepost);
    layout->addLayout(buttons);

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setUniformItemSizes(true); // cheap layout for thousands of lines
    List1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(List1);

    connect(List1, &QListWidget::itemDoubleClicked, this, &ProgressLogWindow::copyLine);
    connect(Command1, &QPushButton::clicked, this, &ProgressLogWindow::viewTerminalData);
    connect(Command2, &QPushButton::clicked, this, &ProgressLogWindow::emptyTerminalLog);
    connect(cmdRepost, &QPushButton::clicked, this, &ProgressLogWindow::repostSince);
}

void ProgressLogWindow::AddLogItem(const QString &logText)
{
    // Drops the oldest lines first: with 2000 lines, a new line deletes row 0 before it is added,
    // so the count stays at 2000. takeItem hands the item over, which is why it is deleted here.
    while (List1->count() >= kMaxLines)
        delete List1->takeItem(0);
    List1->addItem(logText);
}

void ProgressLogWindow::SuspendLogDraw()
{
    // Pairs with FlushLogBatch: lines added in between are not redrawn one by one.
    List1->setUpdatesEnabled(false);
}

void ProgressLogWindow::FlushLogBatch()
{
    List1->setUpdatesEnabled(true);
    // An empty list has no row to select, so the scroll to the last line is skipped.
    if (List1->count() > 0) {
        List1->setCurrentRow(List1->count() - 1);
        List1->scrollToItem(List1->currentItem());
    }
    List1->update();
}

void ProgressLogWindow::ClearLog()
{
    List1->clear();
}

void showPullProgress(QProgressBar *bar, qint32 done, qint32 total)
{
    // A total of zero or less hides the bar and resets it. Otherwise `done` is clamped, so 120 of
    // 100 shows as 100 of 100.
    if (total <= 0) {
        bar->hide();
        bar->reset();
        return;
    }
    bar->setRange(0, total);
    bar->setValue(std::min(done, total));
    bar->show();
}

void ProgressLogWindow::showProgress(qint32 done, qint32 total)
{
    showPullProgress(prgPull, done, total);
}

void ProgressLogWindow::closeEvent(QCloseEvent *event)
{
    // The lines must survive until the program ends, so closing only hides the window.
    if (m_allowClose) {
        event->accept();
        return;
    }
    // Ignoring the event keeps the widget and its lines alive; hiding makes the close look normal
    // to the user.
    event->ignore();
    hide();
}

void ProgressLogWindow::copyLine(QListWidgetItem *item)
{
    // Only a selected item is copied; a null item does nothing.
    if (!item || !item->isSelected())
        return;
    const QString text = item->text();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    seams::Dialogs::show(this, QMessageBox::Information, QStringLiteral("Salin Log"),
                      QStringLiteral("Log telah disalin ke clipboard:\n") + text);
}

void ProgressLogWindow::viewTerminalData()
{
    // The parameters are read fresh from the callback, and this window receives the lines.
    const pull::ViewOutcome outcome = m_transfer.viewRecords(m_parameters(), m_status, *this);
    // A refusal means nothing ran, so only the status line says so and no dialog follows.
    if (!outcome.refusal.isEmpty()) {
        m_status.message(outcome.refusal);
        return;
    }
    if (!outcome.failure.isEmpty())
        seams::Dialogs::show(this, QMessageBox::Information, QStringLiteral("Log"), outcome.failure);
    // Emitted only when punches were posted, even if posting later stopped; the stop is reported
    // after this.
    if (outcome.posted)
        Q_EMIT punchesPosted();
    if (!outcome.postingStopped.isEmpty())
        seams::Dialogs::show(this, QMessageBox::Warning, QStringLiteral("Log"), outcome.postingStopped);
}

void ProgressLogWindow::emptyTerminalLog()
{
    // Emptying the log under a running read would release the terminal in the middle of it and remove
    // records the read has not reached yet; asking first and refusing after a "Yes" would only confuse.
    if (const QString refusal = m_transfer.refusal(); !refusal.isEmpty()) {
        m_status.message(refusal);
        return;
    }
    const auto answer = seams::Dialogs::show(
        this, QMessageBox::Critical, kConfirmTitle,
        QStringLiteral(
            "Yakin untuk menghapus seluruh data log dari mesin sidik jari?\n"
            "Pastikan absensi karyawan sudah disinkronisasi/ditarik terlebih dahulu untuk mencegah "
            "kehilangan data!"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The transfer may call this with a warning before it empties the terminal; only a "Yes" lets
    // it go on.
    const pull::EmptyingOutcome outcome = m_transfer.emptyTerminalLog([this](const QString &warning) {
        return seams::Dialogs::show(this, QMessageBox::Warning, kConfirmTitle, warning,
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    });
    using Result = pull::EmptyingOutcome::Result;
    switch (outcome.result) {
    case Result::Emptied:
        seams::Dialogs::show(this, QMessageBox::Information, QStringLiteral("Log"),
                             QStringLiteral("Data Log telah berhasil dihapus"));
        break;
    case Result::Refused:
        seams::Dialogs::show(this, QMessageBox::Information, QStringLiteral("Log"), outcome.text);
        break;
    // Busy goes to the status line, unlike Refused, which gets a dialog.
    case Result::Busy:
        m_status.message(outcome.text);
        break;
    // The switch lists every result, so a new one shows up here at compile time if warnings are
    // enabled.
    case Result::NoDevice:
    case Result::Kept:
        // Nothing was emptied.
        break;
    }
}

void ProgressLogWindow::repostSince()
{
    // The refusal is checked before asking, so an operator is never refused after saying "Yes".
    if (const QString refusal = m_transfer.refusal(); !refusal.isEmpty()) {
        m_status.message(refusal);
        return;
    }
    // The date the user picked in the date field is the first day whose journaled punches are
    // posted again.
    const QDate since = dtpRepost->date();
    const auto answer = seams::Dialogs::show(
        this, QMessageBox::Warning, QStringLiteral("Posting Ulang"),
        QStringLiteral("Semua data absensi mesin ini di jurnal lokal sejak %1 akan ditandai belum diposting, "
                       "lalu diposting ulang ke database, urut waktu.\n\nGunakan hanya setelah tabel "
                       "tbRwKehadiran dipulihkan dari backup, dan setelah baris yang berisi jam masuk sejak "
                       "tanggal itu dihapus (lihat README). Lanjutkan?")
            .arg(since.toString(QStringLiteral("dd-MM-yyyy"))),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The window does no posting itself; whoever connects to this signal runs the repost.
    Q_EMIT repostRequested(since);
}

} // namespace kelvara::shell
