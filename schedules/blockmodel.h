#pragma once

// The list of a schedule window: one line per shown entry of its block, made when the view asks for it,
// so the block stays the one copy of the table.

#include "schedules/blocklayout.h"

#include <QAbstractListModel>

namespace kelvara::schedules {

class BlockModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit BlockModel(const BlockLayout &layout, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const Block &block() const { return m_block; }
    // A whole new table (read from the terminal, or the defaults): every line is new.
    bool assign(const QList<qint32> &values);
    void resetToDefaults();
    // One field of one entry; its line changes.
    void setValue(int entry, const BlockField &field, qint32 value);

private:
    Block m_block;
};

} // namespace kelvara::schedules
