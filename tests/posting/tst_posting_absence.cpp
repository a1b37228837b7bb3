// Before each pull: the employee key repaired on attendance rows, and once a day an absence row for every
// active employee of the work units, which the day's punches turn into attendance.

#include "posting/attendanceposting.h"
#include "posting/dailyattendance.h"
#include "posting/postingrecords.h"
#include "tests/posting/postingfixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace kelvara::posting;
using test::Employee;

namespace {
// The work-unit list passed to every pull. Employee G's unit 2000 lies outside it, so G is never
// marked and G's rows are never repaired.
const QString kUnits = QStringLiteral("1021,1022");
// The location holds a single quote, so the row's location column is checked to come back exactly
// as it was passed.
const QString kLocation = QStringLiteral("Pos 'Utara'");

// Reads a column as text and turns NULL into "<NULL>", so one QCOMPARE can tell a NULL column from
// empty text. For example, B's shift (NULL) gives "<NULL>", while an empty string gives "".
QString text(const QSqlRecord &row, const char *column)
{
    const QVariant v = row.value(QLatin1String(column));
    return v.isNull() ? QStringLiteral("<NULL>") : v.toString();
}

// The work units' staff: four to be marked absent, three that are not.
const QList<Employee> &staff()
{
    // The initialisers follow Employee's field order: key, enrolment, unit, shift, arrival,
    // departure, status. A–D are active, have an enrolment number and belong to a listed unit, so
    // they are marked. E is not "Aktif", F has no enrolment number and G's unit is outside kUnits.
    // Built once and shared by every test.
    static const QList<Employee> list = {
        {QStringLiteral("A"), 1, QStringLiteral("1021"), QStringLiteral("07"), QStringLiteral("07:30"),
         QStringLiteral("16:00")},
        {QStringLiteral("B"), 2, QStringLiteral("1022"), QVariant(), QStringLiteral("07:30"),
         QStringLiteral("16:00")},
        {QStringLiteral("C"), 3, QStringLiteral("1021"), QStringLiteral("P1"), QStringLiteral("22:00"),
         QStringLiteral("06:00")},
        {QStringLiteral("D"), 4, QStringLiteral("1021"), QStringLiteral(""), QString(), QString()},
        {QStringLiteral("E"), 5, QStringLiteral("1021"), QStringLiteral("07"), QStringLiteral("07:30"),
         QStringLiteral("16:00"), QStringLiteral("Pensiun")},
        {QStringLiteral("F"), QVariant(), QStringLiteral("1021"), QStringLiteral("07"), QString(), QString()},
        {QStringLiteral("G"), 7, QStringLiteral("2000"), QStringLiteral("07"), QString(), QString()},
    };
    // The list is static, so the reference stays valid for the whole run.
    return list;
}
} // namespace

// Every test shares one private server and one set of posting objects built in initTestCase. init
// empties the tables before each test function and each data row, so no test sees another's rows
// or host messages.
class PostingAbsenceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void absenceRows_data();
    void absenceRows();
    void onceADay();
    void flagDecidesMarking_data();
    void flagDecidesMarking();
    void recordPostedBeforeMarking();
    void absenceTurnsIntoAttendance();
    void keySynchronisation_data();
    void keySynchronisation();
    void keySynchronisationOnHistory_data();
    void keySynchronisationOnHistory();
    void refusedWorkUnitList();
    void failingInsertReported();

private:
    // Inserts staff() in order and stops at the first insert the database refuses.
    bool addStaff();

    // Declared first, so it is destroyed last, after the objects that post through its connection.
    test::TestDatabase m_db;
    // Built in initTestCase once the connection name exists. m_daily and m_posting keep a
    // reference to it, and they are declared after it, so they are destroyed before it.
    std::unique_ptr<test::RecordingHost> m_host;
    std::unique_ptr<DailyAttendance> m_daily;
    std::unique_ptr<AttendancePosting> m_posting;
};

