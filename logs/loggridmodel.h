#pragma once

// One record grid of the log window. It keeps the records as fetched (a few dozen bytes each) and makes
// a cell's text only when the view asks for it, so a grid of hundreds of thousands of records costs little
// memory and shows at once. Records arrive in batches (one beginInsertRows each).
//
// Like the grids the window always had, an empty grid shows one empty row under its headers, and the
// first record takes that row.

#include "logs/logrecords.h"

#include <QAbstractTableModel>
#include <vector>

namespace kelvara::logs {

class LogGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum class Kind
    {
        Attendance,
        Management,
    };

    explicit LogGridModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Empties the grid for a read; `firstNumber` is the running number of its first record.
    void startAttendance(AttendanceRead read, qint64 firstNumber);
    void startManagement();

    void append(const std::vector<AttendanceRecord> &records);
    void append(const std::vector<ManagementRecord> &records);

    Kind kind() const { return m_kind; }
    qint64 recordCount() const;
    // The attendance record of a row; null for the empty row and in a management grid.
    const AttendanceRecord *attendanceAt(int row) const;

private:
    template <typename Record>
    void appendRecords(std::vector<Record> &store, const std::vector<Record> &records);
    void restart(Kind kind);

    Kind m_kind = Kind::Attendance;
    AttendanceRead m_read = AttendanceRead::New;
    qint64 m_firstNumber = 1;
    std::vector<AttendanceRecord> m_attendance;
    std::vector<ManagementRecord> m_management;
};

} // namespace kelvara::logs
