/*
 * Persists the emulator's state in SQLite through a Qt SQL connection of its own, named from a
 * process-wide counter so that two StateDb objects never share one. open() locks a real file,
 * opens and probes the database, turns on WAL journaling, creates any missing tables and carries
 * on the log ids from the highest ones stored. Every write goes through exec(), which keeps one
 * prepared query per SQL text and binds values by position. begin() and commit() count their
 * nesting, so only the outermost pair opens and commits a real transaction. The loaders read whole
 * tables back into records; int lists are stored as big-endian blobs and times as yyyymmddhhmmss
 * numbers.
 */
#include "emulator/statedb.h"

#include <QAtomicInt>
#include <QDataStream>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>
#include <QtGlobal>

namespace kelvara::emulator {

namespace {

// Incremented once for each StateDb constructed; fetchAndAddRelaxed gives every object a distinct
// connection name even when objects are built on several threads.
QAtomicInt g_connectionCounter;

// Packs four bytes per value, most significant first, so n values become exactly 4n bytes; e.g.
// {1, -1} packs to 00 00 00 01 FF FF FF FF.
QByteArray packInts(const QList<qint32> &values)
{
    QByteArray out(values.size() * 4, Qt::Uninitialized);
    char *p = out.data();
    for (qint32 v : values) {
        qToBigEndian(quint32(v), p);
        p += 4;
    }
    return out;
}

// Reads whole 4-byte groups only: a 10-byte blob yields two values and its last 2 bytes are
// ignored, and an empty blob yields an empty list.
QList<qint32> unpackInts(const QByteArray &bytes)
{
    QList<qint32> values;
    values.reserve(bytes.size() / 4);
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4)
        values.append(qint32(qFromBigEndian<quint32>(bytes.constData() + i)));
    return values;
}

// Times are kept as one sortable number, yyyymmddhhmmss.
qint64 packStamp(const Stamp &s)
{
    // Each field below the year takes two decimal digits, so month 12, day 31, 23:59:59 of year Y
    // gives Y followed by 1231235959. Numeric order matches time order as long as every field
    // stays within 0..99.
    return ((((qint64(s.year) * 100 + s.month) * 100 + s.day) * 100 + s.hour) * 100 + s.minute) * 100 +
           s.second;
}

// Peels two decimal digits per field off the low end, the reverse of packStamp; whatever remains
// above the month digits is the year.
Stamp unpackStamp(qint64 v)
{
    Stamp s;
    s.second = qint32(v % 100);
    v /= 100;
    s.minute = qint32(v % 100);
    v /= 100;
    s.hour = qint32(v % 100);
    v /= 100;
    s.day = qint32(v % 100);
    v /= 100;
    s.month = qint32(v % 100);
    s.year = qint32(v / 100);
    return s;
}

} // namespace

