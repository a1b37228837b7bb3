/*
 * A Qt list model over one Block. Its rows are the first shownEntries entries, and each row's text
 * is built by Block::line only when the view asks. Whole-table changes reset the model. A
 * single-field change signals only its own row.
 */
#include "schedules/blockmodel.h"

namespace kelvara::schedules {

BlockModel::BlockModel(const BlockLayout &layout, QObject *parent)
    : QAbstractListModel(parent), m_block(layout)
{
}

int BlockModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_block.layout().shownEntries;
}

QVariant BlockModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return m_block.line(index.row());
}

bool BlockModel::assign(const QList<qint32> &values)
{
    // The size is checked before beginResetModel, so a table of the wrong size leaves the model
    // untouched and sends no reset signals.
    if (values.size() != m_block.layout().size())
        return false;
    beginResetModel();
    m_block.assign(values);
    endResetModel();
    return true;
}

void BlockModel::resetToDefaults()
{
    beginResetModel();
    m_block.resetToDefaults();
    endResetModel();
}

void BlockModel::setValue(int entry, const BlockField &field, qint32 value)
{
    m_block.setValue(entry, field, value);
    // Entries past shownEntries have no row, so changing them sends no signal.
    if (entry < rowCount())
        Q_EMIT dataChanged(index(entry), index(entry));
}

} // namespace kelvara::schedules
