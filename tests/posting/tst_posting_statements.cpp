// The posting's statements against a real server: values written into the text read back as the same
// values bound, rows are found by column name as the server names them, and the database's posting
// records answer for exactly the punches they hold.

#include "posting/postingrecords.h"
#include "posting/sqlstatement.h"
#include "tests/posting/postingfixture.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace kelvara::posting;

// Every slot works against the server that initTestCase starts, and they share m_db, so the later
// slots depend on that start having succeeded.
class PostingStatementsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void literalsReadBackAsBound_data();
    void literalsReadBackAsBound();
    void rowsFindColumnsByName();
    void recordedAnswersPerPunch();

private:
    // The slots reach this database through its connection name, test::TestDatabase::kConnection,
    // which PostingConnection and PostingRecords take as a string.
    test::TestDatabase m_db;
};

void PostingStatementsTest::initTestCase()
{
    QVERIFY2(m_db.start(), qPrintable(m_db.error()));
}

void PostingStatementsTest::literalsReadBackAsBound_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("written"); // false: kept as a bound value

    QTest::newRow("plain text") << QVariant(QStringLiteral("Jari 07:45")) << true;
    QTest::newRow("empty text") << QVariant(QStringLiteral("")) << true;
    // A null QString is a separate row from the empty one because the read-back compares isNull as
    // well as text, so the written form must keep NULL apart from an empty string.
    QTest::newRow("null text") << QVariant(QString()) << true;
    QTest::newRow("quote") << QVariant(QStringLiteral("O'Neil")) << true;
    QTest::newRow("backslash and quote") << QVariant(QStringLiteral("a\\' or 1=1 -- ")) << true;
    QTest::newRow("control character") << QVariant(QStringLiteral("a\nb\tc")) << true;
    QTest::newRow("Arabic and Thai") << QVariant(QStringLiteral("مرحبا สวัสดี")) << true;
    QTest::newRow("emoji") << QVariant(QStringLiteral("\U0001F600")) << true;
    QTest::newRow("number") << QVariant(qint64(-1234567890123)) << true;
    // The extremes of the 64-bit ranges check that the written digits match what the driver binds,
    // with no narrowing on either path.
    QTest::newRow("unsigned") << QVariant(quint64(18446744073709551615ULL)) << true;
    QTest::newRow("bool") << QVariant(true) << true;
    QTest::newRow("date") << QVariant(QDate(2026, 12, 13)) << true;
    QTest::newRow("null date") << QVariant(QDate()) << true;
    // This is the one row whose inlined() text is expected to be empty, so the test ends after
    // that check and never inserts it.
    QTest::newRow("double") << QVariant(2.5) << false;
}

void PostingStatementsTest::literalsReadBackAsBound()
{
    QFETCH(QVariant, value);
    QFETCH(bool, written);

    QSqlQuery q(m_db.connection());
    // The table is temporary and IF NOT EXISTS lets every data row reuse it, while the DELETE
    // empties it so each row starts with no stored values; utf8mb4 lets the emoji row store
    // without loss.
    QVERIFY2(q.exec(QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS literal_check (id INT PRIMARY KEY, "
                                   "v VARCHAR(64) CHARACTER SET utf8mb4 NULL)")) &&
                 q.exec(QStringLiteral("DELETE FROM literal_check")),
             qPrintable(q.lastError().text()));

    // The written copy gets id 2 and the bound copy id 1, so the later ORDER BY id reads the bound
    // value first; trusted(")") appends the closing bracket as plain text after the value.
    SqlStatement statement(QStringLiteral("INSERT INTO literal_check (id, v) VALUES (2, "));
    statement.value(value).trusted(QStringLiteral(")"));
    const QString inlined = statement.inlined();
    // An empty inlined() means the value could not be written into the text; the test asserts that
    // this happens exactly for the rows marked false.
    QCOMPARE(!inlined.isEmpty(), written);
    if (!written)
        return;

    // The same value bound and written in: the server must store both alike.
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO literal_check (id, v) VALUES (1, ?)")));
    q.addBindValue(value);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    // The written statement goes through PostingConnection by connection name, while q executes
    // the bound one.
    const SqlOutcome stored = PostingConnection(QString::fromLatin1(test::TestDatabase::kConnection)).run(statement);
    QVERIFY2(stored.ok(), qPrintable(stored.failure ? stored.failure->description : QString()));

    QVERIFY(q.exec(QStringLiteral("SELECT v FROM literal_check ORDER BY id")));
    QVERIFY(q.next());
    const QVariant bound = q.value(0);
    QVERIFY(q.next());
    const QVariant fromText = q.value(0);
    // Both columns are VARCHAR, so bools, dates and numbers come back as text from both paths;
    // only agreement is checked, not any particular spelling.
    QCOMPARE(fromText.isNull(), bound.isNull());
    QCOMPARE(fromText.toString(), bound.toString());
}

