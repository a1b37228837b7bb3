#pragma once

#include <QHash>
#include <QList>
#include <QSqlRecord>
#include <QString>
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

struct SqlOutcome
{
    std::optional<SqlFailure> failure;
    QList<QSqlRecord> rows; // the first row only, unless all rows were asked for
    qint64 insertId = 0;    // an INSERT's first generated id, from the server's answer (no extra statement)
    // The rows' columns by name, where known: QSqlRecord finds a name by copying every field before it,
    // and the posting rules ask a row for a dozen columns per record.
    std::shared_ptr<const QHash<QString, int>> columns;

    bool ok() const { return !failure; }
    bool hasRows() const { return !rows.isEmpty(); }
    // The first row's column as text; NULL and a missing row give an empty text.
    QString text(const QString &column) const;
};

// The positions of a record's columns by name (the first of equal names), for SqlOutcome::columns.
std::shared_ptr<const QHash<QString, int>> columnPositions(const QSqlRecord &record);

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
