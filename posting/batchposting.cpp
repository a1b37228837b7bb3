#include "posting/batchposting.h"

#include "posting/faulthook.h"
#include "posting/indexhint.h"
#include "posting/postingresult.h"
#include "posting/workunitlist.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace kelvara::posting {

// Not anonymous: a batch's pass (BatchPosting::Attempt) holds its store.
namespace batchinternal {

// Well below the server's 65535 placeholders per statement, and small enough packets.
constexpr qsizetype kMaxBinds = 20000;
const QString kBatchStage = QStringLiteral("Posting batch");

// The columns the rules read of a day row, and the key columns the batch files them by.
const QStringList kRowColumns = {
    QStringLiteral("id"),           QStringLiteral("id_contact"),   QStringLiteral("tgl"),
    QStringLiteral("skpd"),         QStringLiteral("id_shift"),     QStringLiteral("masuk"),
    QStringLiteral("keluar"),       QStringLiteral("jadwal_masuk"), QStringLiteral("jadwal_keluar"),
    QStringLiteral("status"),       QStringLiteral("idtbPegawai"),  QStringLiteral("lokasi"),
    QStringLiteral("lokasi_keluar")};

constexpr int kIdColumn = 0;
constexpr int kDayColumn = 2;

using DayKey = std::pair<QDate, QString>;

// The columns of a batch's day rows by position: first the ones the rules read (kRowColumns, so that a
// row's first values are the record the rules are shown), then every other column an update names, in
// the order first named. A column is found among these few by comparing lengths first: cheaper than
// hashing its name, which a batch would do a dozen times per record.
class ColumnTable
{
public:
    int indexOf(const QString &column)
    {
        for (qsizetype i = 0; i < m_names.size(); ++i) {
            if (m_names[i].size() == column.size() && m_names[i] == column)
                return int(i);
        }
        m_names.append(column);
        return int(m_names.size() - 1);
    }
    const QString &name(int position) const { return m_names[position]; }

    static const SqlRow::Columns &rowColumns()
    {
        static const SqlRow::Columns columns = std::make_shared<const QStringList>(kRowColumns);
        return columns;
    }

private:
    QStringList m_names = kRowColumns;
};

struct MemoryRow
{
    QVariantList values = QVariantList(kRowColumns.size()); // by the store's column positions
    QList<int> written; // the positions the batch set, in the order first set
    bool created = false;
    qint64 id = 0; // a created row's is provisional (negative) until its insert

    QVariant value(int position) const { return values.value(position); }
    void set(int position, QVariant value)
    {
        if (position >= values.size())
            values.resize(position + 1);
        values[position] = std::move(value);
        if (!written.contains(position))
            written.append(position);
    }
};

template <typename T> QList<QList<T>> chunksOf(const QList<T> &items, qsizetype size)
{
    QList<QList<T>> chunks;
    for (qsizetype i = 0; i < items.size(); i += size)
        chunks.append(items.mid(i, size));
    return chunks;
}

// The rows read and written by a batch, held until they are written together.
// The employees a pull's batches have read, by number, and every number asked about (found or not).
struct EmployeeCache
{
    QHash<qint64, SqlRow> rows;
    QSet<qint64> asked;
};

class MemoryStore : public PostingStore
{
public:
    // The pull's employees, read by the batches before and added to by this one.
    void useEmployees(EmployeeCache &employees) { m_employees = &employees; }

    QList<MemoryRow> rows;
    ColumnTable columns;
    bool unassignedRow = false; // a stored row matched in the server's sense but no record's number
    qint64 idStep = 1;          // the server's auto_increment_increment

