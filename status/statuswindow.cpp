/*
 * A tool window that lists each terminal's last pull from the database pull log, with a chart of
 * the selected terminal's history below the table. refresh parses the stale threshold from the
 * editable combo, reads a snapshot through PullLog, runs assess and loads the result into
 * StatusModel. The table sees that model through a sorting proxy keyed on kSortRole. The model
 * reset drops the selection, so refresh remembers the selected terminal's name first and selects
 * it again afterwards. showSelected then reads that terminal's history for PullChart. Showing the
 * window, pressing Enter in the combo and picking an item all refresh.
 */
#include "status/statuswindow.h"

#include "status/pullchart.h"
#include "status/statusmodel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace kelvara::status {

StatusWindow::StatusWindow(const frame::ToolContext &context, QWidget *parent)
    : ToolWindow(context, QStringLiteral("frmStatus"), QStringLiteral("Status Semua Mesin"), parent)
{
    auto *top = new QHBoxLayout;
    top->addWidget(named<QLabel>(this, "lblStaleAfter", QStringLiteral("Terlambat setelah :")));
    // Editable, so any duration parseDuration accepts can be typed, not only the listed ones.
    m_staleAfter = named<QComboBox>(this, "cboStaleAfter");
    m_staleAfter->setEditable(true);
    m_staleAfter->addItems({QStringLiteral("30m"), QStringLiteral("1h"), QStringLiteral("2h"),
                            QStringLiteral("12h"), QStringLiteral("1d")});
    m_staleAfter->setCurrentText(QStringLiteral("1h"));
    top->addWidget(m_staleAfter);
    auto *refreshButton =
        button<StatusWindow>("cmdRefresh", QStringLiteral("Muat Ulang"), &StatusWindow::refresh);
    top->addWidget(refreshButton);
    m_summary = named<QLabel>(this, "lblSummary");
    top->addWidget(m_summary, 1);
    top->addWidget(button<StatusWindow>("cmdExit", QStringLiteral("Exit")));

    m_model = new StatusModel(this);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    // With kSortRole the proxy orders Age, Drift and LastPull by value. The initial ascending sort
    // on State puts failed rows on top.
    m_sorted->setSortRole(StatusModel::kSortRole);
    m_table = named<QTableView>(this, "grdTerminals");
    m_table->setModel(m_sorted);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(StatusModel::State, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_chart = new PullChart(this);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splStatus"));
    split->addWidget(m_table);
    split->addWidget(m_chart);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto *message = named<QLabel>(this, "lblMessage");
    message->setWordWrap(true);
    setMessageLabel(message);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addWidget(message);
    resize(900, 600);

    // refresh's setCurrentIndex can fire this as well, so showSelected may run twice in one
    // refresh.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &StatusWindow::showSelected);
    connect(m_staleAfter->lineEdit(), &QLineEdit::returnPressed, this, &StatusWindow::refresh);
    // activated fires even when the same item is picked again, so re-picking an item refreshes.
    connect(m_staleAfter, &QComboBox::activated, this, &StatusWindow::refresh);
}

void StatusWindow::showEvent(QShowEvent *event)
{
    ToolWindow::showEvent(event);
    // Each show reads the log again, so a window shown again does not keep an old report.
    refresh();
}

QString StatusWindow::selectedTerminal() const
{
    // The view's index counts proxy rows, and the proxy's order differs from the model's, so the
    // index is mapped to the source before terminalAt.
    const QModelIndex current = m_sorted->mapToSource(m_table->currentIndex());
    return current.isValid() ? m_model->terminalAt(current.row()).last.terminal : QString();
}

void StatusWindow::refresh()
{
    // Nothing is read without a connection, and the table keeps whatever it showed before.
    if (context().databaseConnection.isEmpty()) {
        showMessage(QStringLiteral("Tidak ada koneksi database: status dibaca dari database."));
        return;
    }
    const std::optional<qint64> staleAfter = parseDuration(m_staleAfter->currentText());
    if (!staleAfter) {
        showMessage(QStringLiteral("\"%1\" bukan lama waktu (contoh: 90s, 30m, 2h, 1d).")
                        .arg(m_staleAfter->currentText()));
        return;
    }
    posting::PullLogSnapshot snapshot;
    // read reports its error through the returned value. On an error the previous report stays in
    // the table.
    if (const auto failed = posting::PullLog(context().databaseConnection).read(snapshot)) {
        showMessage(QStringLiteral("Log tarikan tidak dapat dibaca: %1 (%2)")
                        .arg(failed->description, failed->number));
        return;
    }
    // Taken before setReport, because the reset clears the current index and selectedTerminal
    // would then return empty.
    const QString selected = selectedTerminal();
    const StatusReport report = assess(snapshot, *staleAfter);
    m_model->setReport(report);
    m_summary->setText(QStringLiteral("%1 mesin: %2 gagal, %3 terlambat, %4 baik")
                           .arg(report.terminals.size())
                           .arg(report.count(TerminalState::Failed))
                           .arg(report.count(TerminalState::Stale))
                           .arg(report.count(TerminalState::Ok)));
    showMessage(report.terminals.isEmpty() ? QStringLiteral("Belum ada tarikan yang tercatat.") : QString());
    // Row 0 is the fallback when the old terminal is gone or none was selected. Rows are matched
    // in proxy order, and with duplicate names the last match wins.
    int row = 0;
    for (int r = 0; r < m_sorted->rowCount(); ++r) {
        if (m_sorted->index(r, StatusModel::Terminal).data().toString() == selected)
            row = r;
    }
    if (m_sorted->rowCount() > 0)
        m_table->setCurrentIndex(m_sorted->index(row, 0));
    else
        m_chart->clear(QStringLiteral("Belum ada tarikan yang tercatat."));
    m_table->resizeColumnsToContents();
    // Called even when the current row did not change, since the signal alone would then leave the
    // chart showing stale history.
    showSelected();
}

void StatusWindow::showSelected()
{
    const QString terminal = selectedTerminal();
    // With nothing selected the chart stays as refresh left it.
    if (terminal.isEmpty())
        return;
    posting::TerminalHistory history;
    if (const auto failed =
            posting::PullLog(context().databaseConnection).history(terminal, PullChart::kDays, history)) {
        m_chart->clear(QStringLiteral("Riwayat %1 tidak dapat dibaca: %2 (%3)")
                           .arg(terminal, failed->description, failed->number));
        return;
    }
    // The report's generation time, the server clock from the snapshot, goes with the history.
    m_chart->setHistory(terminal, history, m_model->report().generated);
}

QWidget *createStatusWindow(const frame::ToolContext &context)
{
    return new StatusWindow(context);
}

} // namespace kelvara::status