// The server must run, and the named connection must be open, before the posting objects are built
// on that connection name.
void PostingAbsenceTest::initTestCase()
{
    QVERIFY2(m_db.start(), qPrintable(m_db.error()));
    const QString name = QLatin1String(test::TestDatabase::kConnection);
    m_host = std::make_unique<test::RecordingHost>(name);
    m_daily = std::make_unique<DailyAttendance>(name, *m_host);
    m_posting = std::make_unique<AttendancePosting>(name, *m_host);
}

// Empties the tables and clears the host's recorded messages and errors, so counts such as
// rowCount() and lastErrors start from nothing.
void PostingAbsenceTest::init()
{
    QVERIFY2(m_db.clear(), qPrintable(m_db.error()));
    m_host->reset();
}

bool PostingAbsenceTest::addStaff()
{
    for (const Employee &e : staff()) {
        if (!m_db.addEmployee(e))
            return false;
    }
    return true;
}

// One data row per enrolment number. For a marked employee it gives the shift, key and unit the
// absence row must carry: "07" and "P1" are copied, and both a NULL shift (B) and an empty shift
// text (D) end up NULL. Unmarked rows leave these columns empty because they are never compared.
void PostingAbsenceTest::absenceRows_data()
{
    QTest::addColumn<QString>("enrolment");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("shift");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("unit");

    QTest::newRow("active, shift 07 stays 07") << "1" << true << "07"
                                               << "A"
                                               << "1021";
    QTest::newRow("active, no shift") << "2" << true << "<NULL>"
                                      << "B"
                                      << "1022";
    QTest::newRow("active, shift P1") << "3" << true << "P1"
                                      << "C"
                                      << "1021";
    QTest::newRow("active, empty shift") << "4" << true << "<NULL>"
                                         << "D"
                                         << "1021";
    QTest::newRow("inactive") << "5" << false << ""
                              << ""
                              << "";
    QTest::newRow("other work unit") << "7" << false << ""
                                     << ""
                                     << "";
}

void PostingAbsenceTest::absenceRows()
{
    QFETCH(QString, enrolment);
    QFETCH(bool, marked);
    QFETCH(QString, shift);
    QFETCH(QString, key);
    QFETCH(QString, unit);

    QVERIFY(addStaff());
    // A non-blank flag asks for the day's absence marking as well as the key repair.
    const PreparationResult result = m_daily->PrepareDailyAttendance(QStringLiteral("0"), kUnits, kLocation);
    QCOMPARE(result.error, QString());
    // Four rows, one each for A–D. E, F and G get none.
    QCOMPARE(result.absenceRows, 4);
    QCOMPARE(m_db.rowCount(), 4);
    // A successful preparation clears the host's last error once, which records a single empty
    // string, and shows no message.
    QCOMPARE(m_host->lastErrors, QStringList{QString()});
    QVERIFY(m_host->messages.isEmpty());

    const QList<QSqlRecord> rows = m_db.rows(enrolment);
    QCOMPARE(rows.size(), marked ? 1 : 0);
    if (!marked)
        return;
    const QSqlRecord &row = rows.first();
    // The day is compared with the server's date, not the test machine's, because the row gets the
    // server's date.
    QCOMPARE(row.value("tgl").toDate(), m_db.serverToday());
    QCOMPARE(text(row, "status"), QStringLiteral("TK"));
    QCOMPARE(row.value("hadir").toInt(), 0);
    QCOMPARE(text(row, "masuk"), QStringLiteral("<NULL>"));
    QCOMPARE(text(row, "id_shift"), shift);
    QCOMPARE(text(row, "idtbPegawai"), key);
    QCOMPARE(text(row, "skpd"), unit);
    QCOMPARE(text(row, "lokasi"), kLocation);
}

