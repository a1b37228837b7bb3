/*
 * Keeps a per-user SQLite journal of the punches read from terminals: for each record, when it was
 * first read, its last posting result, whether it was posted and whether it was rejected. open()
 * checks the file and either refuses it, sets a program-owned file aside, or connects to it. Every
 * other method returns empty results or an error while the journal is not open. Each batch is
 * written in one transaction through statements taken from m_statements. Readers stream rows to a
 * callback, rebuilding each record from the stored punch-time text.
 */
#include "journal/punchjournal.h"

#include "journal/csv.h"
#include "journal/journalfile.h"
#include "journal/journalschema.h"
#include "posting/postingresult.h"
#include "journal/privatefiles.h"
#include "journal/punchkey.h"
#include "journal/sqlitestatements.h"
#include "journal/sqltransaction.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <atomic>

namespace kelvara::journal {

using posting::PunchRecord;

namespace {

// Numbers each journal so that its connection name is distinct in QSqlDatabase's process-wide
// registry of named connections; atomic so journals made on different threads still get different
// numbers.
std::atomic<quint64> g_journals{0};

// The default journal file is named after the executable so that different programs keep separate
// journals. ".exe" is dropped; with no application instance or an empty name it falls back to
// "kelvara".
QString currentExecutableName()
{
    QString name;
    if (QCoreApplication::instance())
        name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name.isEmpty() ? QStringLiteral("kelvara") : name;
}

QString sqlFailure(const QString &what, const QSqlQuery &query)
{
    return QStringLiteral("%1: %2").arg(what, query.lastError().text());
}

// The posted (or rejected, so never to be posted) records of a terminal whose time lies in [from, to]:
// one range scan of the primary key
// answers a whole batch, instead of one look-up per record.
QString postedKeysBetween(const QSqlDatabase &db, const QString &terminal, const QString &from,
                          const QString &to, QSet<PunchKey> &keys)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // BETWEEN includes both ends, so the batch's earliest and latest punches are covered. Rows of
    // other records inside the span come back too; they are simply never matched against the
    // batch's keys.
    query.prepare(QStringLiteral("SELECT enrolment, verify_mode, punch_time FROM punch"
                                 " WHERE terminal = ? AND punch_time BETWEEN ? AND ?"
                                 " AND (posted = 1 OR rejected IS NOT NULL)"));
    query.addBindValue(terminal);
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec())
        return sqlFailure(QStringLiteral("cannot look up posted records"), query);
    while (query.next())
        keys.insert({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    return {};
}

// The keys of a batch and the span of time they cover.
struct BatchKeys
{
    QList<PunchKey> keys;
    QString from;
    QString to;
};

// The punch-time text is fixed-width with the most significant field first, so comparing it as
// text orders it by time. An empty from or to means no record has been seen yet; for an empty list
// both stay empty.
BatchKeys batchKeys(const QList<PunchRecord> &records)
{
    BatchKeys batch;
    batch.keys.reserve(records.size());
    for (const PunchRecord &record : records) {
        batch.keys << punchKey(record);
        const QString &time = batch.keys.back().punchTime;
        if (batch.from.isEmpty() || time < batch.from)
            batch.from = time;
        if (batch.to.isEmpty() || time > batch.to)
            batch.to = time;
    }
    return batch;
}

// The first moment of a day in the journal's punch-time text; every punch of that day sorts at or after
// it, and every punch of the day before sorts before it.
QString dayStart(const QDate &day)
{
    // "YYYY-MM-DD" is a prefix of every punch time of that day, and a prefix sorts before any
    // longer text that starts with it. So day D's text sorts before "DT00:00:00", and day D+1's
    // text sorts after every punch of D.
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

// Fields are read at fixed offsets. A field that is cut short or is not a number reads as 0, since
// QString::toInt() gives 0 when conversion fails.
PunchRecord recordOf(const QString &enrolment, const QString &verifyMode, const QString &time)
{
    // "YYYY-MM-DDTHH:MM:SS", written by punchTimeText().
    return {enrolment,
            verifyMode,
            time.mid(0, 4).toInt(),
            time.mid(5, 2).toInt(),
            time.mid(8, 2).toInt(),
            time.mid(11, 2).toInt(),
            time.mid(14, 2).toInt(),
            time.mid(17, 2).toInt()};
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// recordOf() straight from the column's bytes. Only the usual text of a usual time is read here; any
// other (a year past 9999 or below zero, from a terminal's wrong clock) goes through recordOf(), so both
// give the same numbers for every text.
PunchRecord recordOf(const QString &enrolment, const QString &verifyMode, QByteArrayView time)
{
    // Offsets of the fourteen digits in "YYYY-MM-DDTHH:MM:SS"; the separators at 4, 7, 10, 13 and
    // 16 are not checked. A text such as "-001-…" fails at offset 0 and takes the slow path.
    static constexpr int kDigitAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    if (time.size() != 19 || !std::all_of(std::begin(kDigitAt), std::end(kDigitAt),
                                          [&time](int at) { return isAsciiDigit(time[at]); }))
        return recordOf(enrolment, verifyMode, QString::fromUtf8(time));
    // Accumulates decimal digits: number(11, 2) on "…T08:…" gives 0 * 10 + 8 = 8.
    const auto number = [&time](int at, int digits) {
        int value = 0;
        for (int i = at; i < at + digits; ++i)
            value = value * 10 + (time[i] - '0');
        return value;
    };
    return {enrolment,    verifyMode,    number(0, 4),  number(5, 2),
            number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
}

// A posting's result for a record, journaling it too if it is not yet. posted only ever goes from 0 to 1
// (see the header). A record whose result and flag would stay as they are is not written again: a
// repeated pull reports the same results for most of its records.
const char *const kResultUpsert =
    "INSERT INTO punch (terminal, punch_time, enrolment, verify_mode, first_read_at, last_result,"
    " last_result_at, posted) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?5, ?7)"
    " ON CONFLICT (terminal, punch_time, enrolment, verify_mode) DO UPDATE"
    " SET last_result = excluded.last_result, last_result_at = excluded.last_result_at,"
    " posted = max(posted, excluded.posted)"
    " WHERE last_result IS NOT excluded.last_result OR posted < excluded.posted";

// The same for a record no punch makes: its reason is both its result and why it is rejected; the posted
// flag stays as it is.
const char *const kRejectionUpsert =
    "INSERT INTO punch (terminal, punch_time, enrolment, verify_mode, first_read_at, last_result,"
    " last_result_at, rejected) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?5, ?7)"
    " ON CONFLICT (terminal, punch_time, enrolment, verify_mode) DO UPDATE"
    " SET last_result = excluded.last_result, last_result_at = excluded.last_result_at,"
    " rejected = excluded.rejected"
    " WHERE last_result IS NOT excluded.last_result OR rejected IS NOT excluded.rejected";

// A column's text that mostly repeats the row before's, made into a QString only when it changes.
class SharedText
{
public:
    // The null check makes the first call convert even when the bytes equal the still-empty
    // m_bytes. The returned reference holds until a call with different bytes; records that copy
    // it share its data instead of each holding its own copy.
    const QString &of(QByteArrayView utf8)
    {
        if (m_text.isNull() || utf8 != QByteArrayView(m_bytes)) {
            m_bytes = utf8.toByteArray();
            m_text = QString::fromUtf8(utf8);
        }
        return m_text;
    }

private:
    QByteArray m_bytes;
    QString m_text;
};

// last_result and last_result_at stay NULL until a result is written; they become empty CSV cells.
QString textOrEmpty(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

// An empty path picks the default file, which is always treated as the program's own, so open()
// may move it aside. A named file keeps the owner given.
PunchJournal::PunchJournal(const QString &path, JournalFileOwner owner)
    : m_path(path.isEmpty() ? defaultPath() : path),
      m_owner(path.isEmpty() ? JournalFileOwner::Program : owner),
      m_connectionName(QStringLiteral("kelvara-journal-%1").arg(++g_journals)),
      m_clock([] { return QDateTime::currentDateTimeUtc(); }),
      m_statements(std::make_unique<SqliteStatements>())
{
}

// Closes the connection and removes its name from Qt's registry.
PunchJournal::~PunchJournal()
{
    disconnect();
}

QString PunchJournal::defaultPath()
{
    return defaultPathFor(currentExecutableName());
}

// Empty when Qt has no writable app-local folder; open() then reports the journal as not kept. For
// "kelvara" it gives "<folder>/punch-journal-kelvara.sqlite".
QString PunchJournal::defaultPathFor(const QString &executableName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/punch-journal-") + executableName + QStringLiteral(".sqlite");
}

OpenOutcome PunchJournal::open()
{
    disconnect();
    if (m_path.isEmpty())
        return unavailable(
            QStringLiteral("The punch journal is not kept: there is no per-user data folder."));
    // The folder and an empty file are made before inspection, so a first run inspects a freshly
    // created empty file.
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!makePrivateFolder(folder).isEmpty()) {
        return unavailable(
            QStringLiteral("The punch journal is not kept: the folder %1 cannot be created.").arg(folder));
    }
    // Every punch of every employee ends up here: the file is created for this user alone, and SQLite
    // gives its -wal and -shm companions the same mode.
    if (const QString error = makePrivateFile(m_path); !error.isEmpty())
        return unavailable(QStringLiteral("The punch journal is not kept: %1.").arg(error));

    // Unusable gives up without touching the file. A verdict that mustSetAside() approves is
    // refused for a user-named file and moves a program-owned one aside. Any other verdict opens
    // the file in place.
    const FileInspection inspection = inspectJournalFile(m_path);
    if (inspection.verdict == FileVerdict::Unusable) {
        return unavailable(
            QStringLiteral("The punch journal is not kept: the file %1 %2; it is left as it is.")
                .arg(m_path, inspection.detail));
    }
    OpenOutcome outcome;
    QString setAside;
    if (mustSetAside(inspection.verdict) && m_owner == JournalFileOwner::User) {
        OpenOutcome refused = unavailable(
            QStringLiteral("The punch journal is not kept: the file %1 %2. A journal file given by name is "
                           "never moved or changed; name a punch journal, or a file that does not exist "
                           "yet for a new one.")
                .arg(m_path, inspection.detail));
        // Marks the user-named case so callers can tell it from other failures.
        refused.refused = true;
        return refused;
    }
    if (mustSetAside(inspection.verdict)) {
        const SetAsideOutcome moved = setJournalFileAside(m_path, m_clock());
        if (!moved.error.isEmpty()) {
            return unavailable(
                QStringLiteral("The punch journal is not kept: the file %1 %2, and it could not "
                               "be moved aside (%3); it is left as it is.")
                    .arg(m_path, inspection.detail, moved.error));
        }
        // Kept in the outcome even if connecting fails below, so the caller still learns where the
        // old file went.
        outcome.setAsidePath = moved.path;
        setAside = QStringLiteral("The punch journal file %1 %2; it was moved aside untouched to %3")
                       .arg(m_path, inspection.detail, moved.path);
    }

    if (const QString error = connect(); !error.isEmpty()) {
        // Removes the half-made connection before reporting. When a file was moved aside, the
        // message says so as well as why no new journal could start.
        disconnect();
        const QString reason = QStringLiteral("the journal %1 cannot be written (%2)").arg(m_path, error);
        if (setAside.isEmpty())
            return unavailable(QStringLiteral("The punch journal is not kept: %1.").arg(reason),
                               outcome.setAsidePath);
        return unavailable(setAside +
                               QStringLiteral(", and no new journal could be started: %1.").arg(reason),
                           outcome.setAsidePath);
    }
    m_state = JournalState::Open;
    m_unavailableReason.clear();
    outcome.state = m_state;
    if (!setAside.isEmpty())
        outcome.message = setAside + QStringLiteral(", and a new journal was started.");
    return outcome;
}

// Opens an existing file, typically one in use by another instance, without inspecting, creating
// or moving anything. It refuses when the path is not a regular file.
OpenOutcome PunchJournal::openAlongside()
{
    disconnect();
    if (m_path.isEmpty() || !QFileInfo(m_path).isFile())
        return unavailable(QStringLiteral("The punch journal %1 is not open elsewhere.").arg(m_path));
    if (const QString error = connect(); !error.isEmpty()) {
        disconnect();
        return unavailable(QStringLiteral("The punch journal %1 cannot be written (%2).").arg(m_path, error));
    }
    m_state = JournalState::Open;
    m_unavailableReason.clear();
    OpenOutcome outcome;
    outcome.state = m_state;
    return outcome;
}

// Keeps the reason so that setMeta(), markUnpostedSince() and exportCsv() can report it later.
OpenOutcome PunchJournal::unavailable(const QString &message, const QString &setAsidePath)
{
    m_state = JournalState::Unavailable;
    m_unavailableReason = message;
    return {m_state, message, setAsidePath};
}

QString PunchJournal::connect()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_path);
    // Waits up to 5000 ms for another connection's lock instead of failing at once, which matters
    // when a journal is also opened alongside.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return db.lastError().text();
    // The file gets its journal settings and, when blank, its schema before m_statements is
    // attached to the connection.
    if (QString error = prepareJournal(db); !error.isEmpty())
        return error;
    return m_statements->attach(db);
}

void PunchJournal::disconnect()
{
    // The statements are released before the connection they were attached to is closed. Removing
    // the name lets the next connect() add it again under the same name.
    m_statements->release();
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_state = JournalState::Closed;
}

QString PunchJournal::timestamp() const
{
    // UTC text in ISO form, stored in first_read_at and last_result_at.
    return m_clock().toUTC().toString(Qt::ISODate);
}

// Returns one flag per record, in input order: true when the record is journaled as posted or as
// rejected. A closed journal or an empty batch gives all false and no error; any failure also
// resets every flag to false and sets the error.
ReadOutcome PunchJournal::recordRead(const QString &terminal, const QList<PunchRecord> &records)
{
    ReadOutcome outcome;
    outcome.alreadyPosted = QList<bool>(records.size(), false);
    if (!isOpen() || records.isEmpty())
        return outcome;

    const auto failed = [&outcome](const QString &error) {
        outcome.alreadyPosted.fill(false);
        outcome.error = error;
        return outcome;
    };
    SqlTransaction transaction(QSqlDatabase::database(m_connectionName, false));
    if (QString error = transaction.begin(); !error.isEmpty())
        return failed(QStringLiteral("cannot start writing the batch: %1").arg(error));
    const QString now = timestamp();
    {
        // A record is looked up by its key first: one that is journaled already (every record of a
        // repeated pull) is only read, and the one read tells whether it was posted. Under the write lock
        // taken by BEGIN IMMEDIATE nobody else can add it in between.
        Statement find(*m_statements, "SELECT posted, rejected IS NOT NULL FROM punch"
                                      " WHERE terminal = ?1 AND punch_time = ?2 AND enrolment = ?3"
                                      " AND verify_mode = ?4");
        Statement insert(*m_statements,
                         "INSERT INTO punch (terminal, punch_time, enrolment, verify_mode, first_read_at)"
                         " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO NOTHING");
        for (const Statement *statement : {&find, &insert}) {
            if (!statement->isPrepared())
                return failed(QStringLiteral("cannot journal the batch: %1").arg(statement->error()));
        }
        // Terminal and read time are bound once and stay bound for every record; only the key's
        // other columns are bound again each time.
        find.bind(1, terminal);
        insert.bind(1, terminal);
        insert.bind(5, now);
        for (qsizetype i = 0; i < records.size(); ++i) {
            const PunchRecord &record = records.at(i);
            const PunchTimeBytes time(record);
            find.bind(2, time.view());
            find.bind(3, record.enrolment);
            find.bind(4, record.verifyMode);
            if (find.next()) {
                // Column 0 is the posted flag and column 1 says whether a rejection is stored.
                // Posted 0 with a stored rejection still gives true, since that record is never to
                // be posted.
                outcome.alreadyPosted[i] = find.integer(0) == 1 || find.integer(1) != 0;
                find.reset();
                continue;
            }
            // No row with no error means the record is new and is inserted. No row with an error
            // aborts the whole batch.
            if (!find.error().isEmpty())
                return failed(QStringLiteral("cannot journal the batch: %1").arg(find.error()));
            insert.bind(2, time.view());
            insert.bind(3, record.enrolment);
            insert.bind(4, record.verifyMode);
            if (!insert.run())
                return failed(QStringLiteral("cannot journal the batch: %1").arg(insert.error()));
        }
    }
    if (QString error = transaction.commit(); !error.isEmpty())
        return failed(QStringLiteral("cannot save the batch: %1").arg(error));
    return outcome;
}

QString PunchJournal::recordResults(const QString &terminal, const QList<PunchResult> &results)
{
    return writeResults(terminal, results, ResultKind::Posting);
}

QString PunchJournal::rejectRecords(const QString &terminal, const QList<PunchResult> &rejections)
{
    return writeResults(terminal, rejections, ResultKind::Rejection);
}

// Writes one upsert per result in a single transaction. Rejections store the result text both as
// last_result and as rejected. Postings store posted 1 unless classifyPostingResult() says Failed;
// a later Failed writes 0, which max() in the upsert turns back into an earlier 1.
QString PunchJournal::writeResults(const QString &terminal, const QList<PunchResult> &results,
                                   ResultKind kind)
{
    if (!isOpen() || results.isEmpty())
        return {};
    const bool rejecting = kind == ResultKind::Rejection;
    const QString what = rejecting ? QStringLiteral("rejections") : QStringLiteral("results");

    SqlTransaction transaction(QSqlDatabase::database(m_connectionName, false));
    if (QString error = transaction.begin(); !error.isEmpty())
        return QStringLiteral("cannot start writing the %1: %2").arg(what, error);
    const QString now = timestamp();
    {
        Statement upsert(*m_statements, rejecting ? kRejectionUpsert : kResultUpsert);
        if (!upsert.isPrepared())
            return QStringLiteral("cannot journal the %1: %2").arg(what, upsert.error());
        upsert.bind(1, terminal);
        upsert.bind(5, now);
        for (const PunchResult &r : results) {
            const PunchTimeBytes time(r.record);
            upsert.bind(2, time.view());
            upsert.bind(3, r.record.enrolment);
            upsert.bind(4, r.record.verifyMode);
            upsert.bind(6, r.result);
            if (rejecting)
                upsert.bind(7, r.result);
            else
                upsert.bind(
                    7, posting::classifyPostingResult(r.result) != posting::PostingOutcome::Failed ? 1 : 0);
            if (!upsert.run())
                return QStringLiteral("cannot journal the %1: %2").arg(what, upsert.error());
        }
    }
    if (QString error = transaction.commit(); !error.isEmpty())
        return QStringLiteral("cannot save the %1: %2").arg(what, error);
    return {};
}

// Counts rows neither posted nor rejected. A closed journal gives 0 and no error.
CountOutcome PunchJournal::unpostedCount(const QString &terminal) const
{
    if (!isOpen())
        return {};
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT count(*) FROM punch WHERE terminal = ? AND posted = 0"
                                 " AND rejected IS NULL"));
    query.addBindValue(terminal);
    if (!query.exec() || !query.next())
        return {0, sqlFailure(QStringLiteral("cannot count unposted records"), query)};
    return {query.value(0).toLongLong(), {}};
}

// Duplicates in the batch count once. With a closed journal every distinct record counts as
// unposted. Example: three records, one duplicated and one already posted, give 2 distinct and a
// count of 1. When the lookup fails, the count stays at the distinct number and the error is set.
CountOutcome PunchJournal::unpostedCount(const QString &terminal, const QList<PunchRecord> &records) const
{
    const BatchKeys batch = batchKeys(records);
    const QSet<PunchKey> distinct(batch.keys.cbegin(), batch.keys.cend());
    CountOutcome outcome{distinct.size(), {}};
    if (!isOpen() || distinct.isEmpty())
        return outcome;
    QSet<PunchKey> posted;
    outcome.error = postedKeysBetween(QSqlDatabase::database(m_connectionName, false), terminal, batch.from,
                                      batch.to, posted);
    if (outcome.error.isEmpty()) {
        outcome.count = std::count_if(distinct.cbegin(), distinct.cend(),
                                      [&posted](const PunchKey &key) { return !posted.contains(key); });
    }
    return outcome;
}

QString PunchJournal::readPunches(const QString &terminal, const QDate &from, const QDate &to,
                                  bool unpostedOnly, bool withRejected, const QString &what,
                                  const std::function<void(PunchRecord &&record, bool posted, bool rejected)>
                                      &take) const
{
    // Each filter adds one WHERE term. Parameters are numbered, so ?3 binds correctly even when ?2
    // is left out.
    QByteArray sql = "SELECT enrolment, verify_mode, punch_time, posted, rejected IS NOT NULL FROM punch"
                     " WHERE terminal = ?1";
    if (!withRejected)
        sql += " AND rejected IS NULL";
    if (unpostedOnly)
        sql += " AND posted = 0";
    if (from.isValid())
        sql += " AND punch_time >= ?2";
    if (to.isValid())
        sql += " AND punch_time < ?3";
    // Casting puts numeric enrolments in numeric order ("9" before "10"); the text itself breaks
    // ties such as "09" against "9".
    sql += " ORDER BY punch_time, CAST(enrolment AS INTEGER), enrolment, verify_mode";
    Statement query(*m_statements, sql);
    if (!query.isPrepared())
        return QStringLiteral("%1: %2").arg(what, query.error());
    const QByteArray fromText = from.isValid() ? dayStart(from).toLatin1() : QByteArray();
    // The range is half-open, from the start of `from` up to the start of the day after `to`. So
    // from = to = D reads exactly day D.
    const QByteArray toText = to.isValid() ? dayStart(to.addDays(1)).toLatin1() : QByteArray();
    query.bind(1, terminal);
    if (from.isValid())
        query.bind(2, QByteArrayView(fromText));
    if (to.isValid())
        query.bind(3, QByteArrayView(toText));
    // Nearly every punch has the verify mode of the one before: its text is shared, not made again.
    SharedText verifyMode;
    while (query.next())
        take(recordOf(query.string(0), verifyMode.of(query.text(1)), query.text(2)), query.integer(3) == 1,
             query.integer(4) != 0);
    if (!query.error().isEmpty())
        return QStringLiteral("%1: %2").arg(what, query.error());
    return {};
}

// Unposted, unrejected punches in the range. On a read error, the partial list is dropped and only
// the error is returned.
UnpostedOutcome PunchJournal::unpostedPunches(const QString &terminal, const QDate &from,
                                              const QDate &to) const
{
    UnpostedOutcome outcome;
    if (!isOpen())
        return outcome;
    outcome.error =
        readPunches(terminal, from, to, true, false, QStringLiteral("cannot read the unposted records"),
                    [&](PunchRecord &&record, bool, bool) { outcome.punches.append(std::move(record)); });
    if (!outcome.error.isEmpty())
        outcome.punches.clear();
    return outcome;
}

// Every punch in the range with its posted and rejected flags; rejected ones appear only when
// asked for. A failed read clears the list.
PunchJournal::JournaledOutcome PunchJournal::journaledPunches(const QString &terminal, const QDate &from,
                                                              const QDate &to, Rejected rejected) const
{
    JournaledOutcome outcome;
    if (!isOpen())
        return outcome;
    outcome.error = readPunches(terminal, from, to, false, rejected == Rejected::Included,
                                QStringLiteral("cannot read the journaled records"),
                                [&](PunchRecord &&record, bool posted, bool isRejected) {
                                    outcome.punches.append({std::move(record), posted, isRejected});
                                });
    if (!outcome.error.isEmpty())
        outcome.punches.clear();
    return outcome;
}

// A missing name, a failed query and a closed journal all give the same empty text.
QString PunchJournal::meta(const QString &name) const
{
    if (!isOpen())
        return {};
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT value FROM meta WHERE name = ?"));
    query.addBindValue(name);
    if (!query.exec() || !query.next())
        return {};
    return query.value(0).toString();
}

QString PunchJournal::setMeta(const QString &name, const QString &value)
{
    if (!isOpen()) {
        return m_unavailableReason.isEmpty() ? QStringLiteral("The punch journal is not open.")
                                             : m_unavailableReason;
    }
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // Replacing overwrites the value of a name that exists already.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (name, value) VALUES (?, ?)"));
    query.addBindValue(name);
    query.addBindValue(value);
    if (!query.exec())
        return sqlFailure(QStringLiteral("cannot save %1").arg(name), query);
    return {};
}

// Calls `each` for every posted row, oldest punch first; returning false stops the walk with no
// error. Consecutive rows often share a terminal, so its text is shared too.
QString
PunchJournal::walkPosted(const std::function<bool(const QString &terminal, const PunchResult &)> &each) const
{
    if (!isOpen())
        return {};
    Statement query(*m_statements, "SELECT terminal, enrolment, verify_mode, punch_time, last_result"
                                   " FROM punch WHERE posted = 1 ORDER BY punch_time");
    if (!query.isPrepared())
        return QStringLiteral("cannot read the posted records: %1").arg(query.error());
    SharedText terminal, verifyMode;
    while (query.next()) {
        const PunchResult posted{recordOf(query.string(1), verifyMode.of(query.text(2)), query.text(3)),
                                 query.string(4)};
        if (!each(terminal.of(query.text(0)), posted))
            return {};
    }
    if (!query.error().isEmpty())
        return QStringLiteral("cannot read the posted records: %1").arg(query.error());
    return {};
}

// Sets posted back to 0 for the terminal's records from the start of `since` onward and returns
// how many changed. The rejected column is left as it is, so rejected records stay out of unposted
// reads.
CountOutcome PunchJournal::markUnpostedSince(const QString &terminal, const QDate &since)
{
    if (!isOpen()) {
        return {0, m_unavailableReason.isEmpty() ? QStringLiteral("The punch journal is not open.")
                                                 : m_unavailableReason};
    }
    if (!since.isValid())
        return {0, QStringLiteral("no valid date to post again from")};
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(
        QStringLiteral("UPDATE punch SET posted = 0 WHERE terminal = ? AND punch_time >= ? AND posted = 1"));
    query.addBindValue(terminal);
    query.addBindValue(dayStart(since));
    if (!query.exec())
        return {0, sqlFailure(QStringLiteral("cannot mark the records for posting again"), query)};
    return {query.numRowsAffected(), {}};
}

QString PunchJournal::exportCsv(const QString &csvPath) const
{
    if (!isOpen()) {
        return m_unavailableReason.isEmpty() ? QStringLiteral("The punch journal is not open.")
                                             : m_unavailableReason;
    }
    // QSaveFile replaces the target only on commit(), so a failed export leaves any earlier file
    // at that path as it was.
    QSaveFile file(csvPath);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(csvPath, file.errorString());

    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT terminal, enrolment, verify_mode, punch_time, first_read_at,"
                                   " last_result, last_result_at, posted FROM punch"
                                   " ORDER BY terminal, punch_time, enrolment, verify_mode")))
        return sqlFailure(QStringLiteral("cannot read the journal"), query);

    QByteArray chunk =
        csvLine({QStringLiteral("terminal"), QStringLiteral("enrolment"), QStringLiteral("verify_mode"),
                 QStringLiteral("punch_time"), QStringLiteral("first_read_at"), QStringLiteral("last_result"),
                 QStringLiteral("last_result_at"), QStringLiteral("posted")});
    // Rows are gathered into 64 KiB chunks so that the file is written in a few large writes, not
    // one write per row.
    constexpr qsizetype kChunkSize = 1 << 16;
    while (query.next()) {
        chunk += csvLine({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                          query.value(3).toString(), query.value(4).toString(), textOrEmpty(query.value(5)),
                          textOrEmpty(query.value(6)),
                          query.value(7).toInt() ? QStringLiteral("1") : QStringLiteral("0")});
        if (chunk.size() >= kChunkSize) {
            if (file.write(chunk) != chunk.size())
                return QStringLiteral("cannot write %1: %2").arg(csvPath, file.errorString());
            chunk.clear();
        }
    }
    // A forward-only query also stops on an error, so the last error tells a failed read from the
    // end of the rows.
    if (query.lastError().isValid())
        return sqlFailure(QStringLiteral("cannot read the journal"), query);
    // The remainder (less than a chunk, or just the header when there are no rows) is written
    // before committing.
    if (file.write(chunk) != chunk.size() || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(csvPath, file.errorString());
    return {};
}

} // namespace kelvara::journal
