// The punch journal's files: one per executable name in the per-user data folder, and everything that
// may be found where the journal should be. A file that can never be the journal is moved aside byte for
// byte and a new journal started; a folder that cannot be written, or a file that cannot be examined
// now, leaves the journal Unavailable and every file as it was. A file the user named is never moved.

#include "journal/journalschema.h"
#include "tests/journal/journaltestsupport.h"
#include "journal/punchjournal.h"
#include "tests/support/plainuser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kelvara::journal;
using namespace kelvara::journal::test;
using kelvara::posting::PunchRecord;

namespace {

// One terminal serial for every journal call in these tests.
const QString kTerminal = QStringLiteral("AEYU201160123");

// Each kind of file that can never be the journal. makeBadFile builds it, and the data rows pair
// it with the reason the journal's message must give.
enum class BadFile
{
    RandomBytes,
    ShortText,
    SqliteHeaderThenGarbage,
    ForeignDatabase,
    ForeignDatabaseWithPunchTable,
    NewerJournal,
    DamagedJournal,
};

// QVERIFY and QCOMPARE inside a void helper only return from the helper on failure, so callers
// check QTest::currentTestFailed() before going on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Bytes from the global generator differ on each run, so tests compare against what they read
// back, never against fixed content.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Runs statements on a connection of the test's own, as another program (or version) would.
void runRaw(const QString &path, const QStringList &statements)
{
    // The connection lives in its own scope so every QSqlDatabase copy is gone before
    // removeDatabase, which otherwise warns that the connection is still in use.
    const QString name = QStringLiteral("raw");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        for (const QString &statement : statements) {
            QSqlQuery query(db);
            QVERIFY2(query.exec(statement),
                     qPrintable(statement + QStringLiteral(": ") + query.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Writes records with enrolments 0 to records-1 through the journal itself, so the file is a sound
// journal of the current schema. Minute and second come from i: i = 75 gives 08:01:15.
void writeJournal(const QString &path, int records)
{
    PunchJournal journal(path);
    QCOMPARE(journal.open().state, JournalState::Open);
    QList<PunchRecord> batch;
    for (int i = 0; i < records; ++i)
        batch << PunchRecord{QString::number(i), QStringLiteral("1"), 2024, 3, 5, 8, i / 60 % 60, i % 60};
    QVERIFY(journal.recordRead(kTerminal, batch).error.isEmpty());
}

void makeBadFile(BadFile kind, const QString &path)
{
    switch (kind) {
    case BadFile::RandomBytes:
        // Random content, which the rows expect to be reported as not an SQLite database.
        writeBytes(path, randomBytes(8192));
        break;
    case BadFile::ShortText:
        // Eight bytes, shorter than SQLite's 100-byte file header.
        writeBytes(path, "kelvara\n");
        break;
    case BadFile::SqliteHeaderThenGarbage:
        // The 16-byte SQLite magic string, trailing NUL included, is followed by three 4096-byte
        // pages of random bytes, so the magic matches and the rest is damage.
        writeBytes(path, QByteArray("SQLite format 3\0", 16) + randomBytes(4096 * 3));
        break;
    case BadFile::ForeignDatabase:
        // A valid SQLite file with none of the journal's tables.
        runRaw(path, {"CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT)",
                      "INSERT INTO people (name) VALUES ('Siti'), ('Budi')"});
        break;
    case BadFile::ForeignDatabaseWithPunchTable:
        // A table named punch with plausible columns still counts as another program's: the row
        // expects a matching table name not to be enough.
        runRaw(path, {"CREATE TABLE punch (terminal TEXT, enrolment TEXT, verify_mode TEXT, punch_time TEXT,"
                      " first_read_at TEXT, last_result TEXT, last_result_at TEXT, posted INTEGER)",
                      "INSERT INTO punch VALUES ('x', '1', '1', '2024-03-05T08:00:00', '', NULL, NULL, 0)"});
        break;
    case BadFile::NewerJournal:
        // A real journal whose user_version is one above kSchemaVersion, plus a table this version
        // does not know.
        writeJournal(path, 10);
        runRaw(path, {QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion + 1),
                      "CREATE TABLE something_new (x)"});
        break;
    case BadFile::DamagedJournal: {
        // 3000 records make the file larger than four 4096-byte pages, so the overwrite below
        // lands inside the table's data.
        writeJournal(path, 3000);
        QFile file(path);
        QVERIFY(file.size() > 4096 * 4);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(4096)); // the first page (schema and header) stays, the table's pages do not
        // Pages two to four become 0xA5 filler; the size check above guarantees they existed.
        QCOMPARE(file.write(QByteArray(4096 * 3, '\xA5')), 4096 * 3);
        break;
    }
    }
}

// A constant clock for set-aside names. This instant, written as compact UTC, is the suffix the
// tests expect after ".unreadable-".
QDateTime fixedNow()
{
    return QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3), Qt::UTC);
}

// Lists files that carry the set-aside marker. A moved log keeps -wal after the suffix and matches
// too, which is why a count of 2 appears with a log.
QStringList setAsideFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files, QDir::Name);
}

