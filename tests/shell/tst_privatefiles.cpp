// The files that hold the terminal's password (the settings) and every punch (the journal) are created
// readable by their user alone, and so are the folders the program creates for them.

#include "journal/privatefiles.h"
#include "journal/punchjournal.h"
#include "seams/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace kelvara;

namespace {

int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Writes the way the program does: the settings through the settings store, the journal by a pull's
// first batch (which also brings the -wal and -shm files into being; they last while `journal` is open).
// Returns the files written.
QStringList writeSecrets(const QString &kind, const QString &folder,
                         std::unique_ptr<journal::PunchJournal> &journal)
{
    if (kind == u"settings") {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
        seams::SettingsStore store(QStringLiteral("tst_privatefiles"));
        store.write(QStringLiteral("PWD"), QStringLiteral("1234"));
        store.write(QStringLiteral("IP"), QStringLiteral("10.0.0.7")); // a rewrite
        return {seams::SettingsStore::filePath()};
    }
    const QString path = folder + QStringLiteral("/Kelvara/punch-journal-tst.sqlite");
    journal = std::make_unique<journal::PunchJournal>(path);
    if (journal->open().state != journal::JournalState::Open)
        return {};
    const posting::PunchRecord record{QStringLiteral("1001"), QStringLiteral("1"), 2024, 5, 6, 7, 45, 0};
    if (!journal->recordRead(QStringLiteral("terminal"), {record}).error.isEmpty())
        return {};
    return {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<journal::PunchJournal> m_journal;

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { m_journal.reset(); }

    void createdForTheUserAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("settings") << "settings";
        QTest::newRow("punch journal") << "journal";
    }

    void createdForTheUserAlone()
    {
        QFETCH(QString, kind);
        QTemporaryDir root;
        // Two missing levels above the program's own folder: every one the program creates is private.
        const QString folder = root.filePath(QStringLiteral("missing/deeper"));
        const QStringList files = writeSecrets(kind, folder, m_journal);
        QVERIFY(!files.isEmpty());
        for (const QString &file : files) {
            QVERIFY2(file.startsWith(folder + QStringLiteral("/Kelvara/")), qPrintable(file));
            QCOMPARE(modeOf(file), 0600);
        }
        for (const QString &created : {QStringLiteral("missing"), QStringLiteral("missing/deeper"),
                                       QStringLiteral("missing/deeper/Kelvara")})
            QCOMPARE(modeOf(root.filePath(created)), 0700);
        QCOMPARE(modeOf(root.path()), 0700); // QTemporaryDir's own
    }

    // What exists was set up by its owner; the program does not change it.
    void existingOnesKeepTheirMode_data() { createdForTheUserAlone_data(); }

    void existingOnesKeepTheirMode()
    {
        QFETCH(QString, kind);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Kelvara")));
        QVERIFY(QFile::setPermissions(folder + QStringLiteral("/Kelvara"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup));
        const QString file =
            folder + (kind == u"settings" ? QStringLiteral("/Kelvara/TAVU.ini")
                                          : QStringLiteral("/Kelvara/punch-journal-tst.sqlite"));
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        existing.close();
        QCOMPARE(modeOf(file), 0640);

        QCOMPARE(writeSecrets(kind, folder, m_journal).value(0), file);
        QCOMPARE(modeOf(file), 0640);
        QCOMPARE(modeOf(folder + QStringLiteral("/Kelvara")), 0750);
    }

    void reasonWhenTheFolderCannotBeMade()
    {
        QTemporaryDir root;
        const QString blocker = root.filePath(QStringLiteral("file"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString error = journal::makePrivateFile(blocker + QStringLiteral("/sub/secret"));
        QVERIFY2(error.contains(blocker), qPrintable(error));
        QVERIFY(!QFile::exists(blocker + QStringLiteral("/sub/secret")));
    }
};

QTEST_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