    std::optional<SqlFailure> load(const PostingConnection &db, const QList<PunchRecord> &records,
                                   const WorkUnitList &units)
    {
        QSet<qint64> numberSet;
        QSet<QString> enrolmentSet;
        QSet<QDate> daySet;
        for (const PunchRecord &r : records) {
            const QDate day(r.year, r.month, r.day);
            if (!day.isValid())
                continue;
            numberSet.insert(r.enrolment.toLongLong());
            enrolmentSet.insert(r.enrolment);
            daySet << day << day.addDays(-1); // a night shift's morning belongs to the day before
        }
        QList<qint64> numbers(numberSet.cbegin(), numberSet.cend());
        QList<QString> enrolments(enrolmentSet.cbegin(), enrolmentSet.cend());
        QList<QDate> days(daySet.cbegin(), daySet.cend());
        std::sort(numbers.begin(), numbers.end());
        std::sort(enrolments.begin(), enrolments.end());
        std::sort(days.begin(), days.end());

        // Each employee is read once per pull: its later batches find it here.
        numbers.removeIf([this](qint64 number) { return m_employees->asked.contains(number); });
        for (const QList<qint64> &chunk : chunksOf(numbers, kMaxBinds)) {
            QVariantList values(chunk.cbegin(), chunk.cend());
            SqlStatement s(
                QStringLiteral("select idelektronik,idtbPegawai,skpd,shift,m1,k1,m2,k2,m3,k3,m4,k4,"
                               "m5,k5,m6,k6,m7,k7 from tbPegawai") +
                forceIndexLeadingWith(db, QStringLiteral("tbPegawai"), QStringLiteral("idelektronik")) +
                QStringLiteral(" where idelektronik in ("));
            s.values(values).trusted(QStringLiteral(") and skpd in (")).values(units.values());
            // The record path takes the first row its lookup meets: in the index's order.
            s.trusted(
                QStringLiteral(") and kedudukanHukum='Aktif' order by idelektronik, skpd, idtbPegawai"));
            const SqlOutcome found = db.run(s, PostingConnection::Rows::All);
            if (!found.ok())
                return found.failure;
            for (const SqlRow &e : found.rows) {
                const qint64 number = e.value(QStringLiteral("idelektronik")).toLongLong();
                if (!m_employees->rows.contains(number))
                    m_employees->rows.insert(number, e);
            }
            m_employees->asked.unite(QSet<qint64>(chunk.cbegin(), chunk.cend()));
        }

        const qsizetype perChunk = std::max<qsizetype>(1, kMaxBinds - days.size() - units.values().size());
        for (const QList<QString> &chunk : chunksOf(enrolments, perChunk)) {
            SqlStatement s(QStringLiteral("select ") + kRowColumns.join(u',') +
                           QStringLiteral(" from tbRwKehadiran") +
                           forceIndexLeadingWith(db, QStringLiteral("tbRwKehadiran"), QStringLiteral("tgl")) +
                           QStringLiteral(" where tgl in ("));
            s.values(QVariantList(days.cbegin(), days.cend()));
            s.trusted(QStringLiteral(") and id_contact in ("))
                .values(QVariantList(chunk.cbegin(), chunk.cend()));
            s.trusted(QStringLiteral(") and skpd in (")).values(units.values());
            s.trusted(QStringLiteral(") order by tgl, id_contact, skpd, id"));
            const SqlOutcome found = db.run(s, PostingConnection::Rows::All);
            if (!found.ok())
                return found.failure;
            for (const SqlRow &stored : found.rows)
                addStored(stored, enrolmentSet);
        }
        return std::nullopt;
    }

    SqlOutcome employee(const PunchRecord &r, const WorkUnitList &) override
    {
        SqlOutcome outcome;
        const auto it = m_employees->rows.constFind(r.enrolment.toLongLong());
        if (it != m_employees->rows.cend())
            outcome.rows.append(*it);
        return outcome;
    }

    SqlOutcome dayRow(QDate day, const QString &enrolment, const WorkUnitList &) override
    {
        SqlOutcome outcome;
        const auto it = m_firstRow.constFind(DayKey(day, enrolment));
        if (it != m_firstRow.cend())
            outcome.rows.append(recordOf(rows[*it]));
        return outcome;
    }