// Whether the calling thread can write into a read-only folder anyway (root with its powers).
bool permissionsIgnored(const QString &readOnlyFolder)
{
    QFile probe(readOnlyFolder + QStringLiteral("/probe"));
    // A successful write means permission checks do not bind this thread. The probe is removed
    // again so the folder listing stays as it was.
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

} // namespace

// Lets BadFile be a QTest data column.
Q_DECLARE_METATYPE(BadFile)

class JournalFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void onePerExecutableName();
    void badFileSetAside_data();
    void badFileSetAside();
    void setAsideTwiceInOneSecond();
    void setAsideFails_data();
    void setAsideFails();
    void namedFileRefused_data();
    void namedFileRefused();
    void blankFileAdopted_data();
    void blankFileAdopted();
    void folderAtPath();
    void lockedJournalLeftAlone();
    void unwritableFolder_data();
    void unwritableFolder();

private:
    // Each test function and data row gets this path in a fresh temporary folder.
    QString journalPath() const { return m_dir->filePath(QStringLiteral("punch-journal-test.sqlite")); }

    // Replaced in init(); destroying the previous QTemporaryDir deletes its folder and any files a
    // row left behind.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void JournalFilesTest::initTestCase()
{
    // Test mode points QStandardPaths at a test folder, so the default paths below never touch a
    // real user's journal.
    QStandardPaths::setTestModeEnabled(true);
}

void JournalFilesTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void JournalFilesTest::onePerExecutableName()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QVERIFY(!folder.isEmpty());
    QDir(folder).removeRecursively(); // the test-mode folder of this test: open() must create it

    // The default name is punch-journal-<name>.sqlite in the app-local data folder, so two
    // executable names get two journals.
    const QString first = PunchJournal::defaultPathFor(QStringLiteral("kelvara"));
    const QString second = PunchJournal::defaultPathFor(QStringLiteral("kelvara-gate2"));
    QCOMPARE(first, folder + QStringLiteral("/punch-journal-kelvara.sqlite"));
    QCOMPARE(second, folder + QStringLiteral("/punch-journal-kelvara-gate2.sqlite"));
    // defaultPath takes the running executable's file name.
    QCOMPARE(PunchJournal::defaultPath(),
             PunchJournal::defaultPathFor(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    QCOMPARE(PunchJournal().path(), PunchJournal::defaultPath());

    const PunchRecord record{QStringLiteral("12"), QStringLiteral("1"), 2024, 3, 5, 8, 7, 9};
    {
        // Both journals are open at once. After gate1 records a result for the punch, only gate1
        // reports it as already posted, so the two files share nothing.
        PunchJournal gate1(first);
        PunchJournal gate2(second);
        QCOMPARE(gate1.open().state, JournalState::Open);
        QCOMPARE(gate2.open().state, JournalState::Open);
        QVERIFY(gate1.recordRead(kTerminal, {record}).error.isEmpty());
        QVERIFY(gate1.recordResults(kTerminal, {{record, QStringLiteral("Sukses")}}).isEmpty());
        QCOMPARE(gate2.recordRead(kTerminal, {record}).alreadyPosted, QList<bool>{false});
        QCOMPARE(gate1.recordRead(kTerminal, {record}).alreadyPosted, QList<bool>{true});
    }
    // Both files remain after their journals are destroyed.
    QVERIFY(QFileInfo(first).isFile());
    QVERIFY(QFileInfo(second).isFile());
    // Clears the test-mode folder, which is not a temporary folder and so is not removed on its
    // own.
    QDir(folder).removeRecursively();
}

void JournalFilesTest::badFileSetAside_data()
{
    QTest::addColumn<BadFile>("kind");
    QTest::addColumn<bool>("withLog");   // a -wal file beside it, which belongs to it
    QTest::addColumn<QString>("reason"); // what the message says is wrong

    QTest::newRow("random bytes") << BadFile::RandomBytes << false << "not an SQLite database";
    QTest::newRow("random bytes with a log") << BadFile::RandomBytes << true << "not an SQLite database";
    QTest::newRow("shorter than a header") << BadFile::ShortText << false << "not an SQLite database";
    QTest::newRow("SQLite header, then garbage") << BadFile::SqliteHeaderThenGarbage << false << "damaged";
    QTest::newRow("another program's database") << BadFile::ForeignDatabase << false << "another program";
    QTest::newRow("another program's database with a log")
        << BadFile::ForeignDatabase << true << "another program";
    QTest::newRow("another program's punch table")
        << BadFile::ForeignDatabaseWithPunchTable << false << "another program";
    QTest::newRow("newer journal") << BadFile::NewerJournal << false << "newer version";
    QTest::newRow("damaged journal") << BadFile::DamagedJournal << false << "damaged";
}

void JournalFilesTest::badFileSetAside()
{
    QFETCH(BadFile, kind);
    QFETCH(bool, withLog);
    QFETCH(QString, reason);
    // Helpers report failure only by marking the test as failed, so the test stops here instead of
    // opening a half-built file.
    makeBadFile(kind, journalPath());
    if (QTest::currentTestFailed())
        return;
    // A log named after the file plus -wal, as SQLite names its write-ahead log; the journal must
    // treat it as part of the bad file.
    const QString logPath = journalPath() + QStringLiteral("-wal");
    if (withLog)
        writeBytes(logPath, randomBytes(1000));
    // Snapshots taken before open(), to prove the moved files are byte for byte the same.
    const QByteArray bytes = readFile(journalPath());
    const QByteArray logBytes = readFile(logPath);
    QVERIFY(!bytes.isEmpty());

    const QString expectedAside = journalPath() + QStringLiteral(".unreadable-20240305T010203Z");
    const PunchRecord record{QStringLiteral("12"), QStringLiteral("1"), 2024, 3, 5, 8, 7, 9};
    {
        // Owner Program allows the move aside. The default owner, used by the reopen below and by
        // namedFileRefused, refuses instead.
        PunchJournal journal(journalPath(), JournalFileOwner::Program);
        // The constant clock pins the suffix checked against expectedAside.
        journal.setClock(fixedNow);
        const OpenOutcome opened = journal.open();
        QCOMPARE(opened.state, JournalState::Open);
        // refused stays false because a move aside is not a refusal.
        QVERIFY(!opened.refused);
        QCOMPARE(opened.setAsidePath, expectedAside);
        QVERIFY2(opened.message.contains(expectedAside), qPrintable(opened.message));
        QVERIFY2(opened.message.contains(QStringLiteral("new journal")), qPrintable(opened.message));
        QVERIFY2(opened.message.contains(reason), qPrintable(opened.message));

        // The new journal keeps punches from the start.
        QCOMPARE(journal.recordRead(kTerminal, {record}).alreadyPosted, QList<bool>{false});
        // An empty result means the result was recorded without error, and the next read then
        // reports the punch as posted.
        QVERIFY(journal.recordResults(kTerminal, {{record, QStringLiteral("Sukses")}}).isEmpty());
        QCOMPARE(journal.recordRead(kTerminal, {record}).alreadyPosted, QList<bool>{true});
    }
    QCOMPARE(readFile(expectedAside), bytes);
    // The log moves with the file under the same name plus -wal, and only when there was a log.
    QCOMPARE(QFileInfo::exists(expectedAside + QStringLiteral("-wal")), withLog);
    if (withLog)
        QCOMPARE(readFile(expectedAside + QStringLiteral("-wal")), logBytes);
    // One set-aside file, or two with the log, and nothing else carries the marker.
    QCOMPARE(setAsideFiles(m_dir->path()).size(), withLog ? 2 : 1);

    // The new journal is sound: reopening it moves nothing and finds the posted punch.
    PunchJournal reopened(journalPath());
    const OpenOutcome again = reopened.open();
    QCOMPARE(again.state, JournalState::Open);
    // An empty message on a sound journal means no set-aside and no warning.
    QVERIFY2(again.message.isEmpty(), qPrintable(again.message));
    QCOMPARE(reopened.recordRead(kTerminal, {record}).alreadyPosted, QList<bool>{true});
    QCOMPARE(readFile(expectedAside), bytes);
}

void JournalFilesTest::setAsideTwiceInOneSecond()
{
    // Two bad files in the same clock second: the second set-aside gets "-2" appended rather than
    // replacing the first.
    const QString expected = journalPath() + QStringLiteral(".unreadable-20240305T010203Z");
    const QByteArray firstBytes = randomBytes(3000);
    const QByteArray secondBytes = randomBytes(5000);
    QStringList asides;
    for (const QByteArray &bytes : {firstBytes, secondBytes}) {
        // Each pass starts from the bad bytes alone; in the second pass this removes the journal
        // the first open created.
        QFile::remove(journalPath());
        writeBytes(journalPath(), bytes);
        // The journal is destroyed at the end of each pass, which closes the file before the next
        // remove.
        PunchJournal journal(journalPath(), JournalFileOwner::Program);
        journal.setClock(fixedNow);
        const OpenOutcome opened = journal.open();
        QCOMPARE(opened.state, JournalState::Open);
        asides << opened.setAsidePath;
    }
    QCOMPARE(asides, (QStringList{expected, expected + QStringLiteral("-2")}));
    QCOMPARE(readFile(asides.at(0)), firstBytes);
    QCOMPARE(readFile(asides.at(1)), secondBytes);
}

// A set-aside that cannot be done leaves every file where it was and the journal Unavailable. The rename
// is made to fail by the length of the file name, which holds for every user (root too): the journal's
// own name fits, the set-aside name (28 characters longer) or its log's (32) does not.
void JournalFilesTest::setAsideFails_data()
{
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<bool>("withLog");

    // 240 + 28 = 268 characters for the set-aside name, past the 255-byte name limit of common
    // file systems, while the 240-character journal name and its 244-character log name fit.
    QTest::newRow("the file cannot be renamed") << 240 << false;
    QTest::newRow("the file cannot be renamed, with its log") << 240 << true;
    // The file itself moves, its log cannot follow: the file is put back beside its log.
    QTest::newRow("its log cannot follow") << 225 << true;
}

void JournalFilesTest::setAsideFails()
{
    QFETCH(int, nameLength);
    QFETCH(bool, withLog);
    const QString path = m_dir->filePath(QString(nameLength, u'j'));
    writeBytes(path, randomBytes(4096));
    if (withLog)
        writeBytes(path + QStringLiteral("-wal"), randomBytes(1000));
    const QByteArray bytes = readFile(path);
    const QByteArray logBytes = readFile(path + QStringLiteral("-wal"));
    // File names before open(), to show that no file was added, removed or left renamed.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files, QDir::Name);

    PunchJournal journal(path, JournalFileOwner::Program);
    journal.setClock(fixedNow);
    const OpenOutcome opened = journal.open();
    QCOMPARE(opened.state, JournalState::Unavailable);
    // refused is false: the failure lies in the move, not in who owns the file.
    QVERIFY(!opened.refused);
    QVERIFY(opened.setAsidePath.isEmpty());
    QVERIFY2(opened.message.contains(QLatin1String("could not be moved aside")), qPrintable(opened.message));
    // The message gives both that the move failed and why the file was bad.
    QVERIFY2(opened.message.contains(QLatin1String("not an SQLite database")), qPrintable(opened.message));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name), before);
    QCOMPARE(readFile(path), bytes);
    QCOMPARE(readFile(path + QStringLiteral("-wal")), logBytes);

    // Nothing is kept, and nothing fails for it.
    const PunchRecord record{QStringLiteral("12"), QStringLiteral("1"), 2024, 3, 5, 8, 7, 9};
    // An Unavailable journal reports no punch as posted and records results without an error,
    // while the file stays untouched.
    QCOMPARE(journal.recordRead(kTerminal, {record}).alreadyPosted, QList<bool>{false});
    QVERIFY(journal.recordResults(kTerminal, {{record, QStringLiteral("Sukses")}}).isEmpty());
    QCOMPARE(readFile(path), bytes);
}

