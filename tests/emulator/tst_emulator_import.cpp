// Importing users and attendance records: good lines are kept, bad ones are reported by line and skipped.

#include "emulator/importer.h"
#include "emulator/terminalmemory.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara::emulator;
using namespace kelvara::terminal;

// Each test function gets a fresh TerminalMemory from init(), so users and records imported by one
// test are never seen by the next.
class TestEmulatorImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before every test function; if opening fails, QVERIFY2 fails that test
    // with the error text from open().
    void init();
    void csvKeepsGoodLines();
    void csvReportsBadLines_data();
    void csvReportsBadLines();
    void csvOverlongLine();
    void jsonKeepsGoodRecords();
    void jsonThatCannotBeUsed_data();
    void jsonThatCannotBeUsed();
    void fileByExtension_data();
    void fileByExtension();
    void passwordPacking_data();
    void passwordPacking();

private:
    // Wraps the bytes in a read-only QBuffer so the importer reads them like an opened file; the
    // report starts empty on each call, so its counts cover this text only.
    ImportReport importCsv(const QByteArray &text);
    std::unique_ptr<TerminalMemory> m_memory;
};

void TestEmulatorImport::init()
{
    m_memory = std::make_unique<TerminalMemory>();
    QString error;
    QVERIFY2(m_memory->open(QStringLiteral(":memory:"), &error), qPrintable(error));
}

ImportReport TestEmulatorImport::importCsv(const QByteArray &text)
{
    // The copy is needed because QBuffer takes a pointer to a non-const QByteArray, while the
    // argument is const.
    QByteArray data = text;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    ImportReport report;
    Importer(*m_memory).importCsv(buffer, report);
    return report;
}

void TestEmulatorImport::csvKeepsGoodLines()
{
    // The header, the line starting with '#' and the blank line must all pass without a problem
    // being reported. A quoted field keeps its comma, empty trailing fields are allowed, and the
    // last record leaves out the verify mode entirely.
    const ImportReport report = importCsv("kind,enroll,name_or_time,privilege_or_verify,card,password\n"
                                          "# demo staff\n"
                                          "user,1001,\"Santoso, Budi\",1,445566,1234\n"
                                          "user,1002,Siti,,,\n"
                                          "\n"
                                          "record,1001,2024-05-06 07:55:00,1\n"
                                          "record,1002,2024-05-06 16:02:30,257\n"
                                          "record,1002,2024-05-06 16:03:00\n");
    QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join(u'\n')));
    QCOMPARE(report.users, 2);
    QCOMPARE(report.records, 3);

    const User *budi = m_memory->users().find(1001);
    QVERIFY(budi);
    QCOMPARE(budi->name, QStringLiteral("Santoso, Budi"));
    QCOMPARE(budi->privilege, 1);
    QCOMPARE(budi->items.at(kBackupCard).value, 445566);
    // Each password digit d becomes the nibble d+1, with the first digit in the lowest nibble:
    // "1234" gives 2,3,4,5 from low to high, which is 0x5432. The passwordPacking rows follow the
    // same rule.
    QCOMPARE(budi->items.at(kBackupPassword).value, 0x5432);
    QVERIFY(m_memory->users().find(1002));

    const QList<GLogRecord> &log = m_memory->logs().attendance();
    QCOMPARE(log.size(), 3);
    // 257 is 1*256 + 1 and is kept as given. The "in/out state 6" row shows that 6*256 + 1 = 1537
    // is refused, so only some values are allowed in the upper byte.
    QCOMPARE(log.at(1).verifyMode, 257);
    QCOMPARE(log.at(1).time.toDateTime(), QDateTime(QDate(2024, 5, 6), QTime(16, 2, 30)));
    QCOMPARE(log.at(2).verifyMode, 1); // verify mode left out: fingerprint
}

void TestEmulatorImport::csvReportsBadLines_data()
{
    // Each row is one bad line. The test checks that it is refused alone, without stopping the
    // import.
    QTest::addColumn<QByteArray>("badLine");

    QTest::newRow("unknown kind") << QByteArray("visitor,5,Ann");
    QTest::newRow("enroll not a number") << QByteArray("user,abc,Ann");
    QTest::newRow("enroll 0") << QByteArray("user,0,Ann");
    QTest::newRow("privilege 4") << QByteArray("user,5,Ann,4");
    QTest::newRow("negative card") << QByteArray("user,5,Ann,0,-3");
    QTest::newRow("password letters") << QByteArray("user,5,Ann,0,0,12a4");
    QTest::newRow("password too long") << QByteArray("user,5,Ann,0,0,1234567");
    QTest::newRow("too many fields") << QByteArray("user,5,Ann,0,0,1,extra");
    QTest::newRow("unterminated quote") << QByteArray("user,5,\"Ann");
    QTest::newRow("bad time") << QByteArray("record,5,2024-02-30 07:00:00");
    QTest::newRow("time without seconds") << QByteArray("record,5,2024-02-03 07:00");
    QTest::newRow("in/out state 6") << QByteArray("record,5,2024-02-03 07:00:00,1537");
    QTest::newRow("record too short") << QByteArray("record,5");
}

void TestEmulatorImport::csvReportsBadLines()
{
    QFETCH(QByteArray, badLine);
    const ImportReport report = importCsv("user,1,First\n" + badLine + "\nrecord,1,2024-01-02 08:00:00\n");
    QCOMPARE(report.problems.size(), 1);
    QVERIFY2(report.problems.at(0).startsWith(QStringLiteral("line 2:")), qPrintable(report.problems.at(0)));
    QCOMPARE(report.users, 1);
    QCOMPARE(report.records, 1);
    // The counts in the report and the contents of the memory are checked separately, so a refused
    // line is proved to be neither counted nor stored.
    QCOMPARE(m_memory->users().users().size(), size_t(1));
    QCOMPARE(m_memory->logs().attendance().size(), 1);
}