    std::optional<SqlFailure> insertDayRow(const NewDayRow &n) override
    {
        MemoryRow row;
        row.created = true;
        row.id = -(++m_created);
        row.values[kIdColumn] = row.id;
        const auto text = [](const char *column, const QString &value) {
            return ColumnSet{QLatin1String(column), ColumnSet::Kind::Text, value, 0};
        };
        QList<ColumnSet> sets{text("id_contact", n.enrolment), text("masuk", n.time)};
        if (n.employeeFound)
            sets << text("id_shift", n.shift);
        sets << text("verifikasi", n.verification) << text("lokasi", n.location) << text("skpd", n.unit)
             << text("jadwal_masuk", n.scheduledArrival) << text("jadwal_keluar", n.scheduledDeparture)
             << ColumnSet{QStringLiteral("idtbPegawai"), ColumnSet::Kind::NullIfEmpty, n.employeeKey, 0};
        row.set(kDayColumn, n.day);
        apply(row, sets, DayRowContext());
        rows.append(row);
        m_byId.insert(row.id, rows.size() - 1);
        if (!m_firstRow.contains(DayKey(n.day, n.enrolment)))
            m_firstRow.insert(DayKey(n.day, n.enrolment), rows.size() - 1);
        return std::nullopt;
    }

    std::optional<SqlFailure> updateDayRow(const DayRowUpdate &update, const DayRowContext &c) override
    {
        apply(rows[m_byId.value(c.rowId)], update.sets, c);
        return std::nullopt;
    }

    void settleId(MemoryRow &row, qint64 id)
    {
        m_realIds.insert(row.id, id);
        row.id = id;
    }
    // The row id a record was told, with a created row's provisional one replaced by its real one.
    QString realId(const QString &told) const
    {
        const qint64 id = told.toLongLong();
        return id < 0 ? QString::number(m_realIds.value(id)) : told;
    }

private:
    void apply(MemoryRow &row, const QList<ColumnSet> &sets, const DayRowContext &c)
    {
        for (const ColumnSet &set : sets) {
            const int position = columns.indexOf(set.column);
            row.set(position, evaluateColumnSet(set, c, row.value(position)));
        }
    }

    // The rules read a day row by the names of kRowColumns, which are its first values.
    static SqlRow recordOf(const MemoryRow &row)
    {
        return SqlRow(ColumnTable::rowColumns(), row.values.first(kRowColumns.size()));
    }

    void addStored(const SqlRow &stored, const QSet<QString> &enrolments)
    {
        // The server compared id_contact with the records' numbers as texts of its collation, where
        // trailing spaces do not count. Any other match is one this batch cannot place: it then posts
        // record by record, where the server decides as always.
        QString contact = stored.value(QStringLiteral("id_contact")).toString();
        while (contact.endsWith(u' '))
            contact.chop(1);
        if (!enrolments.contains(contact)) {
            unassignedRow = true;
            return;
        }
        MemoryRow row;
        row.values = stored.values(); // read in the order of kRowColumns
        row.id = stored.value(kIdColumn).toLongLong();
        rows.append(row);
        m_byId.insert(row.id, rows.size() - 1);
        const DayKey key(stored.value(kDayColumn).toDate(), contact);
        if (!m_firstRow.contains(key))
            m_firstRow.insert(key, rows.size() - 1);
    }

