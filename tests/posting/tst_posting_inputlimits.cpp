// What the attendance tables can hold of the location and the work-unit list: the widths read from a
// private server whose columns each case sets, and the refusals measured the way the server measures,
// checked against what the server itself takes.

#include "posting/inputlimits.h"
#include "tests/posting/postingfixture.h"
#include "posting/sqlstatement.h"
#include "posting/workunitlist.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace kelvara::posting;

namespace {

// Column definitions that setColumns writes into tbRwKehadiran.lokasi, lokasi_keluar and skpd, and
// into tbPegawai.skpd, in that order. The defaults are the test schema's own, which cleanup
// restores. A brace list with fewer values keeps the later defaults, so the `narrow` of
// readOncePerDatabase changes only the two location columns.
struct Columns
{
    QString lokasi = QStringLiteral("VARCHAR(100) NULL");
    QString lokasiKeluar = QStringLiteral("VARCHAR(100) NULL");
    QString daySkpd = QStringLiteral("VARCHAR(20) NULL");
    QString employeeSkpd = QStringLiteral("VARCHAR(20) NOT NULL");
};

QString varchar(int width)
{
    // A nullable VARCHAR definition; for example, varchar(60) gives "VARCHAR(60) NULL".
    return QStringLiteral("VARCHAR(%1) NULL").arg(width);
}

// "11,1,1,...": a list of `characters` characters (at least 2) of one-digit codes.
QString listOf(qsizetype characters)
{
    // Starts with "11" for an even length or "1" for an odd one, and each ",1" adds two
    // characters, so the loop stops at exactly `characters`. For example, 5 gives "1,1,1" and 6
    // gives "11,1,1".
    QString list = characters % 2 == 0 ? QStringLiteral("11") : QStringLiteral("1");
    while (list.size() < characters)
        list += QStringLiteral(",1");
    return list;
}

} // namespace

// Lets QTest::addColumn<Columns> and QFETCH carry the struct as a row's data.
Q_DECLARE_METATYPE(Columns)

class PostingInputLimitsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsTheServersWidths_data();
    void readsTheServersWidths();
    void unreadableWidthsRefuseNothing_data();
    void unreadableWidthsRefuseNothing();
    void refusesWhatTheServerRefuses_data();
    void refusesWhatTheServerRefuses();
    void listTooLongForOneStatement_data();
    void listTooLongForOneStatement();
    void readOncePerDatabase();

private:
    bool setColumns(const Columns &columns);
    // Whether the server stores `location` as a day row's arrival and departure location and each code
    // as a day row's and an employee's unit; every row is taken out again.
    bool serverTakes(const QString &location, const QStringList &codes, QString &refused);

    test::TestDatabase m_db;
};

void PostingInputLimitsTest::initTestCase()
{
    QVERIFY2(m_db.start(), qPrintable(m_db.error()));
}

void PostingInputLimitsTest::init()
{
    // The connection is opened again before every case because a case may have closed it, as
    // unreadableWidthsRefuseNothing does.
    QVERIFY2(m_db.open(), qPrintable(m_db.error()));
    QVERIFY2(m_db.clear(), qPrintable(m_db.error()));
}

void PostingInputLimitsTest::cleanup()
{
    // Reopens first, since the case may have left the connection closed. It then puts back the
    // default widths, so each case starts from the test schema whatever it altered.
    QVERIFY2(m_db.open(), qPrintable(m_db.error()));
    QVERIFY(m_db.clear());
    QVERIFY2(setColumns(Columns{}), qPrintable(m_db.server().error())); // the test schema's own
}

bool PostingInputLimitsTest::setColumns(const Columns &c)
{
    // Both tables are altered by one execute call, with the statements separated by ';'. The
    // four-string arg() fills %1 to %4 in a single pass.
    return m_db.server().execute(
        QStringLiteral("ALTER TABLE tbRwKehadiran MODIFY lokasi %1, MODIFY lokasi_keluar %2, MODIFY skpd %3; "
                       "ALTER TABLE tbPegawai MODIFY skpd %4")
            .arg(c.lokasi, c.lokasiKeluar, c.daySkpd, c.employeeSkpd));
}