// A file the user named is theirs, whatever it holds: it is never renamed or changed, and the journal
// says so instead of starting a new one in its place.
void JournalFilesTest::namedFileRefused_data()
{
    QTest::addColumn<BadFile>("kind");
    QTest::addColumn<bool>("withLog");
    QTest::addColumn<QString>("reason");

    QTest::newRow("notes") << BadFile::ShortText << false << "not an SQLite database";
    QTest::newRow("random bytes with a log") << BadFile::RandomBytes << true << "not an SQLite database";
    QTest::newRow("another program's database") << BadFile::ForeignDatabase << false << "another program";
    QTest::newRow("another program's database with a log")
        << BadFile::ForeignDatabase << true << "another program";
    QTest::newRow("newer journal") << BadFile::NewerJournal << false << "newer version";
    QTest::newRow("damaged journal") << BadFile::DamagedJournal << false << "damaged";
}

void JournalFilesTest::namedFileRefused()
{
    QFETCH(BadFile, kind);
    QFETCH(bool, withLog);
    QFETCH(QString, reason);
    const QString path = m_dir->filePath(QStringLiteral("notes.txt"));
    makeBadFile(kind, path);
    if (QTest::currentTestFailed())
        return;
    if (withLog)
        writeBytes(path + QStringLiteral("-wal"), randomBytes(1000));
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files, QDir::Name);
    const QByteArray bytes = readFile(path);
    const QByteArray logBytes = readFile(path + QStringLiteral("-wal"));

    // Built without an owner, the journal treats the path as the user's file.
    PunchJournal journal(path);
    const OpenOutcome opened = journal.open();
    QCOMPARE(opened.state, JournalState::Unavailable);
    QVERIFY(opened.refused);
    QVERIFY(opened.setAsidePath.isEmpty());
    // The message names the file, the reason and that the file was left as it is.
    QVERIFY2(opened.message.contains(path), qPrintable(opened.message));
    QVERIFY2(opened.message.contains(reason), qPrintable(opened.message));
    QVERIFY2(opened.message.contains(QLatin1String("never moved or changed")), qPrintable(opened.message));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name), before);
    QCOMPARE(readFile(path), bytes);
    QCOMPARE(readFile(path + QStringLiteral("-wal")), logBytes);
    // Export gives back a non-empty string while the journal is Unavailable.
    QVERIFY(!journal.exportCsv(m_dir->filePath(QStringLiteral("export.csv"))).isEmpty());

    // The same file as the program's own journal is moved aside.
    PunchJournal own(path, JournalFileOwner::Program);
    const OpenOutcome ownOpened = own.open();
    QCOMPARE(ownOpened.state, JournalState::Open);
    QVERIFY(!ownOpened.refused);
    // The set-aside copy holds exactly the bytes that the refusal left in place.
    QCOMPARE(readFile(ownOpened.setAsidePath), bytes);
}