    EmployeeCache *m_employees = nullptr;
    QHash<DayKey, qsizetype> m_firstRow;
    QHash<qint64, qsizetype> m_byId;
    QHash<qint64, qint64> m_realIds;
    qint64 m_created = 0;
};

// The positions of the columns any of the rows wrote, in the order first written.
QList<int> writtenColumns(const QList<MemoryRow *> &rows)
{
    QList<int> columns;
    for (const MemoryRow *row : rows) {
        for (int column : row->written) {
            if (!columns.contains(column))
                columns.append(column);
        }
    }
    return columns;
}

// A value as the statements carry it: text, or a text NULL. The server converts it for the column as it
// converts the record path's values.
QVariant asText(const QVariant &value)
{
    if (value.isNull())
        return sqlNullText();
    if (value.metaType() == QMetaType::fromType<QDate>())
        return value.toDate().toString(Qt::ISODate);
    return value.toString();
}

class BatchWriter
{
public:
    BatchWriter(const PostingConnection &db, MemoryStore &store) : m_db(db), m_store(store) {}

    std::optional<SqlFailure> write()
    {
        QList<MemoryRow *> created, changed;
        for (MemoryRow &row : m_store.rows) {
            if (row.created)
                created.append(&row);
            else if (!row.written.isEmpty())
                changed.append(&row);
        }
        // Inside the batch's transaction, which the caller opened and commits.
        std::optional<SqlFailure> failed = insertCreated(created);
        if (!failed)
            failed = updateChanged(changed);
        return failed;
    }

private:
    // New day rows, in the order the records created them, so that their ids follow that order as the
    // record path's do. A column a row never set gets its default, as the record path leaves it.
    std::optional<SqlFailure> insertCreated(const QList<MemoryRow *> &created)
    {
        if (created.isEmpty())
            return std::nullopt;
        const QList<int> columns = writtenColumns(created);
        QStringList names;
        for (int column : columns)
            names.append(m_store.columns.name(column));
        for (const QList<MemoryRow *> &chunk : chunksOf(created, kMaxBinds / columns.size())) {
            SqlStatement s(QStringLiteral("insert into tbRwKehadiran (") + names.join(u',') +
                           QStringLiteral(") values "));
            for (qsizetype i = 0; i < chunk.size(); ++i) {
                s.trusted(i > 0 ? QStringLiteral(",(") : QStringLiteral("("));
                for (qsizetype c = 0; c < columns.size(); ++c) {
                    if (c > 0)
                        s.trusted(QStringLiteral(","));
                    if (chunk[i]->written.contains(columns[c]))
                        s.value(asText(chunk[i]->value(columns[c])));
                    else
                        s.trusted(QStringLiteral("DEFAULT"));
                }
                s.trusted(QStringLiteral(")"));
            }
            const SqlOutcome inserted = m_db.run(s);
            if (!inserted.ok())
                return inserted.failure;
            // One multi-row insert numbers its rows one after another, in steps of the server's increment;
            // the server's answer to the insert carries the first.
            const qint64 first = inserted.insertId;
            const qint64 step = m_store.idStep;
            for (qsizetype i = 0; i < chunk.size(); ++i)
                m_store.settleId(*chunk[i], first + i * step);
        }
        return std::nullopt;
    }

    // Changed rows: each written column takes the batch's value where the row set it and keeps its own
    // elsewhere. One statement per chunk that finds its rows by the primary key: a join to a table of
    // the values would read that table whole, and cost a statement to create, fill and drop it.
    std::optional<SqlFailure> updateChanged(const QList<MemoryRow *> &changed)
    {
        if (changed.isEmpty())
            return std::nullopt;
        const QList<int> columns = writtenColumns(changed);
        const qsizetype perChunk = std::max<qsizetype>(1, kMaxBinds / (columns.size() + 1));
        for (const QList<MemoryRow *> &chunk : chunksOf(changed, perChunk)) {
            SqlStatement s(QStringLiteral("update tbRwKehadiran set "));
            bool firstColumn = true;
            for (int position : columns) {
                const QString &column = m_store.columns.name(position);
                bool any = false;
                for (const MemoryRow *row : chunk) {
                    if (!row->written.contains(position))
                        continue;
                    if (!any) {
                        s.trusted((firstColumn ? QString() : QStringLiteral(", ")) + column +
                                  QStringLiteral(" = case id"));
                        firstColumn = false;
                        any = true;
                    }
                    s.trusted(QStringLiteral(" when ")).inlineNumber(row->id);
                    s.trusted(QStringLiteral(" then cast("));
                    s.value(asText(row->value(position)));
                    s.trusted(QStringLiteral(" as char)"));
                }
                if (any)
                    s.trusted(QStringLiteral(" else ") + column + QStringLiteral(" end"));
            }
            s.trusted(QStringLiteral(" where id in ("));
            for (qsizetype i = 0; i < chunk.size(); ++i)
                s.trusted(i > 0 ? QStringLiteral(",") : QString()).inlineNumber(chunk[i]->id);
            s.trusted(QStringLiteral(")"));
            if (auto failed = m_db.run(s).failure)
                return failed;
        }
        return std::nullopt;
    }