bool PostingInputLimitsTest::serverTakes(const QString &location, const QStringList &codes, QString &refused)
{
    QSqlQuery q(m_db.connection());
    bool taken = true;
    // Prepares and binds each value in order. A failing statement appends the server's own error
    // text and marks the call as not taken, but the later statements still run, so every code is
    // tried.
    const auto run = [&](const QString &sql, const QVariantList &binds) {
        q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec()) {
            refused += q.lastError().databaseText() + u'\n';
            taken = false;
        }
    };
    // The same location goes into both the arrival column and the departure column, so the
    // narrower of the two is the one that refuses it.
    run(QStringLiteral("INSERT INTO tbRwKehadiran (id_contact, tgl, lokasi, lokasi_keluar) VALUES ('1', "
                       "CURDATE(), ?, ?)"),
        {location, location});
    for (qsizetype i = 0; i < codes.size(); ++i) {
        // Each code is stored once as a day row's unit and once as an employee's unit, so either
        // unit column can refuse it.
        run(QStringLiteral("INSERT INTO tbRwKehadiran (id_contact, tgl, skpd) VALUES ('1', CURDATE(), ?)"),
            {codes[i]});
        // Employee ids P0, P1, … differ for each code in the list.
        run(QStringLiteral("INSERT INTO tbPegawai (idtbPegawai, skpd) VALUES (?, ?)"),
            {QStringLiteral("P%1").arg(i), codes[i]});
    }
    // False if the rows could not be cleared, even when every insert was taken.
    return m_db.clear() && taken;
}

void PostingInputLimitsTest::readsTheServersWidths_data()
{
    QTest::addColumn<Columns>("columns");
    QTest::addColumn<QString>("locationColumn"); // empty: no limit known
    QTest::addColumn<int>("locationWidth");
    QTest::addColumn<QString>("unitColumn");
    QTest::addColumn<int>("unitWidth");

    // When both columns have the same width, the limit is named after the arrival column and the
    // unqualified skpd. A table-qualified name appears only when the two unit columns differ, and
    // it names the narrower one.
    QTest::newRow("the test schema") << Columns{} << "lokasi" << 100 << "skpd" << 20;
    // The departure column's 60 is narrower than the arrival column's 150, so it sets the limit;
    // the unit columns keep their default width of 20.
    QTest::newRow("a narrower departure location")
        << Columns{varchar(150), varchar(60)} << "lokasi_keluar" << 60 << "skpd" << 20;
    // A fixed-width CHAR column counts by its declared width, just as VARCHAR does.
    QTest::newRow("a narrower arrival location, fixed width")
        << Columns{QStringLiteral("CHAR(40) NULL"), varchar(60)} << "lokasi" << 40 << "skpd" << 20;
    QTest::newRow("employees' units narrower")
        << Columns{varchar(100), varchar(100), varchar(30), QStringLiteral("VARCHAR(12) NOT NULL")}
        << "lokasi" << 100 << "tbPegawai.skpd" << 12;
    // Here the day rows' CHAR(8) is narrower than the employees' 12, so the limit is named
    // tbRwKehadiran.skpd.
    QTest::newRow("day rows' units narrower")
        << Columns{varchar(100), varchar(100), QStringLiteral("CHAR(8) NULL"),
                   QStringLiteral("VARCHAR(12) NOT NULL")}
        << "lokasi" << 100 << "tbRwKehadiran.skpd" << 8;
    // Columns without a width in characters give no limit of their own; the other column still does.
    QTest::newRow("one location column TEXT, one unit column a number")
        << Columns{QStringLiteral("TEXT NULL"), varchar(80), QStringLiteral("INT NULL"),
                   QStringLiteral("VARCHAR(12) NOT NULL")}
        << "lokasi_keluar" << 80 << "tbPegawai.skpd" << 12;
    // With no width in either pair, both limits are absent, which the row shows as an empty column
    // name and a width of 0.
    QTest::newRow("both TEXT, both numbers")
        << Columns{QStringLiteral("TEXT NULL"), QStringLiteral("TEXT NULL"), QStringLiteral("INT NULL"),
                   QStringLiteral("INT NOT NULL")}
        << "" << 0 << "" << 0;
}

