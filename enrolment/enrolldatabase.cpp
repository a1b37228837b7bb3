/*
 * Keeps the tblEnroll table in a SQLite file through Qt's SQL module, with each instance on its
 * own named connection. open creates the file with private permissions, then the table and index,
 * and checks the columns; only after that are the other calls useful. Queries are built by
 * prepared on that connection. Failures record their text through fail, and callers read it back
 * through lastError. keys lists rows without templates and row loads one with its template, while
 * Cursor streams full rows for a bulk send.
 */
#include "enrolment/enrolldatabase.h"

#include "journal/privatefiles.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStandardPaths>
#include <QVariant>

namespace kelvara::enrolment {

namespace {

// Shared by insert and the selects; rowFrom reads these columns in this order after the rowid, so
// the two must stay in step.
const QString kColumns =
    QStringLiteral("EMachineNumber, EnrollNumber, FingerNumber, Privilige, Password, FPdata");

// Index 0 is the rowid and indexes 1 to 6 follow kColumns; when the template is not wanted, fpData
// stays empty.
EnrollRow rowFrom(const QSqlQuery &q, bool withTemplate)
{
    EnrollRow row;
    row.id = q.value(0).toLongLong();
    row.eMachineNumber = q.value(1).toInt();
    row.enrollNumber = q.value(2).toInt();
    row.fingerNumber = q.value(3).toInt();
    row.privilege = q.value(4).toInt();
    row.password = q.value(5).toInt();
    if (withTemplate)
        row.fpData = q.value(6).toByteArray();
    return row;
}

} // namespace

// The program folder is used only when it is given, is a directory and is writable; for an empty
// or read-only folder the file goes in userDataDir instead.
QString EnrollDatabase::pathFor(const QString &programDir, const QString &userDataDir)
{
    const QFileInfo dir(programDir);
    if (!programDir.isEmpty() && dir.isDir() && dir.isWritable())
        return QDir(programDir).filePath(QString::fromLatin1(kFileName));
    return QDir(userDataDir).filePath(QString::fromLatin1(kFileName));
}

QString EnrollDatabase::defaultPath()
{
    return pathFor(QCoreApplication::applicationDirPath(),
                   QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

EnrollDatabase::EnrollDatabase(QString path) : m_path(std::move(path))
{
    // One counter serves all instances. fetchAndAddRelaxed returns the value before adding, so
    // names run kelvara-enroll-0, kelvara-enroll-1 and so on, and no two instances share a
    // connection.
    static QAtomicInteger<int> serial;
    m_connection = QStringLiteral("kelvara-enroll-%1").arg(serial.fetchAndAddRelaxed(1));
}

EnrollDatabase::~EnrollDatabase()
{
    // The handle from database() is a temporary that is destroyed before removeDatabase, so this
    // function holds no handle to the connection when it is removed.
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

QString EnrollDatabase::open()
{
    // Fingerprint templates and passwords: the file is its user's alone from its first byte, as the
    // punch journal is. SQLite's own journal files take the database file's mode.
    if (const QString error = journal::makePrivateFile(m_path); !error.isEmpty()) {
        m_error = QStringLiteral("Cannot create %1: %2").arg(m_path, error);
        return m_error;
    }
    // A second open reuses this instance's connection instead of adding it twice.
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
                          ? QSqlDatabase::database(m_connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    if (!db.open()) {
        m_error = QStringLiteral("Cannot open %1: %2").arg(m_path, db.lastError().text());
        return m_error;
    }
    QSqlQuery q(db);
    // A file that is not a database, or a table of another shape, is named here rather than failing
    // later in the middle of a pass.
    const bool ready =
        q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tblEnroll (EMachineNumber INTEGER, EnrollNumber "
                              "INTEGER, FingerNumber INTEGER, Privilige INTEGER, Password INTEGER DEFAULT 0, "
                              "FPdata BLOB)")) &&
        q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS tblEnrollItem ON tblEnroll (EnrollNumber, "
                              "EMachineNumber, FingerNumber)")) &&
        q.exec(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM tblEnroll LIMIT 0"));
    // Closing on failure makes isOpen report false, so a file that failed the check is not used
    // afterwards.
    if (!ready) {
        m_error = QStringLiteral("%1 cannot hold the enrolment table: %2").arg(m_path, q.lastError().text());
        db.close();
        return m_error;
    }
    // Success clears any earlier error, so lastError reflects this open.
    m_error.clear();
    return {};
}

bool EnrollDatabase::isOpen() const
{
    // Checks contains first, so no connection is looked up by a name that was never added.
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

// Always returns false, so callers can write "q.exec() || fail(q)" or "fail(q), -1"; the fallback
// text covers a query that failed without an error text of its own.
bool EnrollDatabase::fail(const QSqlQuery &query)
{
    m_error = query.lastError().text();
    if (m_error.isEmpty())
        m_error = QStringLiteral("the enrolment database is not open");
    return false;
}

QSqlQuery EnrollDatabase::prepared(const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // A forward-only query steps through results without caching the rows already read, which
    // keeps the walk over every row light.
    q.setForwardOnly(true);
    // On a failed prepare the query is still returned; its exec then fails and the caller reports
    // the error again through fail.
    if (!q.prepare(sql))
        fail(q);
    return q;
}

bool EnrollDatabase::begin()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (db.transaction())
        return true;
    m_error = db.lastError().text();
    return false;
}

bool EnrollDatabase::commit()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (db.commit())
        return true;
    m_error = db.lastError().text();
    return false;
}

void EnrollDatabase::rollback()
{
    QSqlDatabase::database(m_connection, false).rollback();
}

qint64 EnrollDatabase::count()
{
    QSqlQuery q = prepared(QStringLiteral("SELECT COUNT(*) FROM tblEnroll"));
    if (!q.exec() || !q.next())
        return fail(q), -1;
    return q.value(0).toLongLong();
}

bool EnrollDatabase::contains(qint32 eMachineNumber, qint32 enrollNumber, qint32 fingerNumber)
{
    // The bind order follows this WHERE clause, whose columns match the tblEnrollItem index; a
    // failed query reads as absent and records no error.
    QSqlQuery q = prepared(QStringLiteral("SELECT 1 FROM tblEnroll WHERE EnrollNumber = ? AND EMachineNumber "
                                          "= ? AND FingerNumber = ? LIMIT 1"));
    q.addBindValue(enrollNumber);
    q.addBindValue(eMachineNumber);
    q.addBindValue(fingerNumber);
    return q.exec() && q.next();
}

qint64 EnrollDatabase::insert(const EnrollRow &row)
{
    QSqlQuery q = prepared(QStringLiteral("INSERT INTO tblEnroll (") + kColumns +
                           QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(row.eMachineNumber);
    q.addBindValue(row.enrollNumber);
    q.addBindValue(row.fingerNumber);
    q.addBindValue(row.privilege);
    q.addBindValue(row.password);
    // An empty template is bound as a null QByteArray, so non-fingerprint rows store SQL NULL
    // rather than an empty blob.
    q.addBindValue(row.fpData.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(row.fpData));
    if (!q.exec())
        return fail(q), 0;
    return q.lastInsertId().toLongLong();
}

bool EnrollDatabase::deleteAll()
{
    QSqlQuery q = prepared(QStringLiteral("DELETE FROM tblEnroll"));
    // Returns true on success; otherwise fail records the error and returns false.
    return q.exec() || fail(q);
}

QList<EnrollRow> EnrollDatabase::keys()
{
    QList<EnrollRow> out;
    QSqlQuery q = prepared(QStringLiteral("SELECT rowid, ") + kColumns +
                           QStringLiteral(" FROM tblEnroll ORDER BY rowid"));
    // On failure the list is empty, just as for an empty table; only lastError tells the two
    // apart.
    if (!q.exec()) {
        fail(q);
        return out;
    }
    while (q.next())
        out.append(rowFrom(q, false));
    return out;
}

seams::Checked<EnrollRow> EnrollDatabase::row(qint64 id)
{
    QSqlQuery q = prepared(QStringLiteral("SELECT rowid, ") + kColumns +
                           QStringLiteral(" FROM tblEnroll WHERE rowid = ?"));
    q.addBindValue(id);
    // A failed query and an id with no row both go through fail, and the refusal carries the text
    // it recorded.
    if (!q.exec() || !q.next()) {
        fail(q);
        return seams::Checked<EnrollRow>::refused(m_error.isEmpty() ? QStringLiteral("no such row") : m_error);
    }
    return seams::Checked<EnrollRow>::ok(rowFrom(q, true));
}

EnrollDatabase::Cursor EnrollDatabase::rows()
{
    QSqlQuery q = prepared(QStringLiteral("SELECT rowid, ") + kColumns +
                           QStringLiteral(" FROM tblEnroll ORDER BY rowid"));
    // The cursor is returned even when exec failed; its next then returns false at once and
    // error() holds the query's error.
    if (!q.exec())
        fail(q);
    return Cursor(std::move(q));
}

bool EnrollDatabase::Cursor::next(EnrollRow &row)
{
    // An inactive query, which is what a failed exec leaves, ends the walk before next() is ever
    // called on it.
    if (!m_query.isActive() || !m_query.next())
        return false;
    row = rowFrom(m_query, true);
    return true;
}

QString EnrollDatabase::Cursor::error() const
{
    // Empty while the query has no error, so a walk that ends with an empty error() went through
    // every row.
    return m_query.lastError().isValid() ? m_query.lastError().text() : QString();
}

} // namespace kelvara::enrolment