void JournalFilesTest::blankFileAdopted_data()
{
    // Whether the blank file starts with the SQLite header.
    QTest::addColumn<bool>("sqliteHeader");

    QTest::newRow("empty file") << false;
    QTest::newRow("SQLite database with nothing in it") << true;
}

void JournalFilesTest::blankFileAdopted()
{
    QFETCH(bool, sqliteHeader);
    // Creating and dropping a table leaves a valid SQLite file that has a header and no tables.
    if (sqliteHeader)
        runRaw(journalPath(), {"CREATE TABLE t (x)", "DROP TABLE t"});
    else
        writeBytes(journalPath(), {});
    // Confirms that the row built the file it claims to.
    QCOMPARE(readFile(journalPath()).startsWith("SQLite format 3"), sqliteHeader);

    PunchJournal journal(journalPath());
    const OpenOutcome opened = journal.open();
    // Both blank files are taken over in place as the journal: no message and no set-aside.
    QCOMPARE(opened.state, JournalState::Open);
    QVERIFY2(opened.message.isEmpty(), qPrintable(opened.message));
    QVERIFY(opened.setAsidePath.isEmpty());
    QVERIFY(setAsideFiles(m_dir->path()).isEmpty());
    const PunchRecord record{QStringLiteral("12"), QStringLiteral("1"), 2024, 3, 5, 8, 7, 9};
    QVERIFY(journal.recordRead(kTerminal, {record}).error.isEmpty());
    // The adopted file keeps the punch, still unposted.
    QCOMPARE(journal.unpostedCount(kTerminal).count, 1);
}

void JournalFilesTest::folderAtPath()
{
    // A folder, with a file inside, sits where the journal should be.
    QVERIFY(QDir().mkpath(journalPath()));
    writeBytes(journalPath() + QStringLiteral("/inside.txt"), "kept");

    PunchJournal journal(journalPath());
    const OpenOutcome opened = journal.open();
    QCOMPARE(opened.state, JournalState::Unavailable);
    QVERIFY(!opened.message.isEmpty());
    QVERIFY(opened.setAsidePath.isEmpty());
    QVERIFY(QFileInfo(journalPath()).isDir());
    QCOMPARE(readFile(journalPath() + QStringLiteral("/inside.txt")), QByteArray("kept"));
    // AllEntries, unlike setAsideFiles, would also catch a renamed folder.
    QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral("*.unreadable-*")}, QDir::AllEntries).isEmpty());
}