void PostingInputLimitsTest::readsTheServersWidths()
{
    QFETCH(Columns, columns);
    QFETCH(QString, locationColumn);
    QFETCH(int, locationWidth);
    QFETCH(QString, unitColumn);
    QFETCH(int, unitWidth);
    QVERIFY2(setColumns(columns), qPrintable(m_db.server().error()));

    const InputLimits limits = InputLimits::read(QLatin1String(test::TestDatabase::kConnection));
    // A limit must be present exactly when a column name is expected.
    QCOMPARE(limits.location.has_value(), !locationColumn.isEmpty());
    if (limits.location) {
        QCOMPARE(limits.location->column, locationColumn);
        QCOMPARE(limits.location->characters, locationWidth);
    }
    QCOMPARE(limits.workUnit.has_value(), !unitColumn.isEmpty());
    if (limits.workUnit) {
        QCOMPARE(limits.workUnit->column, unitColumn);
        QCOMPARE(limits.workUnit->characters, unitWidth);
    }
}

void PostingInputLimitsTest::unreadableWidthsRefuseNothing_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::addColumn<QString>("connection");
    // Both cases leave the widths unread: one reads over a connection that is closed, and the
    // other names a connection that was never added.
    QTest::newRow("closed connection") << true << QString::fromLatin1(test::TestDatabase::kConnection);
    QTest::newRow("no such connection") << false << QStringLiteral("never-added");
}

void PostingInputLimitsTest::unreadableWidthsRefuseNothing()
{
    QFETCH(bool, closeFirst);
    QFETCH(QString, connection);
    if (closeFirst)
        m_db.connection().close();

    const InputLimits limits = InputLimits::read(connection);
    QVERIFY(!limits.location);
    QVERIFY(!limits.workUnit);
    // With no limits known, even a 500-character location and a 300-character code give an empty
    // refusal, meaning the input is taken.
    QCOMPARE(limits.refusal(QString(500, u'x'), QStringLiteral("'%1',1021").arg(QString(300, u'A'))),
             QString());
}

void PostingInputLimitsTest::refusesWhatTheServerRefuses_data()
{
    QTest::addColumn<Columns>("columns");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("workUnits");
    QTest::addColumn<QString>("refusal"); // empty: taken

    // Every case but two uses a 10-character limit on both location columns and a 5-character
    // limit on both unit columns.
    const Columns narrow{varchar(10), varchar(10), varchar(5), QStringLiteral("VARCHAR(5) NOT NULL")};
    const QString tooLongLocation =
        QStringLiteral("Lokasi terlalu panjang: 11 karakter, kolom lokasi menampung 10.");

    // "Kantor ABC" is exactly 10 characters and 'A0123' is 5, so both sit right at their limits.
    QTest::newRow("both at their limit") << narrow << "Kantor ABC"
                                         << "1021,'A0123'"
                                         << "";
    QTest::newRow("empty location") << narrow << ""
                                    << "1021"
                                    << "";
    QTest::newRow("location one over") << narrow << "Kantor ABCD"
                                       << "1021" << tooLongLocation;
    // The departure column's 10 is narrower than the arrival column's 12, so the refusal names
    // lokasi_keluar.
    QTest::newRow("departure location narrower")
        << Columns{varchar(12), varchar(10), varchar(5), QStringLiteral("VARCHAR(5) NOT NULL")}
        << "Kantor ABCD"
        << "1021"
        << "Lokasi terlalu panjang: 11 karakter, kolom lokasi_keluar menampung 10.";
    // Characters, not bytes: two bytes each in UTF-8, four outside the basic plane (two UTF-16 units).
    QTest::newRow("accented, at the limit") << narrow << QStringLiteral("Kantör Ütå") << "1021"
                                            << "";
    QTest::newRow("accented, one over")
        << narrow << QStringLiteral("Kantör Ütåä") << "1021" << tooLongLocation;
    // Counted as 7 + 3 = 10 characters, although the QString holds 13 UTF-16 units.
    QTest::newRow("emoji, at the limit") << narrow << QStringLiteral("Kantor 🏢🏫🏥") << "1021"
                                         << "";
    QTest::newRow("emoji, one over") << narrow << QStringLiteral("Kantor 🏢🏫🏥🏦") << "1021" << tooLongLocation;
    // The server cuts spaces off the end of a text too long for its column without refusing it.
    QTest::newRow("trailing spaces past the limit") << narrow << "Kantor ABC   "
                                                    << "1021"
                                                    << "";
    QTest::newRow("code one over")
        << narrow << "Kantor A"
        << "1021,'A01234'"
        << "ID Satuan Kerja terlalu panjang: kode \"A01234\" 6 karakter, kolom skpd menampung 5.";
    // The leading zeros belong to the code as it was written, so "001021" counts as 6 characters,
    // one over 5.
    QTest::newRow("a number's leading zeros are written too")
        << narrow << "Kantor A"
        << "001021"
        << "ID Satuan Kerja terlalu panjang: kode \"001021\" 6 karakter, kolom skpd menampung 5.";
    QTest::newRow("accented code at the limit") << narrow << "Kantor A" << QStringLiteral("'Ütåäö'") << "";
    // 'A0123' fits both unit columns, but 'B01234' exceeds the employees' 5 while fitting the day
    // rows' 8. Because the two widths differ, the message names tbPegawai.skpd.
    QTest::newRow("employees' units narrower")
        << Columns{varchar(10), varchar(10), varchar(8), QStringLiteral("VARCHAR(5) NOT NULL")} << "Kantor A"
        << "'A0123','B01234'"
        << "ID Satuan Kerja terlalu panjang: kode \"B01234\" 6 karakter, kolom tbPegawai.skpd menampung 5.";
    // The code must appear in the message exactly as written, %2%3%4 and all, without being filled
    // in.
    QTest::newRow("a code that looks like a placeholder")
        << narrow << "Kantor A"
        << "'A%2%3%4'"
        << "ID Satuan Kerja terlalu panjang: kode \"A%2%3%4\" 7 karakter, kolom skpd menampung 5.";
    const QString longCode(60, u'Z');
    // The message quotes only the first 40 of the 60 characters, followed by "...", but still
    // gives the full count of 60.
    QTest::newRow("a long code is quoted in part")
        << narrow << "Kantor A" << QStringLiteral("'%1'").arg(longCode)
        << QStringLiteral(
               "ID Satuan Kerja terlalu panjang: kode \"%1...\" 60 karakter, kolom skpd menampung 5.")
               .arg(longCode.left(40));
}

