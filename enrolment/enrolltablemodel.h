#pragma once

// The rows of tblEnroll as a table for the window's list (a terminal holds thousands of users, so the
// list is a view of this model, not a widget per row). Templates stay in the database; the model keeps
// the five numbers of each row and its rowid.

#include "enrolment/enrolldatabase.h"

#include <QAbstractTableModel>

namespace kelvara::enrolment {

class EnrollTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void reset(QList<EnrollRow> rows);
    // Rows just stored, added at the end in one insertion.
    void append(const QList<EnrollRow> &rows);
    const EnrollRow &at(int row) const { return m_rows.at(row); }

private:
    QList<EnrollRow> m_rows;
};

// Lines of text (template values, a listing of thousands of items) for lstEnrollData.
class LineListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void clear();
    void append(const QStringList &lines);
    QStringList lines() const { return m_lines; }

private:
    QStringList m_lines;
};

} // namespace kelvara::enrolment
