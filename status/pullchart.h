#pragma once

// One terminal at a glance: its posted punches per day over the last days as bars (a gap or a drop
// shows at once), and under them its pulls of the last day on a 24-hour strip, green for a good pull,
// red for a failed one. Painted; nothing beyond Qt Widgets.

#include "posting/pulllog.h"

#include <QWidget>

namespace kelvara::status {

class PullChart : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDays = 30;

    explicit PullChart(QWidget *parent = nullptr);

    // `now` is the server's UTC clock, the right end of the pull strip.
    void setHistory(const QString &terminal, const posting::TerminalHistory &history, const QDateTime &now);
    // Nothing to show, and why.
    void clear(const QString &why);

    // What is drawn, for a test to check against the database.
    const QList<qint32> &dailyCounts() const { return m_daily; } // kDays values, oldest day first
    const posting::TerminalHistory &history() const { return m_history; }

    QSize minimumSizeHint() const override { return {360, 220}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_empty;
    posting::TerminalHistory m_history;
    QDateTime m_now;
    QList<qint32> m_daily;
};

} // namespace kelvara::status