void PostingInputLimitsTest::refusesWhatTheServerRefuses()
{
    QFETCH(Columns, columns);
    QFETCH(QString, location);
    QFETCH(QString, workUnits);
    QFETCH(QString, refusal);
    QVERIFY2(setColumns(columns), qPrintable(m_db.server().error()));
    const WorkUnitList units = WorkUnitList::parse(workUnits);
    // Every list in the table must parse; otherwise the case fails before any limit is compared.
    QVERIFY2(units.isValid(), qPrintable(units.error()));

    const InputLimits limits = InputLimits::read(QLatin1String(test::TestDatabase::kConnection));
    // refusal is given the list's raw text, not the parsed units.
    QCOMPARE(limits.refusal(location, workUnits), refusal);

    QStringList codes;
    for (const QVariant &code : units.texts())
        codes << code.toString();
    QString refusedBy;
    // The prediction is checked against the server: the input is taken exactly when no refusal is
    // expected. When it is refused, the server's text must be a width refusal ("Data too long")
    // and not some other error.
    QCOMPARE(serverTakes(location, codes, refusedBy), refusal.isEmpty());
    if (!refusal.isEmpty())
        QVERIFY2(refusedBy.contains(QLatin1String("Data too long")), qPrintable(refusedBy));
}

void PostingInputLimitsTest::listTooLongForOneStatement_data()
{
    QTest::addColumn<bool>("widthsKnown");
    QTest::addColumn<qsizetype>("characters");
    const qsizetype bound = InputLimits::kMaxWorkUnitListCharacters;
    QTest::newRow("at the bound") << true << bound;
    QTest::newRow("one over") << true << bound + 1;
    // The list's length bound applies even when no column widths are known.
    QTest::newRow("one over, widths unknown") << false << bound + 1;
}

