/*
 * Provides the Qt item models for the enrolment window. EnrollTableModel shows the five numbers of
 * each stored row, with row headers counted from 1, and LineListModel shows a list of text lines.
 * Both models announce every change through the begin and end calls, so attached views stay in
 * step.
 */
#include "enrolment/enrolltablemodel.h"

namespace kelvara::enrolment {

namespace {
// The column order here must match the order of the values array in data.
const char *const kHeaders[] = {"EMachineNumber", "EnrollNumber", "FingerNumber", "Privilige", "Password"};
} // namespace

int EnrollTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat model: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int EnrollTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(std::size(kHeaders));
}

QVariant EnrollTableModel::data(const QModelIndex &index, int role) const
{
    // checkIndex rejects indexes that lie outside this model, so index.column() is always below
    // five when values is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
        return {};
    const EnrollRow &r = m_rows.at(index.row());
    const qint32 values[] = {r.eMachineNumber, r.enrollNumber, r.fingerNumber, r.privilege, r.password};
    return values[index.column()];
}

QVariant EnrollTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= int(std::size(kHeaders)))
        return {};
    return QString::fromLatin1(kHeaders[section]);
}

void EnrollTableModel::reset(QList<EnrollRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void EnrollTableModel::append(const QList<EnrollRow> &rows)
{
    if (rows.isEmpty())
        return;
    // With 3 rows held and 2 added, rows 3 to 4 are announced; an empty list returns early because
    // last would fall below first.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    m_rows.append(rows);
    endInsertRows();
}

int LineListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant LineListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
        return {};
    return m_lines.at(index.row());
}

void LineListModel::clear()
{
    // The same guard as in append: clearing an empty list would announce rows 0 to -1.
    if (m_lines.isEmpty())
        return;
    beginRemoveRows({}, 0, int(m_lines.size() - 1));
    m_lines.clear();
    endRemoveRows();
}

void LineListModel::append(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    beginInsertRows({}, int(m_lines.size()), int(m_lines.size() + lines.size() - 1));
    m_lines.append(lines);
    endInsertRows();
}

} // namespace kelvara::enrolment