Stamp Stamp::fromDateTime(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

// An out-of-range field gives an invalid QDate or QTime and so an invalid QDateTime, which
// setClock rejects through isValid().
QDateTime Stamp::toDateTime() const
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Only names the connection; no database exists until open() registers one under this name.
StateDb::StateDb()
    : m_connection(QStringLiteral("kelvara-emulator-state-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{
}

StateDb::~StateDb()
{
    close();
}

// Closes any earlier database first, so a second open() switches files instead of leaving the old
// connection registered.
bool StateDb::open(const QString &path, QString *error)
{
    close();
    // Neither in-memory spelling has a file to guard, so no lock file is taken for it.
    const bool inMemory = path.isEmpty() || path == QStringLiteral(":memory:");
    if (!inMemory) {
        auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
        // Only a dead owner makes the lock stale (a killed emulator); a live one may hold it for weeks.
        lock->setStaleLockTime(0);
        // tryLock(0) fails at once instead of waiting. The message names the holder's process id
        // only when the lock info can be read.
        if (!lock->tryLock(0)) {
            qint64 pid = 0;
            QString host, application;
            if (lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, &host, &application))
                *error = QStringLiteral("state file %1 is in use by another emulator (process %2)")
                             .arg(path)
                             .arg(pid);
            else
                *error = QStringLiteral("cannot lock state file %1").arg(path);
            return false;
        }
        // The lock is kept only once it is acquired; each later failure path resets it, so a
        // failed open leaves no lock behind.
        m_lock = std::move(lock);
    }
    {
        // The inner block ends db and probe before the connection is fetched again below. Each
        // failure path drops its handles before removeDatabase, which Qt expects to run with no
        // QSqlDatabase or query still using the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path.isEmpty() ? QStringLiteral(":memory:") : path);
        if (!db.open()) {
            *error = QStringLiteral("cannot open state file %1: %2").arg(path, db.lastError().text());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            m_lock.reset();
            return false;
        }
        // A file that is not SQLite opens fine and only fails at the first statement.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
            *error = QStringLiteral("%1 is not a state file: %2").arg(path, probe.lastError().text());
            probe = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            m_lock.reset();
            return false;
        }
    }
    exec(QStringLiteral("pragma journal_mode=wal"));
    exec(QStringLiteral("pragma synchronous=normal"));
    // The tables are created with "if not exists", so opening an existing file keeps its rows.
    createSchema();

    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // The next id continues after the largest stored one; coalesce turns an empty table into 0, so
    // a fresh file starts at 1. A table emptied before reopening starts again at 1.
    if (q.exec(QStringLiteral("select coalesce(max(id), 0) from glog")) && q.next())
        m_nextGLogId = q.value(0).toLongLong() + 1;
    if (q.exec(QStringLiteral("select coalesce(max(id), 0) from slog")) && q.next())
        m_nextSLogId = q.value(0).toLongLong() + 1;
    return true;
}

// Commits any transaction still open, however deeply nested. The prepared queries are cleared
// inside the block so nothing refers to the connection when removeDatabase runs.
void StateDb::close()
{
    if (QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            while (m_transactionDepth > 0)
                commit();
            m_prepared.clear();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_lock.reset(); // after the file is closed, so the next owner finds it whole
}

bool StateDb::isOpen() const
{
    // contains() is checked first so that database() is never asked for a name that was removed or
    // never added.
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

void StateDb::createSchema()
{
    // items is keyed on (enroll, backup), so a user holds at most one item per backup number;
    // glog_photo keys photos by position, apart from glog ids.
    const char *statements[] = {
        "create table if not exists kv (key text primary key, value)",
        "create table if not exists users (enroll integer primary key, privilege integer, enabled integer, "
        "duress integer, name text, photo blob)",
        "create table if not exists items (enroll integer, backup integer, emachine integer, value integer, "
        "fingerprint blob, primary key (enroll, backup))",
        "create table if not exists glog (id integer primary key, photo integer, enroll integer, machine "
        "integer, "
        "verify integer, stamp integer, read integer)",
        "create table if not exists glog_photo (position integer primary key, data blob)",
        "create table if not exists slog (id integer primary key, tmachine integer, manager integer, "
        "mmachine integer, enroll integer, emachine integer, action integer, backup integer, stamp integer, "
        "read integer)",
    };
    for (const char *sql : statements)
        exec(QString::fromLatin1(sql));
}

// Looks up the cached query by its exact SQL text and prepares and stores it on first use. A
// statement that fails to prepare is logged and not cached, so it is prepared again next time.
// Values bind by position in list order to the ? placeholders, and finish() frees the result so
// the cached query can run again. Returns false with no connection or on any SQL error.
bool StateDb::exec(const QString &sql, const QVariantList &values)
{
    if (!QSqlDatabase::contains(m_connection))
        return false;
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end()) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (!q.prepare(sql)) {
            qWarning("state file: %s", qPrintable(q.lastError().text()));
            return false;
        }
        it = m_prepared.insert(sql, q);
    }
    QSqlQuery &q = *it;
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec()) {
        qWarning("state file: %s", qPrintable(q.lastError().text()));
        return false;
    }
    q.finish();
    return true;
}