// After the day's marking, a row of today for employee 1 is added without a key. The second pull
// must repair that key and write no absence rows: 4 absence rows plus the added row makes 5.
void PostingAbsenceTest::onceADay()
{
    QVERIFY(addStaff());
    QCOMPARE(m_daily->PrepareDailyAttendance(QStringLiteral("0"), kUnits, kLocation).absenceRows, 4);
    // A key lost in between on a row of the day is repaired by the next pull, which writes no second
    // absence (a row of an earlier day waits for the next day's first pull: keySynchronisationOnHistory).
    QVERIFY(m_db.addRow({{QStringLiteral("id_contact"), QStringLiteral("1")},
                         {QStringLiteral("tgl"), m_db.serverToday()},
                         {QStringLiteral("skpd"), QStringLiteral("1021")}}) > 0);
    // The same flag as the first pull. What stops a second marking is the rows already written
    // today.
    const PreparationResult second = m_daily->PrepareDailyAttendance(QStringLiteral("0"), kUnits, kLocation);
    QCOMPARE(second.absenceRows, 0);
    QCOMPARE(second.error, QString());
    QCOMPARE(m_db.rowCount(), 5);
    for (const QSqlRecord &row : m_db.rows(QStringLiteral("1")))
        QCOMPARE(text(row, "idtbPegawai"), QStringLiteral("A"));
}

// Any non-blank flag marks absences. An empty or whitespace-only flag runs the key repair alone.
void PostingAbsenceTest::flagDecidesMarking_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<int>("absenceRows");

    QTest::newRow("pull's flag") << "0" << 4;
    QTest::newRow("any text") << "x" << 4;
    QTest::newRow("empty: key repair only") << "" << 0;
    QTest::newRow("blank: key repair only") << "   " << 0;
}

void PostingAbsenceTest::flagDecidesMarking()
{
    QFETCH(QString, flag);
    QFETCH(int, absenceRows);

    QVERIFY(addStaff());
    // A keyless row of B on a fixed past day. Every data row expects it to get key B, so the
    // repair runs whatever the flag.
    QVERIFY(m_db.addRow({{QStringLiteral("id_contact"), QStringLiteral("2")},
                         {QStringLiteral("tgl"), QDate(2024, 5, 6)},
                         {QStringLiteral("skpd"), QStringLiteral("1022")}}) > 0);
    QCOMPARE(m_daily->PrepareDailyAttendance(flag, kUnits, kLocation).absenceRows, absenceRows);
    // The fixed-day row plus the absence rows the flag produced, for example 1 + 4 = 5 for flag
    // "0".
    QCOMPARE(m_db.rowCount(), 1 + absenceRows);
    QCOMPARE(text(m_db.row(QStringLiteral("2"), QDate(2024, 5, 6)), "idtbPegawai"), QStringLiteral("B"));
}

// Employee 3's punch is posted at 13:00 before the marking. The marking then writes nothing for
// anyone: A, B and D also stay without rows, and the table keeps its single row.
void PostingAbsenceTest::recordPostedBeforeMarking()
{
    QVERIFY(addStaff());
    const QDate today = m_db.serverToday();
    QCOMPARE(m_posting->InsertLogToDatabase(QStringLiteral("3"), QStringLiteral("1"), today.year(),
                                            today.month(), today.day(), 13, 0, kUnits, kLocation),
             QStringLiteral("Sukses"));
    QCOMPARE(m_daily->PrepareDailyAttendance(QStringLiteral("0"), kUnits, kLocation).absenceRows, 0);
    QCOMPARE(m_db.rowCount(), 1);
}