void PostingInputLimitsTest::listTooLongForOneStatement()
{
    QFETCH(bool, widthsKnown);
    QFETCH(qsizetype, characters);
    const QString list = listOf(characters);
    // Checks that listOf built a list of exactly the requested length.
    QCOMPARE(list.size(), characters);
    const bool overTheBound = characters > InputLimits::kMaxWorkUnitListCharacters;

    // A default InputLimits knows no widths, which the next line confirms.
    const InputLimits limits =
        widthsKnown ? InputLimits::read(QLatin1String(test::TestDatabase::kConnection)) : InputLimits{};
    QCOMPARE(limits.workUnit.has_value(), widthsKnown);
    // Over the bound, the message gives the list's length and the bound; at the bound, the refusal
    // is empty.
    QCOMPARE(limits.refusal(QStringLiteral("Kantor A"), list),
             overTheBound
                 ? QStringLiteral("Daftar ID Satuan Kerja terlalu panjang: %1 karakter, paling banyak "
                                  "%2.")
                       .arg(characters)
                       .arg(InputLimits::kMaxWorkUnitListCharacters)
                 : QString());

    if (!overTheBound) {
        // The longest list taken still runs in the posting's widest statement: a batch of 20000
        // enrolment numbers beside every code of the list.
        QVariantList numbers;
        for (int n = 1; n <= 20000; ++n)
            numbers << n;
        SqlStatement s(QStringLiteral("SELECT COUNT(*) FROM tbPegawai WHERE idelektronik IN ("));
        s.values(numbers)
            .trusted(QStringLiteral(") AND skpd IN ("))
            .values(WorkUnitList::parse(list).values());
        s.trusted(QStringLiteral(")"));
        // The statement must succeed and return rows. COUNT(*) gives one row even when nothing
        // matches, so this checks that the server accepts the size, not that any row is found.
        const SqlOutcome outcome = PostingConnection(QLatin1String(test::TestDatabase::kConnection)).run(s);
        QVERIFY2(outcome.ok(), qPrintable(outcome.failure ? outcome.failure->description : QString()));
        QVERIFY(outcome.hasRows());
    }
}

// A pull every ten minutes need not ask for widths that change only when a site alters its tables; but a
// column widened after a refusal takes the corrected location at once, and widths that could not be read
// are asked for again.
void PostingInputLimitsTest::readOncePerDatabase()
{
    const QString connection = QString::fromLatin1(test::TestDatabase::kConnection);
    const QString fits = QStringLiteral("Kantor ABC");
    const QString tooLong = QStringLiteral("Kantor ABCD");
    const QString refused = QStringLiteral("Lokasi terlalu panjang: 11 karakter, kolom lokasi menampung 10.");
    // Only the two location columns are narrowed to 10; both unit columns keep the schema's width
    // of 20.
    const Columns narrow{varchar(10), varchar(10)};
    QVERIFY2(setColumns(narrow), qPrintable(m_db.server().error()));

    // One check is reused across several calls, so it can keep widths between them.
    InputCheck check(connection);
    qint64 before = m_db.statementsSent();
    QCOMPARE(check.refusal(fits, QStringLiteral("1021")), QString());
    QCOMPARE(m_db.statementsSent(), before + 2); // the widths, and the counter query itself
    before = m_db.statementsSent();
    QCOMPARE(check.refusal(fits, QStringLiteral("1021")), QString());
    QCOMPARE(m_db.statementsSent(), before + 1); // the counter query alone
    // The kept widths still refuse the 11-character location without reading them again.
    QCOMPARE(check.refusal(tooLong, QStringLiteral("1021")), refused);

    QVERIFY2(setColumns(Columns{varchar(20), varchar(20)}), qPrintable(m_db.server().error()));
    // Because the previous call refused, this call reads the widened columns, and the 11-character
    // location now fits within 20.
    QCOMPARE(check.refusal(tooLong, QStringLiteral("1021")), QString());

    QVERIFY2(setColumns(narrow), qPrintable(m_db.server().error()));
    // A fresh check whose first read meets a closed connection keeps no widths and refuses
    // nothing.
    InputCheck unread(connection);
    m_db.connection().close();
    QCOMPARE(unread.refusal(tooLong, QStringLiteral("1021")), QString());
    QVERIFY2(m_db.open(), qPrintable(m_db.error()));
    // Once the connection is open again, the widths are read anew and the narrow columns refuse
    // the location.
    QCOMPARE(unread.refusal(tooLong, QStringLiteral("1021")), refused);
}

QTEST_GUILESS_MAIN(PostingInputLimitsTest)
#include "tst_posting_inputlimits.moc"