    const PostingConnection &m_db;
    MemoryStore &m_store;
};

} // namespace batchinternal
using namespace batchinternal;

BatchPosting::BatchPosting(AttendancePosting &posting)
    : m_posting(posting), m_employees(std::make_shared<EmployeeCache>())
{
}

namespace {
const QString kRecordedSkip = QStringLiteral("Duplicate/Dilewati");
const QString kRecordsStage = QStringLiteral("Catatan posting");

// Each record through `post` in order, unless the gate gives it a result.
void eachRecord(BatchResult &result, const QList<PunchRecord> &records, const BatchGate &gate,
                const std::function<QString(const PunchRecord &, bool &failed)> &post)
{
    result.results.clear();
    result.sent.clear();
    QList<qsizetype> failedBefore;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QString given = gate ? gate(i, failedBefore) : QString();
        result.sent.append(given.isEmpty());
        if (!given.isEmpty()) {
            result.results.append(given);
            continue;
        }
        bool failed = false;
        result.results.append(post(records[i], failed));
        if (failed)
            failedBefore.append(i);
    }
}
} // namespace

std::optional<SqlFailure> BatchPosting::exec(const QString &statement)
{
    return m_posting.m_db.run(SqlStatement(statement)).failure;
}

BatchResult BatchPosting::postRecordByRecord(const QList<PunchRecord> &records, const QString &workUnitList,
                                             const QString &location, const BatchGate &gate)
{
    BatchResult result;
    result.recordedResults = QStringList(records.size());
    QString lostText;
    qsizetype index = -1;
    eachRecord(result, records, gate, [&](const PunchRecord &r, bool &failed) {
        ++index;
        failed = true;
        if (!lostText.isEmpty())
            return lostText;
        if (!m_records) {
            const QString text = m_posting.InsertLogToDatabase(r, workUnitList, location);
            failed = classifyPostingResult(text) == PostingOutcome::Failed;
            if (m_posting.lostConnection() && !m_posting.connectionOpen())
                lostText = text;
            return text;
        }
        // With the records: each record in a transaction of its own, behind the lock row; its day row
        // and its record commit together, or neither does.
        for (int attempt = 1;; ++attempt) {
            std::optional<SqlFailure> trouble = exec(QStringLiteral("START TRANSACTION"));
            if (!trouble)
                trouble = m_records->takeLockRow();
            QStringList found;
            if (!trouble)
                trouble = m_records->recorded({r}, found);
            if (!trouble && !found.value(0).isNull()) {
                exec(QStringLiteral("COMMIT"));
                result.recordedResults[index] = found.value(0);
                failed = false;
                return kRecordedSkip;
            }
            QString text;
            if (!trouble) {
                text = m_posting.InsertLogToDatabase(r, workUnitList, location);
                if (classifyPostingResult(text) == PostingOutcome::Failed) {
                    trouble = m_posting.lastFailure();
                } else {
                    trouble = m_records->record({{r, text}}, m_terminal);
                    if (!trouble)
                        trouble = exec(QStringLiteral("COMMIT"));
                    if (!trouble) {
                        failed = false;
                        return text;
                    }
                }
            }
            if (trouble && !trouble->lostConnection)
                exec(QStringLiteral("ROLLBACK"));
            if (trouble && isRetryable(*trouble) && attempt < kTransactionAttempts)
                continue;
            if (text.isEmpty() || classifyPostingResult(text) != PostingOutcome::Failed) {
                // The records, not the rules, failed: the day row went back with them.
                AttendancePosting::Run run;
                run.stage = kRecordsStage;
                run.fail(trouble ? *trouble : SqlFailure{QStringLiteral("unknown failure"), QStringLiteral("0"),
                                                         false});
                text = m_posting.commonEnding(run);
            }
            if (m_posting.lostConnection() && !m_posting.connectionOpen())
                lostText = text;
            return text;
        }
    });
    result.lostConnection = !lostText.isEmpty();
    result.committed = true; // each record's own result stands
    return result;
}