void JournalFilesTest::lockedJournalLeftAlone()
{
    // A sound journal another process holds exclusively can be examined only later: it is never taken
    // for a bad file. (The journal waits its busy timeout before it gives up.)
    writeJournal(journalPath(), 5);
    const QString name = QStringLiteral("holder");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        holder.setDatabaseName(journalPath());
        QVERIFY(holder.open());
        QSqlQuery query(holder);
        // In rollback-journal mode an exclusive lock keeps other connections from reading, which
        // WAL mode would not. EXCLUSIVE locking mode keeps the lock between statements.
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
        QVERIFY(query.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
        // BEGIN EXCLUSIVE takes the lock at once, and the update leaves a change pending until the
        // rollback.
        QVERIFY(query.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(query.exec(QStringLiteral("UPDATE punch SET last_result = 'held'")));

        PunchJournal journal(journalPath());
        const OpenOutcome opened = journal.open();
        // Unavailable with no set-aside: a busy file is not judged bad.
        QCOMPARE(opened.state, JournalState::Unavailable);
        QVERIFY(!opened.message.isEmpty());
        QVERIFY(opened.setAsidePath.isEmpty());
        QVERIFY(setAsideFiles(m_dir->path()).isEmpty());
        QVERIFY(QFileInfo(journalPath()).isFile());

        // The rollback discards 'held', and the close releases the lock.
        QVERIFY(query.exec(QStringLiteral("ROLLBACK")));
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);

    PunchJournal journal(journalPath());
    QCOMPARE(journal.open().state, JournalState::Open);
    // All five records written earlier are there and unposted.
    QCOMPARE(journal.unpostedCount(kTerminal).count, 5);
}

void JournalFilesTest::unwritableFolder_data()
{
    QTest::addColumn<QString>("content"); // what is in the folder before it is made read-only

    QTest::newRow("no journal yet") << "";
    // Random bytes that the journal would move aside if the folder allowed it.
    QTest::newRow("a bad file that cannot be moved") << "bad";
    QTest::newRow("a journal") << "journal";
}

void JournalFilesTest::unwritableFolder()
{
    QFETCH(QString, content);
    const QString folder = m_dir->filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/punch-journal-test.sqlite");
    if (content == QLatin1String("bad"))
        writeBytes(path, randomBytes(4096));
    else if (content == QLatin1String("journal"))
        writeJournal(path, 3);
    const QByteArray bytes = readFile(path);

    // Owner read and execute only: the folder can be listed and entered, but nothing in it can be
    // created, renamed or removed.
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner;
    QVERIFY(QFile::setPermissions(folder, readOnly));
    // Write permission comes back on every exit, early QVERIFY returns included, so the temporary
    // folder can be deleted.
    const auto restore = qScopeGuard(
        [&folder] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });

    // The suite runs as root, who would write into the folder anyway: the journal is opened by a thread
    // without that power, as any other user would open it.
    bool ignored = true;
    OpenOutcome opened;
    // The probe and the open run on the same thread, so the probe shows what that thread may do.
    // An empty return means the thread ran as a plain user.
    const QString dropped = kelvara::testsupport::runAsPlainUser([&] {
        ignored = permissionsIgnored(folder);
        PunchJournal journal(path, JournalFileOwner::Program);
        opened = journal.open();
    });
    QVERIFY2(dropped.isEmpty(), qPrintable(dropped));
    // Without this check, the outcome could come from a thread that writes into the folder anyway,
    // not from the journal facing a read-only folder.
    QVERIFY2(!ignored, "the journal's thread still writes into a read-only folder");
    QCOMPARE(opened.state, JournalState::Unavailable);
    QVERIFY(!opened.message.isEmpty());
    QVERIFY(opened.setAsidePath.isEmpty());
    // Whatever was there before is unchanged.
    QCOMPARE(readFile(path), bytes);
    // The folder holds only the journal's file, or nothing when none was written: no set-aside, no
    // log and no new journal.
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             content.isEmpty() ? QStringList() : QStringList{QFileInfo(path).fileName()});
}

// Runs with a QCoreApplication only; the moc include supplies the Q_OBJECT code of the class
// above.
QTEST_GUILESS_MAIN(JournalFilesTest)
#include "tst_journal_files.moc"