// A punch at 07:45 against A's 07:30 arrival turns the existing absence row into attendance in
// place. The row keeps its id, so there is still one row. Lateness is 07:45 − 07:30 = 15. The
// status becomes empty text rather than NULL, and the location becomes the punch's.
void PostingAbsenceTest::absenceTurnsIntoAttendance()
{
    QVERIFY(addStaff());
    QCOMPARE(m_daily->PrepareDailyAttendance(QStringLiteral("0"), kUnits, kLocation).absenceRows, 4);
    const QDate today = m_db.serverToday();
    QCOMPARE(m_posting->InsertLogToDatabase(QStringLiteral("1"), QStringLiteral("1"), today.year(),
                                            today.month(), today.day(), 7, 45, kUnits,
                                            QStringLiteral("Gerbang")),
             QStringLiteral("Sukses"));
    const QSqlRecord row = m_db.row(QStringLiteral("1"), today);
    QCOMPARE(m_db.rows(QStringLiteral("1")).size(), 1);
    QCOMPARE(text(row, "status"), QString());
    QCOMPARE(row.value("hadir").toInt(), 1);
    QCOMPARE(text(row, "masuk"), QStringLiteral("07:45"));
    QCOMPARE(row.value("terlambat").toInt(), 15);
    QCOMPARE(text(row, "id_shift"), QStringLiteral("07"));
    QCOMPARE(text(row, "lokasi"), QStringLiteral("Gerbang"));
    // The others stay absent.
    QCOMPARE(text(m_db.row(QStringLiteral("2"), today), "status"), QStringLiteral("TK"));
}

// The repair matches a row to an employee by enrolment number and by the row's unit. A missing or
// stale key is replaced with the employee's key. Rows of an inactive employee, of a unit outside
// the list, or whose unit differs from the employee's unit (employee 1 is in 1021, the row says
// 1022) keep what they had.
void PostingAbsenceTest::keySynchronisation_data()
{
    QTest::addColumn<QString>("enrolment");
    QTest::addColumn<QString>("rowUnit");
    QTest::addColumn<QVariant>("keyBefore");
    QTest::addColumn<QString>("keyAfter");

    QTest::newRow("missing key") << "1"
                                 << "1021" << QVariant() << "A";
    QTest::newRow("old key") << "1"
                             << "1021" << QVariant(QStringLiteral("OLD")) << "A";
    QTest::newRow("right key") << "2"
                               << "1022" << QVariant(QStringLiteral("B")) << "B";
    QTest::newRow("inactive employee") << "5"
                                       << "1021" << QVariant() << "<NULL>";
    QTest::newRow("unit outside the list") << "7"
                                           << "2000" << QVariant(QStringLiteral("OLD")) << "OLD";
    QTest::newRow("row of another unit") << "1"
                                         << "1022" << QVariant() << "<NULL>";
}

void PostingAbsenceTest::keySynchronisation()
{
    QFETCH(QString, enrolment);
    QFETCH(QString, rowUnit);
    QFETCH(QVariant, keyBefore);
    QFETCH(QString, keyAfter);

    QVERIFY(addStaff());
    // A fixed past day, so only the repair's reach over older rows is tested, not the day's
    // marking.
    const QDate day(2024, 5, 6);
    QVERIFY(m_db.addRow({{QStringLiteral("id_contact"), enrolment},
                         {QStringLiteral("tgl"), day},
                         {QStringLiteral("skpd"), rowUnit},
                         {QStringLiteral("idtbPegawai"), keyBefore}}) > 0);
    // An empty flag: the repair alone, which per keySynchronisationOnHistory covers the whole
    // table, including the fixed day.
    const PreparationResult result = m_daily->PrepareDailyAttendance(QString(), kUnits, kLocation);
    QCOMPARE(result.error, QString());
    QCOMPARE(text(m_db.row(enrolment, day), "idtbPegawai"), keyAfter);
}

