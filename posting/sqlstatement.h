#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>

namespace kelvara::posting {

// A statement written the way it reads, with every value it carries kept apart as a bound value:
// quoted() stands where a quoted text would be ('' for an empty text, never NULL), value() for any other
// value. inlineNumber() is for numbers the posting itself
// produced (a weekday column index, overtime minutes) and trusted() for the minute expressions, which
// are generated from checked numbers and times.
class SqlStatement
{
public:
    explicit SqlStatement(const QString &text = {}) : m_text(text) {}

    SqlStatement &trusted(const QString &text);
    SqlStatement &inlineNumber(qint64 number);
    SqlStatement &quoted(const QString &text);
    SqlStatement &value(const QVariant &value);
    SqlStatement &values(const QVariantList &values); // "?,?,?" for an IN list

    const QString &text() const { return m_text; }
    const QVariantList &binds() const { return m_binds; }
    // The text with every value written in as a literal, for a server reached by the MySQL protocol:
    // one round trip instead of prepare, reset and execute. Empty when a value has no literal form here
    // (it is then bound).
    QString inlined() const;

private:
    QString m_text;
    QVariantList m_binds;
    QList<qsizetype> m_marks; // where each bound value's "?" stands in the text
};

// A bound SQL NULL of text type.
QVariant sqlNullText();

struct SqlFailure
{
    QString description;
    QString number; // the driver's native error code; "0" when there is none
    bool lostConnection = false;
};

// One row of a result: its values by position, and the column names it shares with the other rows of
// the result. A pull reads and decides tens of thousands of rows, and the posting rules ask each for a
// dozen columns by name: a row is a list of values and a pointer, never a field object per column, and a
// name is found by comparing lengths first among a row's few columns, without hashing it.
class SqlRow
{
public:
    using Columns = std::shared_ptr<const QStringList>;

    SqlRow() = default;
    SqlRow(Columns columns, QVariantList values) : m_columns(std::move(columns)), m_values(std::move(values)) {}

    int count() const { return int(m_values.size()); }
    // An invalid QVariant for a position or name the row does not have.
    QVariant value(int position) const { return m_values.value(position); }
    QVariant value(QStringView column) const { return m_values.value(indexOf(column)); }
    // The first column of the name, compared as the server compares column names (case aside); -1 when
    // there is none.
    int indexOf(QStringView column) const;
    QString fieldName(int position) const;
    // The column as text; NULL and a missing column give an empty text.
    QString text(QStringView column) const;

    const QVariantList &values() const { return m_values; }

private:
    Columns m_columns;
    QVariantList m_values;
};

struct SqlOutcome
{
    std::optional<SqlFailure> failure;
    QList<SqlRow> rows;  // the first row only, unless all rows were asked for
    qint64 insertId = 0; // an INSERT's first generated id, from the server's answer (no extra statement)

    bool ok() const { return !failure; }
    bool hasRows() const { return !rows.isEmpty(); }
    // The first row's column as text; NULL and a missing row give an empty text.
    QString text(QStringView column) const { return rows.isEmpty() ? QString() : rows.first().text(column); }
};

// The shared connection as the posting uses it: it never opens a connection, only runs statements on
// the one the main window owns and closes it when the server has gone away.
class PostingConnection
{
public:
    explicit PostingConnection(QString connectionName) : m_connectionName(std::move(connectionName)) {}

    enum class Rows
    {
        First,
        All
    };
    SqlOutcome run(const SqlStatement &statement, Rows rows = Rows::First) const;
    void close() const;
    bool isOpen() const;
    const QString &connectionName() const { return m_connectionName; }

private:
    QString m_connectionName;
};

} // namespace kelvara::posting
