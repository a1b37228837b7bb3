// The local enrolment database: where it lives, created when missing and for its user alone, refused
// clearly when the file is not one, and the model the window lists its rows with.

#include "enrolment/enrolldatabase.h"
#include "enrolment/enrolltablemodel.h"
#include "tests/support/plainuser.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace kelvara::enrolment;

namespace {

EnrollRow item(qint32 enroll, qint32 finger, qint32 password = 0, QByteArray fpData = {})
{
    EnrollRow row;
    row.eMachineNumber = 1;
    row.enrollNumber = enroll;
    row.fingerNumber = finger;
    row.privilege = enroll % 3;
    row.password = password;
    row.fpData = std::move(fpData);
    return row;
}

int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The most open mode a process can ask for, so that only the program's own choice narrows it.
class OpenUmask
{
public:
    OpenUmask() : m_before(::umask(0)) {}
    ~OpenUmask() { ::umask(m_before); }

private:
    mode_t m_before;
};

} // namespace

class TestEnrolmentDatabase : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    void location_data()
    {
        QTest::addColumn<bool>("programDirWritable");
        QTest::newRow("beside the program") << true;
        QTest::newRow("per-user data folder") << false;
    }

    void location()
    {
        QFETCH(bool, programDirWritable);
        const QString program = m_dir.filePath(QStringLiteral("program"));
        QVERIFY(QDir().mkpath(program));
        QVERIFY(QFile::setPermissions(program, programDirWritable
                                                   ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                   : QFile::ReadOwner | QFile::ExeOwner));
        const auto restore = qScopeGuard([&program] {
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        const QString data = m_dir.filePath(QStringLiteral("data"));
        const QString expected =
            (programDirWritable ? program : data) + QStringLiteral("/datEnrollDat.sqlite");

        // The suite runs as root, who may write into any folder: the path is chosen by a thread without
        // that power, as the program run by any other user chooses it.
        bool programWritable = !programDirWritable;
        QString chosen;
        const QString dropped = kelvara::testsupport::runAsPlainUser([&] {
            programWritable = QFileInfo(program).isWritable();
            chosen = EnrollDatabase::pathFor(program, data);
        });
        QVERIFY2(dropped.isEmpty(), qPrintable(dropped));
        QCOMPARE(programWritable, programDirWritable);
        QCOMPARE(chosen, expected);
    }

    void missingProgramFolderFallsBack()
    {
        const QString data = m_dir.filePath(QStringLiteral("data"));
        QCOMPARE(EnrollDatabase::pathFor(m_dir.filePath(QStringLiteral("gone")), data),
                 data + QStringLiteral("/datEnrollDat.sqlite"));
    }

    // The first Get All needs no preparation: folder, file and table are made, then written and read.
    void createdWhenMissing()
    {
        const QString path = m_dir.filePath(QStringLiteral("new/folder/datEnrollDat.sqlite"));
        {
            EnrollDatabase db(path);
            QCOMPARE(db.open(), QString());
            QCOMPARE(db.count(), 0);
            QVERIFY(db.begin());
            const QByteArray fp(1771, '\x01');
            QVERIFY(db.insert(item(5, 0, 0, fp)) > 0);
            QVERIFY(db.insert(item(5, 11, 445566)) > 0);
            QVERIFY(db.commit());
            QVERIFY(db.contains(1, 5, 0));
            QVERIFY(db.contains(1, 5, 11));
            QVERIFY(!db.contains(1, 5, 1));
            QVERIFY(!db.contains(2, 5, 0));
        }
        EnrollDatabase again(path);
        QCOMPARE(again.open(), QString());
        const QList<EnrollRow> keys = again.keys();
        QCOMPARE(keys.size(), 2);
        QCOMPARE(keys.at(1).password, 445566);
        QVERIFY(keys.at(0).fpData.isEmpty()); // keys leave the templates in the file
        const auto full = again.row(keys.at(0).id);
        QVERIFY(full);
        QCOMPARE((*full).fpData, QByteArray(1771, '\x01'));
        QVERIFY(again.deleteAll());
        QCOMPARE(again.count(), 0);
    }

    // Fingerprint templates and passwords: the file is made readable by its user alone, and so is every
    // folder made for it. SQLite's journal beside it, there while a pass writes, takes the file's mode.
    void createdForTheUserAlone()
    {
        const OpenUmask umask;
        const QString folder = m_dir.filePath(QStringLiteral("private"));
        const QString path = folder + QStringLiteral("/deeper/datEnrollDat.sqlite");
        EnrollDatabase db(path);
        QCOMPARE(db.open(), QString());
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(folder + QStringLiteral("/deeper")), 0700);
        QCOMPARE(modeOf(m_dir.path()), 0700); // QTemporaryDir's own

        QVERIFY(db.begin());
        QVERIFY(db.insert(item(5, 0, 0, QByteArray(1771, '\x01'))) > 0);
        QCOMPARE(modeOf(path + QStringLiteral("-journal")), 0600);
        QVERIFY(db.commit());
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(db.count(), 1);
    }

    // What exists was set up by its owner: an empty file the owner made for the database, or one that
    // holds it already, keeps its mode, and so does its folder.
    void existingFileKeepsItsMode_data()
    {
        QTest::addColumn<bool>("holdsRows");
        QTest::newRow("empty file") << false;
        QTest::newRow("a database already") << true;
    }

    void existingFileKeepsItsMode()
    {
        QFETCH(bool, holdsRows);
        const OpenUmask umask;
        const QString folder = m_dir.filePath(QStringLiteral("shared-%1").arg(holdsRows));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup));
        const QString path = folder + QStringLiteral("/datEnrollDat.sqlite");
        if (holdsRows) {
            EnrollDatabase first(path);
            QCOMPARE(first.open(), QString());
            QVERIFY(first.insert(item(7, 1)) > 0);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QCOMPARE(modeOf(path), 0640);

        EnrollDatabase db(path);
        QCOMPARE(db.open(), QString());
        QVERIFY(db.insert(item(8, 1)) > 0);
        QCOMPARE(db.count(), holdsRows ? 2 : 1);
        QCOMPARE(modeOf(path), 0640);
        QCOMPARE(modeOf(folder), 0750);
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("tableSql");
        QTest::newRow("not a database") << QByteArray("this is a text file, not a database\n") << QString();
        QTest::newRow("a table of another shape")
            << QByteArray() << QStringLiteral("CREATE TABLE tblEnroll (EnrollNumber INTEGER, Name TEXT)");
    }

    void refusedFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, tableSql);
        const QString path = m_dir.filePath(QStringLiteral("%1.sqlite").arg(QTest::currentDataTag()));
        if (!tableSql.isEmpty()) {
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("shape"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(tableSql));
            db.close();
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("shape"));
        EnrollDatabase db(path);
        const QString error = db.open();
        QVERIFY(error.contains(path));
        QVERIFY(!db.isOpen());
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content); // the file is left as it was
        }
    }

    // Rows arrive in batches at the end, as a pass commits them; a reset replaces them all.
    void model()
    {
        EnrollTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QList<EnrollRow> batch;
        for (int i = 1; i <= 1200; ++i)
            batch << item(i, i % 2);
        model.append(batch.mid(0, 500));
        model.append(batch.mid(500));
        QCOMPARE(model.rowCount(), 1200);
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("EnrollNumber"));
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Privilige"));
        QCOMPARE(model.index(1199, 1).data().toInt(), 1200);
        QCOMPARE(model.index(0, 2).data().toInt(), 1);
        model.reset(batch.mid(0, 3));
        QCOMPARE(model.rowCount(), 3);
        model.reset({});
        QCOMPARE(model.rowCount(), 0);

        LineListModel lines;
        QAbstractItemModelTester lineTester(&lines, QAbstractItemModelTester::FailureReportingMode::QtTest);
        lines.append({QStringLiteral("a"), QStringLiteral("b")});
        lines.append({QStringLiteral("c")});
        QCOMPARE(lines.lines(), (QStringList{"a", "b", "c"}));
        lines.clear();
        QCOMPARE(lines.rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEnrolmentDatabase)
#include "tst_enrolment_database.moc"
