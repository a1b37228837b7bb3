#include "journal/journalschema.h"

#include "journal/sqltransaction.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace kelvara::journal {

namespace {

constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

// WITHOUT ROWID: the identity is the primary key, so the table is its own unique index and a batch
// lookup by terminal and time range reads one b-tree. Time comes right after the terminal for that
// range. The partial index keeps "how many not yet posted" cheap however long the history grows.
const char *const kCreateStatements[] = {
    "CREATE TABLE punch ("
    " terminal TEXT NOT NULL,"
    " enrolment TEXT NOT NULL,"
    " verify_mode TEXT NOT NULL,"
    " punch_time TEXT NOT NULL,"    // terminal local time, YYYY-MM-DDTHH:MM:SS
    " first_read_at TEXT NOT NULL," // UTC, ISO 8601
    " last_result TEXT,"            // NULL until a posting result is reported
    " last_result_at TEXT,"         // UTC, ISO 8601
    " posted INTEGER NOT NULL DEFAULT 0 CHECK (posted IN (0, 1)),"
    " PRIMARY KEY (terminal, punch_time, enrolment, verify_mode)"
    ") WITHOUT ROWID",
    "CREATE INDEX punch_unposted ON punch (terminal) WHERE posted = 0",
};

// Version 1 to 2. A record no punch makes (an impossible date or time) is rejected once, for good:
// `rejected` holds why, and such a record is never posted nor counted as waiting. `meta` keeps small
// facts of the journal's own (which attendance database it was reconciled with, the terminal last seen
// at a route).
const char *const kUpgradeTo2[] = {
    "ALTER TABLE punch ADD COLUMN rejected TEXT",
    "CREATE TABLE meta (name TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID",
};

const QStringList kPunchColumns = {
    QStringLiteral("terminal"),       QStringLiteral("enrolment"),     QStringLiteral("verify_mode"),
    QStringLiteral("punch_time"),     QStringLiteral("first_read_at"), QStringLiteral("last_result"),
    QStringLiteral("last_result_at"), QStringLiteral("posted"),
};

bool readInteger(QSqlQuery &query, const QString &statement, qint64 &value)
{
    if (!query.exec(statement) || !query.next())
        return false;
    value = query.value(0).toLongLong();
    return true;
}

// A statement whose rows, if any, do not matter. The query is finished before it goes: a statement left
// active would keep the transaction from committing.
QString run(const QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    const bool ok = query.exec(statement);
    const QString error = ok ? QString() : query.lastError().text();
    query.finish();
    return error;
}

} // namespace

bool isDamage(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff; // the primary code of an extended one
    return ok && (code == kSqliteCorrupt || code == kSqliteNotADatabase);
}

SchemaFacts readSchemaFacts(const QSqlDatabase &db)
{
    SchemaFacts facts;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    qint64 applicationId = 0;
    qint64 version = 0;
    qint64 objects = 0;
    if (!readInteger(query, QStringLiteral("PRAGMA application_id"), applicationId) ||
        !readInteger(query, QStringLiteral("PRAGMA user_version"), version) ||
        !readInteger(query, QStringLiteral("SELECT count(*) FROM sqlite_master"), objects)) {
        facts.error = query.lastError().text();
        facts.damaged = isDamage(query.lastError());
        return facts;
    }
    facts.applicationId = static_cast<qint32>(applicationId);
    facts.version = static_cast<int>(version);
    facts.hasObjects = objects > 0;

    if (!query.exec(QStringLiteral("SELECT name FROM pragma_table_info('punch')"))) {
        facts.error = query.lastError().text();
        facts.damaged = isDamage(query.lastError());
        return facts;
    }
    QSet<QString> columns;
    while (query.next())
        columns.insert(query.value(0).toString());
    facts.hasPunchTable = true;
    for (const QString &column : kPunchColumns)
        facts.hasPunchTable = facts.hasPunchTable && columns.contains(column);
    return facts;
}

QString quickCheck(const QSqlDatabase &db, bool &damaged)
{
    damaged = false;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("PRAGMA quick_check"))) {
        damaged = isDamage(query.lastError());
        return query.lastError().text();
    }
    QStringList problems;
    while (query.next()) {
        const QString line = query.value(0).toString();
        if (line != QLatin1String("ok"))
            problems << line;
    }
    if (query.lastError().isValid()) { // the check itself stopped part way
        damaged = isDamage(query.lastError());
        problems << query.lastError().text();
    } else if (!problems.isEmpty()) {
        damaged = true;
    }
    constexpr qsizetype kShown = 3; // enough to tell what is wrong; the file itself holds the rest
    if (problems.size() > kShown)
        problems = problems.first(kShown) << QStringLiteral("...");
    return problems.join(QStringLiteral("; "));
}

QString prepareJournal(const QSqlDatabase &db)
{
    // The write-ahead log lets a second copy of the program read while this one writes. Durability is
    // FULL: a commit comes once per batch, so its fsync costs nothing worth counting, and the batch
    // that is journaled just before the terminal's log is emptied must survive a power cut too.
    if (QString error = run(db, QStringLiteral("PRAGMA journal_mode = WAL")); !error.isEmpty())
        return error;
    // A file system without shared memory keeps the rollback journal; transactions still protect it.
    if (QString error = run(db, QStringLiteral("PRAGMA synchronous = FULL")); !error.isEmpty())
        return error;

    SqlTransaction transaction(db);
    if (QString error = transaction.begin(); !error.isEmpty())
        return error;
    // Read again under the write lock: another copy of the program may have created it meanwhile.
    const SchemaFacts facts = readSchemaFacts(db);
    if (!facts.error.isEmpty())
        return facts.error;
    if (facts.isBlank()) {
        for (const char *statement : kCreateStatements) {
            if (QString error = run(db, QLatin1String(statement)); !error.isEmpty())
                return error;
        }
        for (const char *statement : kUpgradeTo2) {
            if (QString error = run(db, QLatin1String(statement)); !error.isEmpty())
                return error;
        }
        const QString stamp = QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId);
        const QString version = QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion);
        if (QString error = run(db, stamp); !error.isEmpty())
            return error;
        if (QString error = run(db, version); !error.isEmpty())
            return error;
    } else if (!facts.isOurs() || facts.version > kSchemaVersion || facts.version < 1 ||
               !facts.hasPunchTable) {
        return QStringLiteral("the file changed while it was being opened");
    } else if (facts.version < kSchemaVersion) {
        // A journal of an earlier version: upgraded in place, in the same transaction.
        for (const char *statement : kUpgradeTo2) {
            if (QString error = run(db, QLatin1String(statement)); !error.isEmpty())
                return error;
        }
        const QString version = QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion);
        if (QString error = run(db, version); !error.isEmpty())
            return error;
    }
    return transaction.commit();
}

} // namespace kelvara::journal
