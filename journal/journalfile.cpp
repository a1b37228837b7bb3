/*
 * Decides what lies at the journal's path and moves a file that can never be the journal out of
 * the way. inspectJournalFile works in stages of growing cost: file system facts, then the header
 * read with QFile, and only for a full SQLite header a read-only SQLite connection on which
 * inspectDatabase runs readSchemaFacts and quickCheck. setJournalFileAside renames a file
 * mustSetAside picks, with its -wal, -shm and -journal companions, under a free timestamped name.
 * Each inspection registers its own connection name from an atomic counter, so two inspections
 * never share one.
 */
#include "journal/journalfile.h"

#include "journal/journalschema.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>

#include <atomic>

namespace kelvara::journal {

namespace {

// An SQLite file starts with a 100-byte header whose first 16 bytes are the magic text including
// its closing zero byte; the explicit length keeps that zero in the array.
constexpr qsizetype kSqliteHeaderSize = 100;
const QByteArray kSqliteMagic("SQLite format 3\0", 16);
const char *const kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

std::atomic<quint64> g_inspections{0};

FileInspection verdict(FileVerdict v, const QString &detail = {})
{
    return {v, detail};
}

// Judges an SQLite file on a read-only connection.
FileInspection inspectDatabase(const QSqlDatabase &db)
{
    // A failed schema read is Damaged only when SQLite's primary code says corrupt or not a
    // database; any other failure, such as a lock, is Unusable and leaves the file alone.
    const SchemaFacts facts = readSchemaFacts(db);
    if (!facts.error.isEmpty()) {
        if (facts.damaged)
            return verdict(FileVerdict::Damaged, QStringLiteral("is damaged (%1)").arg(facts.error));
        return verdict(FileVerdict::Unusable, QStringLiteral("could not be read (%1)").arg(facts.error));
    }
    if (facts.isBlank())
        return verdict(FileVerdict::Blank);
    if (!facts.isOurs())
        return verdict(FileVerdict::NotAJournal, QStringLiteral("is an SQLite database of another program"));
    // Decided before quick_check, so a newer journal is set aside without its pages being checked.
    if (facts.version > kSchemaVersion) {
        return verdict(FileVerdict::Newer, QStringLiteral("was written by a newer version of the program "
                                                          "(journal version %1, this version reads up to %2)")
                                               .arg(facts.version)
                                               .arg(kSchemaVersion));
    }
    bool damaged = false;
    const QString problems = quickCheck(db, damaged);
    if (!problems.isEmpty()) {
        if (damaged)
            return verdict(FileVerdict::Damaged, QStringLiteral("is damaged (%1)").arg(problems));
        return verdict(FileVerdict::Unusable, QStringLiteral("could not be checked (%1)").arg(problems));
    }
    // Reached only after isOurs and the integrity check passed, so a version below 1 or a punch
    // table lacking a column counts as Damaged.
    if (facts.version < 1 || !facts.hasPunchTable)
        return verdict(FileVerdict::Damaged, QStringLiteral("is damaged (its punch table is missing)"));
    return verdict(FileVerdict::Journal);
}

QStringList existingCompanions(const QString &path)
{
    QStringList found;
    for (const char *suffix : kCompanionSuffixes) {
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            found << path + QLatin1String(suffix);
    }
    return found;
}

// Even read-only, SQLite creates the shared-memory index (and an empty log) beside a file it opens.
// Beside a file about to be set aside they hold nothing, and they were not there before: they go, so
// that only what was found is moved.
void removeCompanionsCreatedSince(const QString &path, const QStringList &before)
{
    for (const QString &companion : existingCompanions(path)) {
        if (before.contains(companion))
            continue;
        const bool emptyLog = companion.endsWith(QLatin1String("-wal")) && QFileInfo(companion).size() == 0;
        if (companion.endsWith(QLatin1String("-shm")) || emptyLog)
            QFile::remove(companion);
    }
}

FileInspection inspectWithSqlite(const QString &path)
{
    const QString name = QStringLiteral("kelvara-journal-inspect-%1").arg(++g_inspections);
    // Taken before opening, so afterwards only what the open itself added can be removed.
    const QStringList companionsBefore = existingCompanions(path);
    FileInspection result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read-only keeps rollback and log replay off the file; the busy timeout waits up to five
        // seconds for another writer's lock before the open or a check fails as Unusable.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            result = verdict(FileVerdict::Unusable,
                             QStringLiteral("could not be opened (%1)").arg(db.lastError().text()));
        } else {
            result = inspectDatabase(db);
            db.close();
        }
    }
    // Runs after the inner block has destroyed db: Qt warns and keeps the connection in use while
    // a QSqlDatabase still refers to it.
    QSqlDatabase::removeDatabase(name);
    // A file that stays the journal keeps its companions.
    if (mustSetAside(result.verdict))
        removeCompanionsCreatedSince(path, companionsBefore);
    return result;
}

