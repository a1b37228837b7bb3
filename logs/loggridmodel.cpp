/*
 * A table model that holds fetched records of one kind at a time and builds each cell's text on
 * demand through attendanceCell and managementCell. A read starts with startAttendance or
 * startManagement, which reset the model and set its kind; batches then arrive through append, and
 * an append for the other kind is ignored. An empty model still reports one row whose cells are
 * empty strings. The first appended record fills that row in place instead of being inserted.
 */
#include "logs/loggridmodel.h"

namespace kelvara::logs {

LogGridModel::LogGridModel(QObject *parent) : QAbstractTableModel(parent) {}

qint64 LogGridModel::recordCount() const
{
    return m_kind == Kind::Attendance ? qint64(m_attendance.size()) : qint64(m_management.size());
}

int LogGridModel::rowCount(const QModelIndex &parent) const
{
    // At least one row: 0 records give 1 row, and 5 records give 5.
    return parent.isValid() ? 0 : int(std::max<qint64>(1, recordCount()));
}

int LogGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kGridColumns;
}

QVariant LogGridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole)
        return {};
    const size_t row = size_t(index.row());
    // The running number shown in column 0. With firstNumber 1001, row 0 shows 1001 and row 2
    // shows 1003.
    const qint64 number = m_firstNumber + index.row();
    if (m_kind == Kind::Attendance)
        return row < m_attendance.size() ? attendanceCell(m_attendance[row], number, index.column())
                                         : QString();
    return row < m_management.size() ? managementCell(m_management[row], number, index.column()) : QString();
}

QVariant LogGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the nine columns are left to the base class.
    if (orientation == Qt::Vertical || section < 0 || section >= kGridColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (role != Qt::DisplayRole)
        return {};
    return m_kind == Kind::Attendance ? attendanceHeader(section, m_read) : managementHeader(section);
}

void LogGridModel::restart(Kind kind)
{
    beginResetModel();
    m_kind = kind;
    m_attendance = {};
    m_management = {};
    endResetModel();
    // The header texts depend on m_kind and m_read, so their change is signalled for every column.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kGridColumns - 1);
}

void LogGridModel::startAttendance(AttendanceRead read, qint64 firstNumber)
{
    // Set before restart, so the reset and the header signal already see the new read and
    // numbering.
    m_read = read;
    m_firstNumber = firstNumber;
    restart(Kind::Attendance);
}

void LogGridModel::startManagement()
{
    // Management records are always numbered from 1.
    m_firstNumber = 1;
    restart(Kind::Management);
}

template <typename Record>
void LogGridModel::appendRecords(std::vector<Record> &store, const std::vector<Record> &records)
{
    if (records.empty())
        return;
    const int before = int(store.size());
    auto next = records.begin();
    // The empty row already counts as a row, so the first record only changes it: rowCount stays 1
    // and no insert is announced. For example, a batch of 3 into an empty grid changes row 0 and
    // inserts rows 1 to 2.
    if (before == 0) {
        // The empty row becomes the first record.
        store.push_back(*next++);
        Q_EMIT dataChanged(index(0, 0), index(0, kGridColumns - 1));
        if (next == records.end())
            return;
    }
    const int first = int(store.size());
    // Counted from the store size after the possible in-place record, so the inserted range starts
    // right after the last real row.
    beginInsertRows({}, first, first + int(records.end() - next) - 1);
    store.insert(store.end(), next, records.end());
    endInsertRows();
}

void LogGridModel::append(const std::vector<AttendanceRecord> &records)
{
    if (m_kind == Kind::Attendance)
        appendRecords(m_attendance, records);
}

void LogGridModel::append(const std::vector<ManagementRecord> &records)
{
    if (m_kind == Kind::Management)
        appendRecords(m_management, records);
}

const AttendanceRecord *LogGridModel::attendanceAt(int row) const
{
    // Null while no record has arrived, because the store is empty and row 0 is only the empty
    // row.
    if (m_kind != Kind::Attendance || row < 0 || size_t(row) >= m_attendance.size())
        return nullptr;
    return &m_attendance[size_t(row)];
}

} // namespace kelvara::logs