// One pass of a batch: everything from the start of its transaction to its commit.
struct BatchPosting::Attempt
{
    const QList<PunchRecord> &records;
    const WorkUnitList &units;
    const QString &location;
    const BatchGate &gate;
    BatchResult result;
    QList<AttendancePosting::Run> runs;
    MemoryStore store;
    bool unassignedRow = false;
};

std::optional<SqlFailure> BatchPosting::attempt(Attempt &a)
{
    if (auto failed = exec(QStringLiteral("START TRANSACTION")))
        return failed;
    // Everything is read after the lock row is written, so nothing another program commits meanwhile
    // can be missing from what this batch decides on.
    QStringList recorded(a.records.size()); // per record: the result of its recorded posting, if any
    if (m_records) {
        if (auto failed = m_records->takeLockRow())
            return failed;
        QList<PunchRecord> asked;
        QList<qsizetype> askedAt;
        for (qsizetype i = 0; i < a.records.size(); ++i) {
            if (!a.gate || a.gate(i, {}).isEmpty()) {
                asked.append(a.records[i]);
                askedAt.append(i);
            }
        }
        QStringList answers;
        if (auto failed = m_records->recorded(asked, answers))
            return failed;
        for (qsizetype k = 0; k < askedAt.size(); ++k)
            recorded[askedAt[k]] = answers[k];
    }
    a.result.recordedResults = QStringList(a.records.size());
    const BatchGate gate = [&](qsizetype i, const QList<qsizetype> &failedBefore) -> QString {
        const QString given = a.gate ? a.gate(i, failedBefore) : QString();
        if (!given.isEmpty() || recorded[i].isNull())
            return given;
        a.result.recordedResults[i] = recorded[i];
        return kRecordedSkip;
    };

    // Only what the records the gate may let through need is read: a failure can only add to what the
    // gate answers, so a record it answers now is answered in the pass below too.
    QList<PunchRecord> needed;
    for (qsizetype i = 0; i < a.records.size(); ++i) {
        if (gate(i, {}).isEmpty())
            needed.append(a.records[i]);
    }
    a.store.useEmployees(*m_employees);
    if (!needed.isEmpty()) {
        if (auto failed = a.store.load(m_posting.m_db, needed, a.units))
            return failed;
    }
    if (a.store.unassignedRow) {
        a.unassignedRow = true;
        return std::nullopt;
    }

    // Decided in order; the runs of records the gate answered stay empty and are not used.
    eachRecord(a.result, a.records, gate, [&](const PunchRecord &r, bool &recordFailed) {
        a.runs.append(m_posting.decide(r, a.units, a.location, a.store));
        recordFailed = a.runs.last().error.has_value();
        return QString();
    });
    const bool creates = std::any_of(a.store.rows.cbegin(), a.store.rows.cend(),
                                     [](const MemoryRow &row) { return row.created; });
    if (creates && m_idStep < 1) {
        // Once per connection's use here: it changes only with a cluster's size.
        const SqlOutcome step =
            m_posting.m_db.run(SqlStatement(QStringLiteral("select @@session.auto_increment_increment")));
        if (!step.ok())
            return step.failure;
        m_idStep = std::max<qint64>(1, step.rows.value(0).value(0).toLongLong());
    }
    a.store.idStep = std::max<qint64>(1, m_idStep);
    BatchWriter writer(m_posting.m_db, a.store);
    if (auto failed = writer.write())
        return failed;
    if (m_records) {
        QList<PostingRecords::Posted> posted;
        qsizetype next = 0;
        for (qsizetype i = 0; i < a.records.size(); ++i) {
            if (!a.result.sent[i])
                continue;
            const AttendancePosting::Run &run = a.runs[next++];
            if (!run.error)
                posted.append({a.records[i], run.result});
        }
        if (auto failed = m_records->record(posted, m_terminal))
            return failed;
    }
    if (auto failed = exec(QStringLiteral("COMMIT")))
        return failed;
    if (passFaultPoint("commit") == FaultAction::Lose) {
        // The commit landed but its answer never came back: to this program, the connection is lost.
        m_posting.m_db.close();
        return SqlFailure{QStringLiteral("Lost connection to server during query"), QStringLiteral("2013"), true};
    }
    return std::nullopt;
}

