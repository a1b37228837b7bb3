/*
 * Holds the monitor's lines in a deque as a flat, read-only list model capped at kMaxLines. Each
 * change is wrapped in the model's begin/end notifications so attached views stay in step.
 */
#include "events/eventlistmodel.h"

namespace kelvara::events {

EventListModel::EventListModel(QObject *parent) : QAbstractListModel(parent) {}

int EventListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no index has children.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant EventListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // The tooltip shows the same text as the line.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return m_lines[size_t(index.row())];
}

void EventListModel::append(const QString &line)
{
    // At the cap, row 0 is removed first, so the new row, worked out afterwards, is kMaxLines - 1.
    if (m_lines.size() >= size_t(kMaxLines)) {
        beginRemoveRows({}, 0, 0);
        m_lines.pop_front();
        endRemoveRows();
    }
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.push_back(line);
    endInsertRows();
}

void EventListModel::clear()
{
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

QStringList EventListModel::lines() const
{
    return QStringList(m_lines.begin(), m_lines.end());
}

} // namespace kelvara::events