bool renameWithCompanions(const QString &from, const QString &to, QString &error)
{
    // The main file moves first; if it cannot, nothing has moved yet.
    if (!QFile::rename(from, to)) {
        error = QStringLiteral("cannot rename %1 to %2").arg(from, to);
        return false;
    }
    QList<const char *> moved;
    for (const char *suffix : kCompanionSuffixes) {
        const QString companion = from + QLatin1String(suffix);
        if (!QFileInfo::exists(companion))
            continue;
        if (!QFile::rename(companion, to + QLatin1String(suffix))) {
            error = QStringLiteral("cannot rename %1 to %2").arg(companion, to + QLatin1String(suffix));
            // Put back what already moved: a file without its log is worse than a file not moved.
            for (const char *back : moved)
                QFile::rename(to + QLatin1String(back), from + QLatin1String(back));
            QFile::rename(to, from);
            return false;
        }
        moved << suffix;
    }
    return true;
}

bool anyExists(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    for (const char *suffix : kCompanionSuffixes) {
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            return true;
    }
    return false;
}

} // namespace

FileInspection inspectJournalFile(const QString &path)
{
    const QFileInfo info(path);
    // A dangling symbolic link fails exists() but is not Missing; it falls to the isFile test and
    // is Unusable.
    if (!info.exists() && !info.isSymLink())
        return verdict(FileVerdict::Missing);
    if (!info.isFile())
        return verdict(FileVerdict::Unusable, QStringLiteral("is not a regular file"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return verdict(FileVerdict::Unusable,
                       QStringLiteral("could not be read (%1)").arg(file.errorString()));
    const QByteArray header = file.read(kSqliteHeaderSize);
    // read() returns what it got even when it fails, so the error is checked separately; a short
    // read alone is no error.
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    if (readFailed)
        return verdict(FileVerdict::Unusable,
                       QStringLiteral("could not be read (%1)").arg(file.errorString()));
    if (header.isEmpty())
        return verdict(FileVerdict::Blank); // a journal whose creation was cut short before its first page
    // Too short or wrongly started: not SQLite, so SQLite never opens it.
    if (header.size() < kSqliteHeaderSize || !header.startsWith(kSqliteMagic))
        return verdict(FileVerdict::NotAJournal, QStringLiteral("is not an SQLite database"));
    return inspectWithSqlite(path);
}

bool mustSetAside(FileVerdict v)
{
    return v == FileVerdict::NotAJournal || v == FileVerdict::Damaged || v == FileVerdict::Newer;
}

SetAsideOutcome setJournalFileAside(const QString &path, const QDateTime &nowUtc)
{
    const QString base = path + QStringLiteral(".unreadable-") +
                         nowUtc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    // A name is taken when the file or any companion exists under it, so no earlier set-aside file
    // is overwritten; retries run from -2 to -1000, then stop.
    for (int n = 2; anyExists(target); ++n) {
        if (n > 1000)
            return {{}, QStringLiteral("too many files named %1-<n> already").arg(base)};
        target = base + QLatin1Char('-') + QString::number(n);
    }
    QString error;
    if (!renameWithCompanions(path, target, error))
        return {{}, error};
    return {target, {}};
}

} // namespace kelvara::journal