void TestEmulatorImport::csvOverlongLine()
{
    const QByteArray longName(Importer::kMaxLineLength * 3, 'x');
    const ImportReport report = importCsv("user,1,First\nuser,2," + longName + "\nuser,3,Third\n");
    QCOMPARE(report.problems.size(), 1);
    QVERIFY(report.problems.at(0).startsWith(QStringLiteral("line 2:")));
    QCOMPARE(report.users, 2);
    QVERIFY(m_memory->users().find(3));
}

void TestEmulatorImport::jsonKeepsGoodRecords()
{
    // Four entries are bad: users[1] gives its enroll as a string, users[3] is not an object,
    // records[1] has an unreadable time and records[3] has an enroll that is not an integer.
    // Problems are named by array and index, in document order. The password "0" packs to 1.
    const QByteArray json = R"({
        "users": [
            {"enroll": 2001, "name": "Agus", "privilege": 0, "card": 778899},
            {"enroll": "2002", "name": "Not a number"},
            {"enroll": 2003, "name": "Rina", "password": "0"},
            7
        ],
        "records": [
            {"enroll": 2001, "time": "2024-05-06 07:31:00", "verify_mode": 3},
            {"enroll": 2001, "time": "yesterday"},
            {"enroll": 2003, "time": "2024-05-06 07:40:00"},
            {"enroll": 2.5, "time": "2024-05-06 07:40:00"}
        ]
    })";
    ImportReport report;
    QString error;
    // The return value concerns the document as a whole. It is true here even though four entries
    // fail, because entry failures only go into the report.
    QVERIFY2(Importer(*m_memory).importJson(json, report, &error), qPrintable(error));
    QCOMPARE(report.users, 2);
    QCOMPARE(report.records, 2);
    QCOMPARE(report.problems.size(), 4);
    QVERIFY(report.problems.at(0).startsWith(QStringLiteral("users[1]:")));
    QVERIFY(report.problems.at(1).startsWith(QStringLiteral("users[3]:")));
    QVERIFY(report.problems.at(2).startsWith(QStringLiteral("records[1]:")));
    QVERIFY(report.problems.at(3).startsWith(QStringLiteral("records[3]:")));
    QCOMPARE(m_memory->users().find(2001)->items.at(kBackupCard).value, 778899);
    QCOMPARE(m_memory->users().find(2003)->items.at(kBackupPassword).value, 1);
    QCOMPARE(m_memory->logs().attendance().at(0).verifyMode, 3);
}

void TestEmulatorImport::jsonThatCannotBeUsed_data()
{
    QTest::addColumn<QByteArray>("json");
    // Each row fails as a whole document: it is not JSON, its top level is not an object, or
    // "users" is not an array. importJson must then return false, set an error and store nothing.
    QTest::newRow("not json") << QByteArray("{\"users\": [");
    QTest::newRow("array at the top") << QByteArray("[]");
    QTest::newRow("users not an array") << QByteArray("{\"users\": {}}");
}

void TestEmulatorImport::jsonThatCannotBeUsed()
{
    QFETCH(QByteArray, json);
    ImportReport report;
    QString error;
    QVERIFY(!Importer(*m_memory).importJson(json, report, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(m_memory->users().users().empty());
}

void TestEmulatorImport::fileByExtension_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<int>("records");

    // The extension is matched without regard to case, so ".CSV" is accepted. A ".txt" file is
    // refused even though its content is valid CSV.
    QTest::newRow("csv") << "punches.CSV" << QByteArray("record,1,2024-01-02 08:00:00\n") << true << 1;
    QTest::newRow("json") << "punches.json"
                          << QByteArray(R"({"records":[{"enroll":1,"time":"2024-01-02 08:00:00"}]})") << true << 1;
    QTest::newRow("other extension") << "punches.txt" << QByteArray("record,1,2024-01-02 08:00:00\n") << false << 0;
    QTest::newRow("missing file") << "" << QByteArray() << false << 0;
}

void TestEmulatorImport::fileByExtension()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(bool, usable);
    QFETCH(int, records);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // With no file name in the row, the path names a .csv file that is never created. The
    // extension is acceptable, so only the file's absence can make the import fail.
    QString path = dir.filePath(QStringLiteral("missing.csv"));
    if (!fileName.isEmpty()) {
        path = dir.filePath(fileName);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ImportReport report;
    QString error;
    QCOMPARE(Importer(*m_memory).importFile(path, report, &error), usable);
    // The error text must be empty exactly when the import was usable.
    QCOMPARE(error.isEmpty(), usable);
    QCOMPARE(m_memory->logs().attendance().size(), records);
}

void TestEmulatorImport::passwordPacking_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<qint32>("packed"); // -1: refused

    QTest::newRow("1234") << "1234" << 0x5432;
    QTest::newRow("0") << "0" << 1;
    QTest::newRow("six nines") << "999999" << 0xAAAAAA;
    QTest::newRow("seven digits") << "1234567" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("letter") << "12x" << -1;
}

void TestEmulatorImport::passwordPacking()
{
    QFETCH(QString, digits);
    QFETCH(qint32, packed);
    // value_or(-1) turns a refused password into the -1 used by the data rows, so one column
    // covers both outcomes.
    QCOMPARE(packPassword(digits).value_or(-1), packed);
}

QTEST_GUILESS_MAIN(TestEmulatorImport)
#include "tst_emulator_import.moc"