void StateDb::begin()
{
    // Only the step from depth 0 to 1 starts a real transaction; a nested pair only moves the
    // count, e.g. 1 to 2 and back to 1.
    if (m_transactionDepth++ == 0)
        QSqlDatabase::database(m_connection, false).transaction();
}

void StateDb::commit()
{
    // A commit() at depth 0 does nothing; the real commit happens only when the count drops back
    // to 0.
    if (m_transactionDepth > 0 && --m_transactionDepth == 0)
        QSqlDatabase::database(m_connection, false).commit();
}

QHash<QString, QVariant> StateDb::loadValues()
{
    QHash<QString, QVariant> values;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // The value column has no declared type, so each value comes back in whatever type SQLite
    // stored for it.
    if (q.exec(QStringLiteral("select key, value from kv"))) {
        while (q.next())
            values.insert(q.value(0).toString(), q.value(1));
    }
    return values;
}

QList<User> StateDb::loadUsers()
{
    // A std::map keyed by enroll makes the result come out sorted by enroll number.
    std::map<qint32, User> users;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("select enroll, privilege, enabled, duress, name, photo from users"))) {
        while (q.next()) {
            User u;
            u.enroll = q.value(0).toInt();
            u.privilege = q.value(1).toInt();
            u.enabled = q.value(2).toInt() != 0;
            u.duressMask = quint16(q.value(3).toUInt());
            u.name = q.value(4).toString();
            u.photo = q.value(5).toByteArray();
            users[u.enroll] = u;
        }
    }
    // The same query object runs the second statement once every user is in the map. An item row
    // with no matching user row is skipped, and each item is stored in its user's items under its
    // backup number.
    if (q.exec(QStringLiteral("select enroll, backup, emachine, value, fingerprint from items"))) {
        while (q.next()) {
            auto it = users.find(q.value(0).toInt());
            if (it == users.end())
                continue;
            EnrollItem item;
            item.eMachine = q.value(2).toInt();
            item.value = q.value(3).toInt();
            item.fingerprint = unpackInts(q.value(4).toByteArray());
            it->second.items[q.value(1).toInt()] = item;
        }
    }
    QList<User> out;
    out.reserve(qsizetype(users.size()));
    for (auto &entry : users)
        out.append(std::move(entry.second));
    return out;
}

QList<GLogRecord> StateDb::loadGLog()
{
    QList<GLogRecord> records;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // Ids are handed out in increasing order, so ordering by id returns the records in the order
    // they were appended.
    if (q.exec(
            QStringLiteral("select id, photo, enroll, machine, verify, stamp, read from glog order by id"))) {
        while (q.next()) {
            GLogRecord r;
            r.id = q.value(0).toLongLong();
            r.photo = q.value(1).toInt();
            r.enroll = q.value(2).toInt();
            r.machine = q.value(3).toInt();
            r.verifyMode = q.value(4).toInt();
            r.time = unpackStamp(q.value(5).toLongLong());
            r.read = q.value(6).toInt() != 0;
            records.append(r);
        }
    }
    return records;
}

QList<SLogRecord> StateDb::loadSLog()
{
    QList<SLogRecord> records;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (q.exec(
            QStringLiteral("select id, tmachine, manager, mmachine, enroll, emachine, action, backup, stamp, "
                           "read from slog order by id"))) {
        while (q.next()) {
            SLogRecord r;
            r.id = q.value(0).toLongLong();
            r.terminalMachine = q.value(1).toInt();
            r.managerEnroll = q.value(2).toInt();
            r.managerMachine = q.value(3).toInt();
            r.userEnroll = q.value(4).toInt();
            r.userMachine = q.value(5).toInt();
            r.action = q.value(6).toInt();
            r.backup = q.value(7).toInt();
            r.time = unpackStamp(q.value(8).toLongLong());
            r.read = q.value(9).toInt() != 0;
            records.append(r);
        }
    }
    return records;
}

QHash<qint32, QByteArray> StateDb::loadGLogPhotos()
{
    QHash<qint32, QByteArray> photos;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (q.exec(QStringLiteral("select position, data from glog_photo"))) {
        while (q.next())
            photos.insert(q.value(0).toInt(), q.value(1).toByteArray());
    }
    return photos;
}