// A later pull of the day repairs today's rows and leaves the history (a read of every row ever written)
// alone; the day's first pull repairs the rows since the day of the last repair, which the database
// remembers. The whole table is repaired when only the repair is asked for, and at a first pull when no
// repair is remembered (the first ever, or an account without the program's tables).
void PostingAbsenceTest::keySynchronisationOnHistory_data()
{
    // flag: the pull's flag. dayPrepared: whether today already has a row. records: whether a
    // PostingRecords store is attached. rememberedDaysAgo: when the last repair was stored. The
    // last two columns give the expected key on the fixed history row and on the row of the
    // remembered day.
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("dayPrepared");
    QTest::addColumn<bool>("records");
    QTest::addColumn<int>("rememberedDaysAgo"); // -1: nothing remembered
    QTest::addColumn<QString>("historyKeyAfter");
    QTest::addColumn<QString>("sinceRememberedKeyAfter");

    QTest::newRow("first pull, no records kept") << "0" << false << false << -1 << "A" << "A";
    QTest::newRow("first pull ever") << "0" << false << true << -1 << "A" << "A";
    QTest::newRow("first pull, repaired yesterday") << "0" << false << true << 1 << "OLD" << "A";
    QTest::newRow("first pull, repaired a week ago") << "0" << false << true << 7 << "OLD" << "A";
    QTest::newRow("later pull of the day") << "0" << true << true << 0 << "OLD" << "OLD";
    QTest::newRow("later pull, no records kept") << "0" << true << false << -1 << "OLD" << "OLD";
    QTest::newRow("repair only") << "" << true << true << 1 << "A" << "A";
}

void PostingAbsenceTest::keySynchronisationOnHistory()
{
    QFETCH(QString, flag);
    QFETCH(bool, dayPrepared);
    QFETCH(bool, records);
    QFETCH(int, rememberedDaysAgo);
    QFETCH(QString, historyKeyAfter);
    QFETCH(QString, sinceRememberedKeyAfter);

    QVERIFY(addStaff());
    // The history day is far enough back that only a whole-table repair reaches it.
    const QDate history(2024, 5, 6), today = m_db.serverToday();
    // A row of the remembered day itself, or of yesterday when the repair is remembered from today.
    const QDate sinceRemembered = today.addDays(-std::max(1, rememberedDaysAgo));
    // Adds a row of employee 1 in unit 1021 carrying the stale key "OLD"; false when the insert
    // fails.
    const auto oldKeyRow = [&](QDate day) {
        return m_db.addRow({{QStringLiteral("id_contact"), QStringLiteral("1")},
                            {QStringLiteral("tgl"), day},
                            {QStringLiteral("skpd"), QStringLiteral("1021")},
                            {QStringLiteral("idtbPegawai"), QStringLiteral("OLD")}}) > 0;
    };
    QVERIFY(oldKeyRow(history));
    QVERIFY(oldKeyRow(sinceRemembered));
    // A row of today makes this a later pull of the day, so no absence rows are written.
    if (dayPrepared)
        QVERIFY(oldKeyRow(today));

    // The store works on the same named connection. It only reaches the pull through setRecords
    // when the data row asks for records.
    PostingRecords kept(QLatin1String(test::TestDatabase::kConnection));
    if (records) {
        PostingRecords::forgetConnections();
        kept.prepare();
        QVERIFY2(kept.available(), qPrintable(kept.unavailableReason()));
        QSqlQuery meta(QSqlDatabase::database(QLatin1String(test::TestDatabase::kConnection)));
        // Drops any stored repair day, so the stored value is exactly the one the data row
        // specifies.
        QVERIFY(meta.exec(QStringLiteral("DELETE FROM kelvara_meta WHERE name = 'key_repair_day'")));
        if (rememberedDaysAgo >= 0) {
            // The day is stored as ISO text, the same form the final check reads back.
            QVERIFY(meta.exec(QStringLiteral("INSERT INTO kelvara_meta (name, value) VALUES ('key_repair_day', '%1')")
                                  .arg(today.addDays(-rememberedDaysAgo).toString(Qt::ISODate))));
        }
        // A pointer to a local object; it has to be detached before kept goes out of scope.
        m_daily->setRecords(&kept);
    }
    const PreparationResult result = m_daily->PrepareDailyAttendance(flag, kUnits, kLocation);
    // Detached directly after the call, before any QCOMPARE can return from the function early, so
    // m_daily never keeps a pointer to the destroyed local.
    m_daily->setRecords(nullptr);
    QCOMPARE(result.error, QString());
    QCOMPARE(text(m_db.row(QStringLiteral("1"), history), "idtbPegawai"), historyKeyAfter);
    QCOMPARE(text(m_db.row(QStringLiteral("1"), sinceRemembered), "idtbPegawai"), sinceRememberedKeyAfter);
    // Today's row, added or prepared, is repaired in every case.
    QCOMPARE(text(m_db.row(QStringLiteral("1"), today), "idtbPegawai"), QStringLiteral("A"));
    if (records) {
        // The next day's first pull starts from the day this repair began, unless only today's rows were
        // repaired.
        QSqlQuery remembered(QSqlDatabase::database(QLatin1String(test::TestDatabase::kConnection)));
        QVERIFY(remembered.exec(QStringLiteral("SELECT value FROM kelvara_meta WHERE name = 'key_repair_day'")));
        // A later pull with a non-blank flag repairs only today and leaves the stored day as it
        // was: the remembered day, or nothing when none was stored. Every other pull stores today.
        // For example, "later pull of the day" keeps today, and "repair only" stores today.
        const QString expected = dayPrepared && !flag.isEmpty()
                                     ? (rememberedDaysAgo >= 0 ? today.addDays(-rememberedDaysAgo).toString(Qt::ISODate)
                                                               : QString())
                                     : today.toString(Qt::ISODate);
        QCOMPARE(remembered.next() ? remembered.value(0).toString() : QString(), expected);
    }
}

