#include "posting/sqlstatement.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QDate>
#include <algorithm>
#include <array>

namespace kelvara::posting {

SqlStatement &SqlStatement::trusted(const QString &text)
{
    m_text += text;
    return *this;
}

SqlStatement &SqlStatement::inlineNumber(qint64 number)
{
    m_text += QString::number(number);
    return *this;
}

SqlStatement &SqlStatement::quoted(const QString &text)
{
    // The driver binds a null QString as NULL; a quoted empty text is ''.
    return value(text.isNull() ? QStringLiteral("") : text);
}

SqlStatement &SqlStatement::value(const QVariant &value)
{
    m_marks.append(m_text.size());
    m_text += u'?';
    m_binds.append(value);
    return *this;
}

SqlStatement &SqlStatement::values(const QVariantList &values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            m_text += u',';
        value(values[i]);
    }
    return *this;
}

namespace {
// A value as MySQL/MariaDB reads it back exactly, or a null QString when it has no such form here.
// Texts of plain printable ASCII are quoted as they are: no quote or backslash in them, so they read the
// same whether or not the server treats backslashes as escapes. Any other text goes as the hex of its
// UTF-8 with the character set named: never an escape to get wrong, and still a text of the connection's
// kind, compared by the column's collation like a bound value.
QString literalOf(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate: {
        const QDate day = value.toDate();
        if (day.isNull())
            return QStringLiteral("NULL"); // as the driver binds it
        return day.isValid() ? u'\'' + day.toString(Qt::ISODate) + u'\'' : QString();
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.isNull())
            return QStringLiteral("NULL"); // as the driver binds it
        const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'\'' && c != u'\\';
        });
        if (plain)
            return u'\'' + text + u'\'';
        return QStringLiteral("_utf8mb4 X'") + QString::fromLatin1(text.toUtf8().toHex()) + u'\'';
    }
    default:
        return {};
    }
}
} // namespace

QString SqlStatement::inlined() const
{
    QString text;
    text.reserve(m_text.size() + m_binds.size() * 8);
    qsizetype from = 0;
    for (qsizetype i = 0; i < m_binds.size(); ++i) {
        const QString literal = literalOf(m_binds[i]);
        if (literal.isNull())
            return {};
        text += QStringView(m_text).mid(from, m_marks[i] - from);
        text += literal;
        from = m_marks[i] + 1;
    }
    text += QStringView(m_text).mid(from);
    return text;
}

QVariant sqlNullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

QString SqlOutcome::text(const QString &column) const
{
    if (rows.isEmpty())
        return {};
    const QSqlRecord &row = rows.first();
    int position = columns ? columns->value(column, -1) : -1;
    if (position < 0)
        position = row.indexOf(column); // not known by this spelling: the record's own search
    const QVariant v = row.value(position);
    return v.isNull() ? QString() : v.toString();
}

std::shared_ptr<const QHash<QString, int>> columnPositions(const QSqlRecord &record)
{
    auto positions = std::make_shared<QHash<QString, int>>();
    for (int i = record.count() - 1; i >= 0; --i) // the first of equal names is inserted last
        positions->insert(record.fieldName(i), i);
    return positions;
}

namespace {
// The client library's codes for a server that went away (2006, 2013, 2055) or cannot be reached when
// the link is made again (2002, 2003), and the server's own for a connection it ends (1927 killed, 1053
// shutting down): the connection is lost, and the next statement on it would fail too.
bool isLostConnection(const QString &nativeCode)
{
    static constexpr std::array<const char *, 7> codes = {"2002", "2003", "2006", "2013",
                                                          "2055", "1927", "1053"};
    for (const char *code : codes) {
        if (nativeCode == QLatin1String(code))
            return true;
    }
    return false;
}

SqlFailure failureOf(const QSqlError &error)
{
    SqlFailure f;
    f.description = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    f.number = error.nativeErrorCode().isEmpty() ? QStringLiteral("0") : error.nativeErrorCode();
    f.lostConnection = isLostConnection(error.nativeErrorCode());
    return f;
}
} // namespace

SqlOutcome PostingConnection::run(const SqlStatement &statement, Rows rows) const
{
    SqlOutcome outcome;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // A closed connection makes a query fail with no error at all; it is a lost connection too.
    if (!db.isOpen()) {
        outcome.failure =
            SqlFailure{QStringLiteral("Koneksi database tidak terbuka"), QStringLiteral("0"), true};
        return outcome;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool ok = false;
    const QString inlined = statement.binds().isEmpty() || db.driverName() != QLatin1String("QMYSQL")
                                ? QString()
                                : statement.inlined();
    if (statement.binds().isEmpty()) {
        // Nothing to bind: one round trip instead of prepare and execute.
        ok = query.exec(statement.text());
    } else if (!inlined.isEmpty()) {
        ok = query.exec(inlined);
    } else if (query.prepare(statement.text())) {
        for (const QVariant &v : statement.binds())
            query.addBindValue(v);
        ok = query.exec();
    }
    if (!ok) {
        outcome.failure = failureOf(query.lastError());
        return outcome;
    }
    if (!query.isSelect())
        outcome.insertId = query.lastInsertId().toLongLong();
    if (!query.isSelect())
        return outcome;
    // The driver builds a whole new record (every field's name and type) each time it is asked for one:
    // the columns are taken once, and each row is a copy of them with its values put in.
    const QSqlRecord columns = query.record();
    const int count = columns.count();
    outcome.columns = columnPositions(columns);
    while (query.next()) {
        QSqlRecord row = columns;
        for (int i = 0; i < count; ++i)
            row.setValue(i, query.value(i));
        outcome.rows.append(row);
        if (rows == Rows::First)
            break;
    }
    return outcome;
}

bool PostingConnection::isOpen() const
{
    return QSqlDatabase::database(m_connectionName, false).isOpen();
}

void PostingConnection::close() const
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen())
        db.close();
}

} // namespace kelvara::posting