void StateDb::setValue(const QString &key, const QVariant &value)
{
    // "insert or replace" on the primary key means each key holds only its latest value.
    exec(QStringLiteral("insert or replace into kv (key, value) values (?, ?)"), {key, value});
}

// Writes the user row and then all of its items in one transaction. The old items are deleted
// first, so a backup no longer in user.items also leaves the file.
void StateDb::saveUser(const User &user)
{
    begin();
    exec(QStringLiteral("insert or replace into users (enroll, privilege, enabled, duress, name, photo) "
                        "values (?, ?, ?, ?, ?, ?)"),
         {user.enroll, user.privilege, int(user.enabled), int(user.duressMask), user.name, user.photo});
    exec(QStringLiteral("delete from items where enroll = ?"), {user.enroll});
    for (const auto &[backup, item] : user.items) {
        exec(QStringLiteral(
                 "insert into items (enroll, backup, emachine, value, fingerprint) values (?, ?, ?, ?, ?)"),
             {user.enroll, backup, item.eMachine, item.value, packInts(item.fingerprint)});
    }
    commit();
}

void StateDb::removeUser(qint32 enroll)
{
    begin();
    // Items go first, then the user row, both inside one transaction.
    exec(QStringLiteral("delete from items where enroll = ?"), {enroll});
    exec(QStringLiteral("delete from users where enroll = ?"), {enroll});
    commit();
}

void StateDb::removeAllUsers()
{
    begin();
    exec(QStringLiteral("delete from items"));
    exec(QStringLiteral("delete from users"));
    commit();
}

bool StateDb::appendGLog(GLogRecord &record)
{
    // The id is taken from the counter before the insert, so a failed insert still uses up that id
    // and the record keeps it; the return value tells whether the row was stored.
    record.id = m_nextGLogId++;
    return exec(QStringLiteral("insert into glog (id, photo, enroll, machine, verify, stamp, read) values "
                               "(?, ?, ?, ?, ?, ?, ?)"),
                {record.id, record.photo, record.enroll, record.machine, record.verifyMode,
                 packStamp(record.time), int(record.read)});
}

void StateDb::markGLogRead(const QList<qint64> &ids)
{
    // All ids are updated inside one transaction rather than one commit per row.
    begin();
    for (qint64 id : ids)
        exec(QStringLiteral("update glog set read = 1 where id = ?"), {id});
    commit();
}

void StateDb::clearGLog()
{
    begin();
    // Attendance photos are removed together with the records; the id counter is not reset, so
    // later records carry on numbering.
    exec(QStringLiteral("delete from glog"));
    exec(QStringLiteral("delete from glog_photo"));
    commit();
}

void StateDb::saveGLogPhoto(qint32 position, const QByteArray &photo)
{
    exec(QStringLiteral("insert or replace into glog_photo (position, data) values (?, ?)"),
         {position, photo});
}

void StateDb::appendSLog(SLogRecord &record)
{
    // Takes its id the same way appendGLog does, but any insert failure is only logged by exec().
    record.id = m_nextSLogId++;
    exec(QStringLiteral(
             "insert into slog (id, tmachine, manager, mmachine, enroll, emachine, action, backup, stamp, "
             "read) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {record.id, record.terminalMachine, record.managerEnroll, record.managerMachine, record.userEnroll,
          record.userMachine, record.action, record.backup, packStamp(record.time), int(record.read)});
}

void StateDb::markSLogRead(const QList<qint64> &ids)
{
    begin();
    for (qint64 id : ids)
        exec(QStringLiteral("update slog set read = 1 where id = ?"), {id});
    commit();
}

void StateDb::removeSLogUpTo(qint64 id)
{
    // Deletes every record whose id is not above the given one; e.g. 40 removes ids 1..40 and
    // keeps 41 onward.
    exec(QStringLiteral("delete from slog where id <= ?"), {id});
}

void StateDb::clearSLog()
{
    exec(QStringLiteral("delete from slog"));
}

} // namespace kelvara::emulator