// A unit list that is not a plain list of numbers is refused before the posting sends any
// statement, and nothing is marked or repaired.
void PostingAbsenceTest::refusedWorkUnitList()
{
    QVERIFY(addStaff());
    QVERIFY(m_db.addRow({{QStringLiteral("id_contact"), QStringLiteral("1")},
                         {QStringLiteral("tgl"), QDate(2024, 5, 6)},
                         {QStringLiteral("skpd"), QStringLiteral("1021")}}) > 0);
    const qint64 before = m_db.statementsSent();
    const PreparationResult result =
        m_daily->PrepareDailyAttendance(QStringLiteral("0"), QStringLiteral("1021) OR (1=1"), kLocation);
    // statementsSent() itself sends one statement, so before + 1 means PrepareDailyAttendance sent
    // none.
    QCOMPARE(m_db.statementsSent(), before + 1); // the counter query itself
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(result.absenceRows, 0);
    QCOMPARE(m_host->lastErrors, QStringList{result.error});
    // The window message carries the error, a code of 0 and an empty position.
    QCOMPARE(m_host->messages,
             QStringList{QStringLiteral("Prepare Data :%1 (0) posisi :").arg(result.error)});
    QCOMPARE(m_db.rowCount(), 1);
    // The keyless history row stays keyless, so the refusal stops the key repair too.
    QCOMPARE(text(m_db.row(QStringLiteral("1"), QDate(2024, 5, 6)), "idtbPegawai"), QStringLiteral("<NULL>"));
}

// An absence insert the server refuses is reported with the server's error and stops the marking,
// without writing a single row.
void PostingAbsenceTest::failingInsertReported()
{
    QVERIFY(addStaff());
    const QString tooLong(150, u'x'); // the location column holds 100 characters
    // The connection is sound, so the failure comes from the server rejecting the too-long
    // location value.
    const PreparationResult result = m_daily->PrepareDailyAttendance(QStringLiteral("0"), kUnits, tooLong);
    // No rows are counted as written, although the four staff would otherwise be marked.
    QCOMPARE(result.absenceRows, 0);
    // The error text names the location column, so it is the server's own message, passed on.
    QVERIFY(result.error.contains(QLatin1String("lokasi")));
    QCOMPARE(m_host->lastErrors, QStringList{result.error});
    QCOMPARE(m_host->messages,
             QStringList{QStringLiteral("Prepare Data :%1 (1406) posisi :4").arg(result.error)});
    // A refused insert is not a lost connection, so the host is not asked to reconnect.
    QCOMPARE(m_host->reconnects, 0);
}

QTEST_GUILESS_MAIN(PostingAbsenceTest)
#include "tst_posting_absence.moc"
