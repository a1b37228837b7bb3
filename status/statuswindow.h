#pragma once

// Every terminal's last pull from the pull log in the attendance database, failed and stale ones marked
// and first, and for the selected terminal its punches per day and its pulls of the last day. It reads
// the database only; it never talks to a terminal.

#include "frame/toolwindow.h"
#include "status/statusreport.h"

class QComboBox;
class QLabel;
class QSortFilterProxyModel;
class QTableView;

namespace kelvara::status {

class PullChart;
class StatusModel;

class StatusWindow : public frame::ToolWindow
{
    Q_OBJECT

public:
    explicit StatusWindow(const frame::ToolContext &context, QWidget *parent = nullptr);

    // Reads the log again and keeps the selected terminal selected.
    void refresh();

    StatusModel *model() const { return m_model; }
    PullChart *chart() const { return m_chart; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showSelected();
    QString selectedTerminal() const;

    StatusModel *m_model = nullptr;
    QSortFilterProxyModel *m_sorted = nullptr;
    QTableView *m_table = nullptr;
    PullChart *m_chart = nullptr;
    QComboBox *m_staleAfter = nullptr;
    QLabel *m_summary = nullptr;
};

// The factory the tool-window table takes.
QWidget *createStatusWindow(const frame::ToolContext &context);

} // namespace kelvara::status