BatchResult BatchPosting::post(const QList<PunchRecord> &records, const QString &workUnitList,
                               const QString &location, const BatchGate &gate)
{
    const auto recordByRecord = [&](const QString &why) {
        BatchResult fallback = postRecordByRecord(records, workUnitList, location, gate);
        fallback.recordByRecord = true;
        fallback.error = why;
        return fallback;
    };
    const WorkUnitList units = WorkUnitList::parse(workUnitList);
    if (!units.isValid())
        return recordByRecord(units.error()); // every record fails before any statement
    if (records.isEmpty()) {
        BatchResult result;
        result.committed = true;
        return result;
    }

    for (int tries = 1;; ++tries) {
        Attempt a{records, units, location, gate, {}, {}, {}, false};
        std::optional<SqlFailure> failed = attempt(a);
        if ((failed && !failed->lostConnection) || a.unassignedRow)
            exec(QStringLiteral("ROLLBACK"));
        if (failed && isRetryable(*failed) && tries < kTransactionAttempts)
            continue; // another program's transaction came first: everything is read again
        if (failed && isMissingIndex(*failed) && tries < kTransactionAttempts) {
            forgetIndexHints(); // the site dropped an index the reads named: asked again
            continue;
        }
        if (a.unassignedRow)
            return recordByRecord(QStringLiteral("A stored day row matches no record's number exactly"));

        BatchResult &result = a.result;
        if (failed && failed->lostConnection) {
            // Nothing of the batch is in the database (the server rolls back what a lost connection left
            // open; a commit whose answer was lost may have landed, and then its records say so); the
            // host is told once, and the caller leaves every record for the next pull.
            AttendancePosting::Run lost;
            lost.stage = kBatchStage;
            lost.fail(*failed);
            const QString text = m_posting.commonEnding(lost);
            eachRecord(result, records, gate, [&](const PunchRecord &, bool &recordFailed) {
                recordFailed = true;
                return text;
            });
            result.recordedResults = QStringList(records.size());
            result.lostConnection = true;
            result.error = failed->description;
            return result;
        }
        if (failed)
            return recordByRecord(failed->description);

        qsizetype next = 0;
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (!result.sent[i])
                continue;
            AttendancePosting::Run &run = a.runs[next++];
            run.rowId = a.store.realId(run.rowId);
            result.results[i] = run.endedAsRepeat && !run.error ? run.result : m_posting.commonEnding(run);
        }
        result.committed = true;
        return result;
    }
}

} // namespace kelvara::posting
