#include "posting/indexhint.h"

#include <QHash>
#include <QSqlDatabase>

namespace kelvara::posting {

namespace {
QHash<QString, QString> &learnt()
{
    static QHash<QString, QString> hints;
    return hints;
}
} // namespace

QString forceIndexLeadingWith(const PostingConnection &db, const QString &table, const QString &column)
{
    const QString key = db.connectionName() + u'\n' +
                        QSqlDatabase::database(db.connectionName(), false).databaseName() + u'\n' + table +
                        u'\n' + column;
    const auto known = learnt().constFind(key);
    if (known != learnt().cend())
        return known.value();
    // The table and column names are the program's own constants, never input.
    SqlStatement show(QStringLiteral("show index from ") + table +
                      QStringLiteral(" where Seq_in_index = 1 and Column_name = '") + column +
                      QStringLiteral("'"));
    const SqlOutcome found = db.run(show, PostingConnection::Rows::All);
    if (!found.ok())
        return {}; // asked again next time
    QString hint;
    for (const SqlRow &index : found.rows) {
        const QString name = index.value(QStringLiteral("Key_name")).toString();
        if (name.isEmpty() || name.contains(u'`'))
            continue;
        // The primary key would do as well, but a secondary index is what the reads want.
        hint = QStringLiteral(" force index (`%1`)").arg(name);
        if (name != QLatin1String("PRIMARY"))
            break;
    }
    learnt().insert(key, hint);
    return hint;
}

void forgetIndexHints()
{
    learnt().clear();
}

bool isMissingIndex(const SqlFailure &failure)
{
    return failure.number == QLatin1String("1176"); // ER_KEY_DOES_NOT_EXISTS
}

} // namespace kelvara::posting
