#pragma once

// The event monitor's lines, newest last. A monitor left running for months would otherwise grow without
// end, so only the newest kMaxLines are kept; the oldest go first.

#include <QAbstractListModel>
#include <QStringList>
#include <deque>

namespace kelvara::events {

class EventListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int kMaxLines = 10000;

    explicit EventListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void append(const QString &line);
    void clear();
    QStringList lines() const;

private:
    std::deque<QString> m_lines;
};

} // namespace kelvara::events
