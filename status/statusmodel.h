#pragma once

// The status report as a table: one row per terminal, sortable by every column (numbers by their value,
// not their text), failed and stale rows marked.

#include "status/statusreport.h"

#include <QAbstractTableModel>

namespace kelvara::status {

class StatusModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        State,
        Terminal,
        LastPull,
        Age,
        Result,
        Unposted,
        Drift,
        Program,
        Host,
        Address,
        ColumnCount
    };
    // What a column sorts by: the state's rank, seconds, counts.
    static constexpr int kSortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    void setReport(const StatusReport &report);
    const StatusReport &report() const { return m_report; }
    const TerminalStatus &terminalAt(int row) const { return m_report.terminals.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    StatusReport m_report;
};

} // namespace kelvara::status
