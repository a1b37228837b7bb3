#include "posting/sqlstatement.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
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
// Appends a value as MySQL/MariaDB reads it back exactly; false when it has no such form here. Texts of
// plain printable ASCII are quoted as they are: no quote or backslash in them, so they read the same
// whether or not the server treats backslashes as escapes. Any other text goes as the hex of its UTF-8
// with the character set named: never an escape to get wrong, and still a text of the connection's kind,
// compared by the column's collation like a bound value. Written straight into the statement: a batch
// carries tens of thousands of values.
bool appendLiteral(QString &out, const QVariant &value)
{
    if (value.isNull()) {
        out += QLatin1String("NULL");
        return true;
    }
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        out += QString::number(value.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        out += QString::number(value.toULongLong());
        return true;
    case QMetaType::Bool:
        out += value.toBool() ? u'1' : u'0';
        return true;
    case QMetaType::QDate: {
        const QDate day = value.toDate();
        if (day.isNull()) {
            out += QLatin1String("NULL"); // as the driver binds it
            return true;
        }
        if (!day.isValid())
            return false;
        out += u'\'';
        out += day.toString(Qt::ISODate);
        out += u'\'';
        return true;
    }
    case QMetaType::QString: {
        const QString &text = *static_cast<const QString *>(value.constData());
        if (text.isNull()) {
            out += QLatin1String("NULL"); // as the driver binds it
            return true;
        }
        const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'\'' && c != u'\\';
        });
        if (plain) {
            out += u'\'';
            out += text;
            out += u'\'';
        } else {
            out += QLatin1String("_utf8mb4 X'");
            out += QLatin1String(text.toUtf8().toHex());
            out += u'\'';
        }
        return true;
    }
    default:
        return false;
    }
}
} // namespace

QString SqlStatement::inlined() const
{
    QString text;
    text.reserve(m_text.size() + m_binds.size() * 12);
    qsizetype from = 0;
    for (qsizetype i = 0; i < m_binds.size(); ++i) {
        text += QStringView(m_text).mid(from, m_marks[i] - from);
        if (!appendLiteral(text, m_binds[i]))
            return {};
        from = m_marks[i] + 1;
    }
    text += QStringView(m_text).mid(from);
    return text;
}

QVariant sqlNullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

int SqlRow::indexOf(QStringView column) const
{
    if (!m_columns)
        return -1;
    const QStringList &names = *m_columns;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].size() == column.size() && names[i] == column)
            return int(i);
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].compare(column, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString SqlRow::fieldName(int position) const
{
    return m_columns ? m_columns->value(position) : QString();
}

QString SqlRow::text(QStringView column) const
{
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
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
    // the names are taken once, and each row is its values alone.
    const QSqlRecord record = query.record();
    const int count = record.count();
    auto names = std::make_shared<QStringList>();
    for (int i = 0; i < count; ++i)
        names->append(record.fieldName(i));
    const SqlRow::Columns columns = std::move(names);
    while (query.next()) {
        QVariantList values;
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values.append(query.value(i));
        outcome.rows.append(SqlRow(columns, std::move(values)));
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
