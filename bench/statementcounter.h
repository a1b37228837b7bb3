#pragma once

// How many statements the server ran, from its global Com_* counters, read on a connection of our
// own, and how many rows the server read by scanning whole tables. Reading the counters is itself counted by some of them; that share is measured once and taken
// off every difference.

#include <QSqlDatabase>
#include <QString>

namespace kelvara::bench {

struct StatementCounts
{
    qint64 select = 0;
    qint64 insert = 0;
    qint64 update = 0;
    qint64 remove = 0;      // Com_delete
    qint64 prepare = 0;     // Com_stmt_prepare: the round trips a bound statement adds
    qint64 execute = 0;     // Com_stmt_execute
    qint64 scannedRows = 0; // Handler_read_rnd_next: rows read by full table scans
    qint64 statements() const { return select + insert + update + remove; }
    StatementCounts operator-(const StatementCounts &other) const;
};

class StatementCounter
{
public:
    explicit StatementCounter(QString connectionName) : m_connectionName(std::move(connectionName)) {}

    // Measures what one reading adds to the counters; false with error() when the server cannot be read.
    bool calibrate();
    // The counters now; false with error() on failure.
    bool read(StatementCounts &counts);
    // What ran between two readings, without the second reading itself.
    StatementCounts between(const StatementCounts &before, const StatementCounts &after) const;
    StatementCounts readingCost() const { return m_readingCost; }
    QString error() const { return m_error; }

private:
    QString m_connectionName;
    StatementCounts m_readingCost;
    QString m_error;
};

} // namespace kelvara::bench