void PostingStatementsTest::rowsFindColumnsByName()
{
    const PostingConnection db(QString::fromLatin1(test::TestDatabase::kConnection));
    // Two columns share the name masuk, the first row's keluar is NULL and Lokasi is mixed case;
    // the UNION ALL row gives every column a value.
    const SqlOutcome read = db.run(
        SqlStatement(QStringLiteral("SELECT 1 AS masuk, NULL AS keluar, 'x' AS Lokasi, 2 AS masuk, 3 AS tgl "
                                    "UNION ALL SELECT 4, 'y', 'z', 5, 6")),
        PostingConnection::Rows::All);
    // Rows::All asks for every row, so both rows come back.
    QVERIFY(read.ok());
    QCOMPARE(read.rows.size(), 2);
    const SqlRow &second = read.rows.at(1);
    QCOMPARE(second.count(), 5);
    QCOMPARE(second.value(QStringLiteral("masuk")).toInt(), 4); // the first of two equal names
    QCOMPARE(second.value(QStringLiteral("MASUK")).toInt(), 4); // names compared as the server does
    QCOMPARE(second.text(QStringLiteral("lokasi")), QStringLiteral("z"));
    // The name "tg" is a prefix of "tgl" but finds nothing: lookup matches whole names only.
    QCOMPARE(second.value(QStringLiteral("tg")).isValid(), false);
    // An index past the five columns also yields an invalid QVariant instead of failing.
    QCOMPARE(second.value(7).isValid(), false);
    // The name keeps the server's spelling even though the lookup by "lokasi" ignored case.
    QCOMPARE(second.fieldName(2), QStringLiteral("Lokasi"));
    // A NULL column and a missing one read as an empty text on the first row.
    QCOMPARE(read.text(QStringLiteral("keluar")), QString());
    QCOMPARE(read.text(QStringLiteral("pulang")), QString());
    // The integer 3 is read through text() as "3".
    QCOMPARE(read.text(QStringLiteral("tgl")), QStringLiteral("3"));
}

// Punches of one second are told apart by number and verify mode; a time no clock shows is never
// recorded and never asked about.
void PostingStatementsTest::recordedAnswersPerPunch()
{
    const QString connection = QString::fromLatin1(test::TestDatabase::kConnection);
    PostingRecords records(connection);
    // prepare() runs before available(), and the reason for any unavailability becomes the failure
    // message.
    records.prepare();
    QVERIFY2(records.available(), qPrintable(records.unavailableReason()));
    const PostingConnection db(connection);
    // Emptying the table keeps rows from earlier runs from answering for these punches.
    QVERIFY(db.run(SqlStatement(QStringLiteral("DELETE FROM kelvara_posted_punch"))).ok());

    // Every punch falls on 2026-12-day at 07:45:second, so the records differ only in number,
    // mode, day and second.
    const auto punch = [](const char *number, const char *mode, int day, int second) {
        return PunchRecord{QString::fromLatin1(number), QString::fromLatin1(mode), 2026, 12, day, 7, 45, second};
    };
    // a, b and c fall in the same second; b differs by number and c by mode; d is a day later, and
    // e's number "10010" begins with a's "1001", so e must not match a by prefix.
    const PunchRecord a = punch("1001", "1", 7, 9), b = punch("1002", "1", 7, 9), c = punch("1001", "15", 7, 9);
    const PunchRecord d = punch("1001", "1", 8, 9), e = punch("10010", "1", 7, 9);
    // Day 32 is no date, yet it is handed to record() alongside real punches.
    const PunchRecord impossible = punch("1001", "1", 32, 9);
    QVERIFY(!records.record({{a, QStringLiteral("Sukses")}, {c, QStringLiteral("Update (Lokasi)")},
                             {impossible, QStringLiteral("Sukses")}},
                            QStringLiteral("T1")));

    QStringList results;
    // The answers line up with the request by position. Position 1 (a) reads "Sukses", position 4
    // (c) reads "Update (Lokasi)" and the repeated a at position 6 reads "Sukses" again; b,
    // impossible, d and e read null.
    QVERIFY(!records.recorded({b, a, impossible, d, c, e, a}, results));
    const QStringList expected{QString(), QStringLiteral("Sukses"), QString(), QString(),
                               QStringLiteral("Update (Lokasi)"), QString(), QStringLiteral("Sukses")};
    QCOMPARE(results, expected);
    // QStringList comparison treats a null and an empty QString as equal, so this loop checks that
    // unrecorded punches answer null and not merely empty.
    for (qsizetype i = 0; i < results.size(); ++i)
        QCOMPARE(results[i].isNull(), expected[i].isNull());

    // An empty request succeeds and clears results, which still held seven answers.
    QVERIFY(!records.recorded({}, results));
    QVERIFY(results.isEmpty());
}

QTEST_GUILESS_MAIN(PostingStatementsTest)
#include "tst_posting_statements.moc"
