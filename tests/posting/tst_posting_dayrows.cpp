// One record into its day row, on a private MariaDB: the day a record belongs to, arrival, repeat and
// departure, the texts the posting returns and shows, and input that must never reach a statement.

#include "posting/attendanceposting.h"
#include "tests/posting/postingfixture.h"
#include "posting/postingresult.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace kelvara::posting;
using test::Employee;

namespace {
// Default unit list given to each posting. dayRow puts 1021 in skpd, which is on this list, and a
// row created for an unknown employee takes the list's first entry, 1021, as its skpd.
const QString kUnits = QStringLiteral("1021,1022");
const QString kLocation = QStringLiteral("Kantor A");
// Enrolment used as id_contact in every prepared row and, through toInt(), as the employee's
// enrolment. Rows are only ever read back for this value.
const QString kEnrolment = QStringLiteral("101");
// Key expected in idtbPegawai for a known employee, and the key setSchedule uses to change a
// single weekday.
const QString kKey = QStringLiteral("P-101");
// A Monday, so addDays(-1) is the Sunday whose schedule setSchedule(kKey, 7, ...) replaces, and
// addDays(1) is the Tuesday of the night tests.
const QDate kMonday(2024, 5, 6);

// Reads a column as text and turns SQL NULL into the marker "<NULL>". QCOMPARE treats a null
// QString and an empty one as equal, so without the marker the tables could not tell a NULL column
// from an empty string. A non-null empty column still compares equal to QString().
QString text(const QSqlRecord &row, const char *column)
{
    const QVariant v = row.value(QLatin1String(column));
    return v.isNull() ? QStringLiteral("<NULL>") : v.toString();
}

// Builds the columns of a day row written before the posting runs: kEnrolment, the given day and
// unit 1021. Entries of more are inserted afterwards and replace these on the same key. A null
// QVariant in more asks for a NULL column, as the absence rows and empty keluar cases use.
QVariantMap dayRow(QDate day, const QVariantMap &more = {})
{
    QVariantMap columns{{QStringLiteral("id_contact"), kEnrolment},
                        {QStringLiteral("tgl"), day},
                        {QStringLiteral("skpd"), QStringLiteral("1021")}};
    // insert on an existing key overwrites it, so a caller can also replace id_contact, tgl or
    // skpd.
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        columns.insert(it.key(), it.value());
    return columns;
}
} // namespace

// Each test adds one employee or none and optionally prepares a day row. It then posts records
// through post() and reads back the rows and the host's recorded messages. init() empties the
// database and host log before every function and data row, so no row or message carries over
// between cases.
class PostingDayRowsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void nightShiftDay_data();
    void nightShiftDay();
    void verification_data();
    void verification();
    void arrival_data();
    void arrival();
    void repeatWindow_data();
    void repeatWindow();
    void departure_data();
    void departure();
    void statusZeroesMinutes_data();
    void statusZeroesMinutes();
    void exchangeExemptShift_data();
    void exchangeExemptShift();
    void nightOrderAcrossMidnight_data();
    void nightOrderAcrossMidnight();
    void unknownEmployee_data();
    void unknownEmployee();
    void emptyEmployeeKeyIsNull();
    void realisticDay();
    void createdRowEqualsAbsenceRow();
    void rePostingRewritesOvertime();
    void quotesStoredAsTyped();
    void refusedInputRunsNoStatement_data();
    void refusedInputRunsNoStatement();
    void rowMissingAfterInsert();
    void rowWrittenMeanwhile_data();
    void rowWrittenMeanwhile();
    void unreadableSchedule_data();
    void unreadableSchedule();
    void hostReports();

private:
    // Defaults are verification mode "1", the kUnits list, kLocation as the terminal and
    // kEnrolment. unknownEmployee and refusedInputRunsNoStatement override the list and the
    // enrolment.
    QString post(QDate day, const QString &time, const QString &verify = QStringLiteral("1"),
                 const QString &units = kUnits, const QString &location = kLocation,
                 const QString &enrolment = kEnrolment);
    // shift defaults to "07", the same code arrival() writes into id_shift of its absence row.
    bool addEmployee(const QString &schedule, const QVariant &shift = QStringLiteral("07"));

    // Private MariaDB, started once in initTestCase and cleared in init.
    test::TestDatabase m_db;
    // Records what the posting reports to its host: messages, lastErrors and a reconnects count,
    // all emptied by reset().
    std::unique_ptr<test::RecordingHost> m_host;
    // Declared after m_host. Members are destroyed in reverse order, so the posting, which was
    // handed *m_host, goes before the host it refers to.
    std::unique_ptr<AttendancePosting> m_posting;
};

void PostingDayRowsTest::initTestCase()
{
    // If the database does not start, the whole run stops here with the fixture's error text,
    // before any test function.
    QVERIFY2(m_db.start(), qPrintable(m_db.error()));
    m_host = std::make_unique<test::RecordingHost>(QLatin1String(test::TestDatabase::kConnection));
    // Host and posting use the same named connection as m_db, so rows written through the fixture
    // are the rows the posting reads and writes.
    m_posting = std::make_unique<AttendancePosting>(QLatin1String(test::TestDatabase::kConnection), *m_host);
}

void PostingDayRowsTest::init()
{
    // Qt Test calls init before each test function and each data row, so every case starts with
    // empty tables and an empty host log.
    QVERIFY2(m_db.clear(), qPrintable(m_db.error()));
    m_host->reset();
}

QString PostingDayRowsTest::post(QDate day, const QString &time, const QString &verify, const QString &units,
                                 const QString &location, const QString &enrolment)
{
    // The time is split at fixed positions: "07:45" gives hour 7 and minute 45, so every time in
    // the tables needs two digits on each side. "24:00" reaches the posting as hour 24.
    return m_posting->InsertLogToDatabase(enrolment, verify, day.year(), day.month(), day.day(),
                                          time.left(2).toInt(), time.right(2).toInt(), units, location);
}

// schedule "HH:MM-HH:MM" on every weekday, "" for none, "HH:MM-" for an arrival without departure
bool PostingDayRowsTest::addEmployee(const QString &schedule, const QVariant &shift)
{
    Employee e;
    e.key = kKey;
    e.enrolment = kEnrolment.toInt();
    e.shift = shift;
    // section splits at the first '-'. "07:30-16:00" gives 07:30 and 16:00, "22:00-" gives 22:00
    // and an empty departure, and "" gives two empty strings.
    e.arrival = schedule.section(u'-', 0, 0);
    e.departure = schedule.section(u'-', 1, 1);
    return m_db.addEmployee(e);
}

void PostingDayRowsTest::nightShiftDay_data()
{
    QTest::addColumn<QString>("yesterday"); // Sunday's schedule; every other day 07:30-16:00
    QTest::addColumn<QString>("time");      // on Monday
    QTest::addColumn<int>("bookedOn");      // 0 Monday, -1 Sunday

    // The rows expect a record to go to Sunday when Sunday's shift starts at or after noon and
    // ends before it starts, and the Monday hour is at or below min(end + 6, start - 2). For
    // 22:00-06:00 that is 12, so 03:00 belongs to Sunday.
    QTest::newRow("22:00-06:00 at 03:00") << "22:00-06:00"
                                          << "03:00" << -1;
    QTest::newRow("22:00-06:00 at 12:59") << "22:00-06:00"
                                          << "12:59" << -1; // cutoff min(6+6, 22-2) = 12
    QTest::newRow("22:00-06:00 at 13:00") << "22:00-06:00"
                                          << "13:00" << 0;
    // 10:00 equals the cutoff of 12:00-08:00 and still goes to Sunday, so the bound includes the
    // cutoff hour; 11:00 is past it.
    QTest::newRow("12:00-08:00 at 10:00") << "12:00-08:00"
                                          << "10:00" << -1; // cutoff min(14, 10) = 10
    QTest::newRow("12:00-08:00 at 11:00") << "12:00-08:00"
                                          << "11:00" << 0;
    // Sunday's shift ends after it starts and does not reach into Monday, so even 03:00 stays on
    // Monday.
    QTest::newRow("07:00-16:00 at 03:00") << "07:00-16:00"
                                          << "03:00" << 0;
    QTest::newRow("11:00-02:00 at 01:00") << "11:00-02:00"
                                          << "01:00" << 0; // starts before noon
    // With no Sunday schedule, or with an arrival but no departure, nothing shows the shift ending
    // on Monday, so the record stays on Monday.
    QTest::newRow("no schedule at 03:00") << ""
                                          << "03:00" << 0;
    QTest::newRow("arrival only at 03:00") << "22:00-"
                                           << "03:00" << 0;
}

void PostingDayRowsTest::nightShiftDay()
{
    QFETCH(QString, yesterday);
    QFETCH(QString, time);
    QFETCH(int, bookedOn);

    // Every weekday gets 07:30-16:00 first. setSchedule then replaces only weekday 7, Sunday in
    // Qt's dayOfWeek numbering, so a Monday booking writes 07:30 and a Sunday booking writes
    // yesterday's arrival.
    QVERIFY(addEmployee(QStringLiteral("07:30-16:00")));
    QVERIFY(m_db.setSchedule(kKey, 7, yesterday.section(u'-', 0, 0), yesterday.section(u'-', 1, 1)));
    QCOMPARE(post(kMonday, time), QStringLiteral("Sukses"));

    const QList<QSqlRecord> rows = m_db.rows(kEnrolment);
    // No row was prepared, so the one row must be the one this record created, on whichever day it
    // chose.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("tgl").toDate(), kMonday.addDays(bookedOn));
    // The schedule written is the one of the weekday the record was booked on.
    const QString expected = bookedOn == -1 ? yesterday.section(u'-', 0, 0) : QStringLiteral("07:30");
    QCOMPARE(text(rows.first(), "jadwal_masuk"), expected);
}

void PostingDayRowsTest::verification_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("word");

    // 65539, 3 and " 3 " must all give Kartu, so spaces around the mode are trimmed before it is
    // read. 1 and 65537 give Jari.
    QTest::newRow("65539") << "65539"
                           << "Kartu";
    QTest::newRow("3") << "3"
                       << "Kartu";
    QTest::newRow("3 with spaces") << " 3 "
                                   << "Kartu";
    QTest::newRow("1") << "1"
                       << "Jari";
    QTest::newRow("65537") << "65537"
                           << "Jari";
}

void PostingDayRowsTest::verification()
{
    QFETCH(QString, mode);
    QFETCH(QString, word);

    QVERIFY(addEmployee(QStringLiteral("07:30-16:00")));
    QCOMPARE(post(kMonday, QStringLiteral("07:45"), mode), QStringLiteral("Sukses"));
    QCOMPARE(text(m_db.row(kEnrolment, kMonday), "verifikasi"), word);
    // The last record's word stays on the row.
    QCOMPARE(post(kMonday, QStringLiteral("16:10"), QStringLiteral("65539")), QStringLiteral("Sukses"));
    QCOMPARE(text(m_db.row(kEnrolment, kMonday), "verifikasi"), QStringLiteral("Kartu"));
}

void PostingDayRowsTest::arrival_data()
{
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QVariant>("status"); // of the absence row
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("ceklog2");
    QTest::addColumn<QString>("ceklog3");
    QTest::addColumn<int>("late");
    QTest::addColumn<int>("early");
    QTest::addColumn<QString>("statusAfter");

    // none is the marker text() returns for NULL, and day is the 07:30-16:00 shift most rows use.
    const QString day = QStringLiteral("07:30-16:00"), none = QStringLiteral("<NULL>");
    const QVariant tk = QStringLiteral("TK");
    // 07:45 against 07:30-16:00 is 15 minutes late. The row has no departure yet, so the early
    // leave counts to the scheduled departure: 16:00 - 07:45 = 495. Arrivals before 09:00 get
    // stage "9".
    QTest::newRow("07:45") << day << tk << "07:45"
                           << "9" << none << none << 15 << 495 << "";
    QTest::newRow("08:59") << day << tk << "08:59"
                           << "9" << none << none << 89 << 421 << "";
    // From 09:00 to 11:59 the stage text changes and the time is also copied into ceklog2. 09:00
    // is 90 minutes late and 420 before 16:00.
    QTest::newRow("09:00") << day << tk << "09:00"
                           << "absen diatas jam 9"
                           << "09:00" << none << 90 << 420 << "";
    QTest::newRow("10:05") << day << tk << "10:05"
                           << "absen diatas jam 9"
                           << "10:05" << none << 155 << 355 << "";
    QTest::newRow("11:59") << day << tk << "11:59"
                           << "absen diatas jam 9"
                           << "11:59" << none << 269 << 241 << "";
    // From 12:00 to 14:59 the time goes to ceklog3 instead. At 15:00 neither check column is
    // written.
    QTest::newRow("12:00") << day << tk << "12:00"
                           << "Absen diatas jam 12" << none << "12:00" << 270 << 240 << "";
    QTest::newRow("14:59") << day << tk << "14:59"
                           << "Absen diatas jam 12" << none << "14:59" << 449 << 61 << "";
    QTest::newRow("15:00") << day << tk << "15:00"
                           << "Absen diatas jam 15" << none << none << 450 << 60 << "";
    // 07:10 is before the 07:30 arrival, so lateness stays at 0 instead of going negative, and the
    // early leave is 16:00 - 07:10 = 530.
    QTest::newRow("early arrival") << day << tk << "07:10"
                                   << "9" << none << none << 0 << 530 << "";
    // A NULL status and TK both end as an empty status; only DL in the next row survives an
    // arrival.
    QTest::newRow("row without status") << day << QVariant() << "07:45"
                                        << "9" << none << none << 15 << 495 << "";
    QTest::newRow("other status kept") << day << QVariant(QStringLiteral("DL")) << "07:45"
                                       << "9" << none << none << 15 << 495 << "DL";
    // Without a schedule the stage is "8" and both minute counts are 0.
    QTest::newRow("no schedule") << "" << tk << "10:05"
                                 << "8" << none << none << 0 << 0 << "";
    // A day with an arrival time only: posted as a day without a schedule, lateness against the arrival.
    const QString half = QStringLiteral("07:30-");
    QTest::newRow("arrival without departure") << half << tk << "10:05"
                                               << "8" << none << none << 155 << 0 << "";
    QTest::newRow("arrival without departure, 07:45") << half << tk << "07:45"
                                                      << "8" << none << none << 15 << 0 << "";
    QTest::newRow("arrival without departure, on time") << half << tk << "07:30"
                                                        << "8" << none << none << 0 << 0 << "";
    QTest::newRow("arrival without departure, a minute late") << half << tk << "07:31"
                                                              << "8" << none << none << 1 << 0 << "";
    QTest::newRow("arrival without departure, early") << half << tk << "07:29"
                                                      << "8" << none << none << 0 << 0 << "";
    QTest::newRow("arrival without departure, other status")
        << half << QVariant(QStringLiteral("DL")) << "07:45"
        << "8" << none << none << 15 << 0 << "";
    // Lateness is measured within the day: 23:59 against 22:00 is 119. In the next row 06:00 is
    // before 22:00 and gives 0.
    QTest::newRow("arrival without departure, 23:59") << QStringLiteral("22:00-") << tk << "23:59"
                                                      << "8" << none << none << 119 << 0 << "";
    QTest::newRow("evening arrival without departure, morning punch")
        << QStringLiteral("22:00-") << tk << "06:00"
        << "8" << none << none << 0 << 0 << "";
}

void PostingDayRowsTest::arrival()
{
    QFETCH(QString, schedule);
    QFETCH(QVariant, status);
    QFETCH(QString, time);
    QFETCH(QString, stage);
    QFETCH(QString, ceklog2);
    QFETCH(QString, ceklog3);
    QFETCH(int, late);
    QFETCH(int, early);
    QFETCH(QString, statusAfter);

    QVERIFY(addEmployee(schedule));
    // The absence row takes its status from the table, with hadir 0 and shift 07. The id returned
    // must appear in the host message, which shows the posting updated this row and did not create
    // a second one.
    const qint64 id = m_db.addRow(dayRow(kMonday, {{QStringLiteral("status"), status},
                                                   {QStringLiteral("hadir"), 0},
                                                   {QStringLiteral("id_shift"), QStringLiteral("07")}}));
    QVERIFY2(id > 0, qPrintable(m_db.error()));

    QCOMPARE(post(kMonday, time), QStringLiteral("Sukses"));
    // A successful arrival leaves "Proses Transfer : 0 posisi :" followed by the stage and the
    // row's id as the host's last message.
    QCOMPARE(m_host->messages.last(),
             QStringLiteral("Proses Transfer : 0 posisi :%1(id:%2)").arg(stage).arg(id));

    const QSqlRecord row = m_db.row(kEnrolment, kMonday);
    QCOMPARE(text(row, "masuk"), time);
    QCOMPARE(text(row, "keluar"), QStringLiteral("<NULL>"));
    QCOMPARE(text(row, "ceklog2"), ceklog2);
    QCOMPARE(text(row, "ceklog3"), ceklog3);
    QCOMPARE(row.value("terlambat").toInt(), late);
    QCOMPARE(row.value("pulang_awal").toInt(), early);
    QCOMPARE(text(row, "status"), statusAfter);
    // Every arrival sets hadir to 1 and copies the terminal location and the employee's key, shift
    // and weekday schedule onto the row. An empty departure time is stored as an empty
    // jadwal_keluar, not as NULL.
    QCOMPARE(row.value("hadir").toInt(), 1);
    QCOMPARE(text(row, "lokasi"), kLocation);
    QCOMPARE(text(row, "jadwal_masuk"), schedule.section(u'-', 0, 0));
    QCOMPARE(text(row, "jadwal_keluar"), schedule.section(u'-', 1, 1));
    QCOMPARE(text(row, "idtbPegawai"), kKey);
    QCOMPARE(text(row, "id_shift"), QStringLiteral("07"));
}

void PostingDayRowsTest::repeatWindow_data()
{
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QString>("keluar");
    QTest::addColumn<QVariant>("lokasi");
    QTest::addColumn<QVariant>("lokasiKeluar");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("keluarAfter");

    // here is the terminal's location, empty a blank string and null an SQL NULL, for lokasi or
    // lokasi_keluar.
    const QVariant here = kLocation, empty = QStringLiteral(""), null;
    const QString day = QStringLiteral("07:30-16:00"), half = QStringLiteral("07:30-");
    // With 07:45 stored, 07:49, 07:50 and 07:40 lie within 5 minutes on either side, the bound
    // included, so they are repeats. 07:51 is 6 minutes later and is posted as a departure.
    QTest::newRow("4 minutes") << day << "" << here << null << "07:49"
                               << "Duplicate/Dilewati"
                               << "<NULL>";
    QTest::newRow("exactly 5") << day << "" << here << null << "07:50"
                               << "Duplicate/Dilewati"
                               << "<NULL>";
    QTest::newRow("5 before") << day << "" << here << null << "07:40"
                              << "Duplicate/Dilewati"
                              << "<NULL>";
    QTest::newRow("6 minutes: departure") << day << "" << here << null << "07:51"
                                          << "Sukses"
                                          << "07:51";
    // A repeat is also measured against a stored departure: 16:43 is 3 minutes after 16:40.
    QTest::newRow("near the departure") << day << "16:40" << here << here << "16:43"
                                        << "Duplicate/Dilewati"
                                        << "16:40";
    // A repeat that finds lokasi NULL or blank fills it with the terminal's location and names the
    // filled column in its result instead of "Duplicate/Dilewati". The next rows do the same for
    // lokasi_keluar and for both.
    QTest::newRow("empty location") << day << "" << null << null << "07:47"
                                    << "Update (Lokasi)"
                                    << "<NULL>";
    QTest::newRow("blank location") << day << "" << empty << null << "07:47"
                                    << "Update (Lokasi)"
                                    << "<NULL>";
    QTest::newRow("empty departure location") << day << "16:40" << here << null << "16:42"
                                              << "Update (Lokasi Keluar)"
                                              << "16:40";
    QTest::newRow("both empty") << day << "16:40" << null << empty << "16:42"
                                << "Update (Lokasi, Lokasi Keluar)"
                                << "16:40";
    // A day with an arrival time only: the repeat measures the stored arrival's lateness as well.
    QTest::newRow("arrival without departure") << half << "" << here << null << "07:49"
                                               << "Duplicate/Dilewati"
                                               << "<NULL>";
    QTest::newRow("arrival without departure, near the departure")
        << half << "16:40" << here << here << "16:43"
        << "Duplicate/Dilewati"
        << "16:40";
}

void PostingDayRowsTest::repeatWindow()
{
    QFETCH(QString, schedule);
    QFETCH(QString, keluar);
    QFETCH(QVariant, lokasi);
    QFETCH(QVariant, lokasiKeluar);
    QFETCH(QString, time);
    QFETCH(QString, result);
    QFETCH(QString, keluarAfter);

    QVERIFY(addEmployee(schedule));
    // The minute counts start at 99, so the checks below show whether the repeat rewrote them.
    QVERIFY(m_db.addRow(dayRow(kMonday, {{QStringLiteral("masuk"), QStringLiteral("07:45")},
                                         {QStringLiteral("keluar"), keluar.isEmpty() ? QVariant() : keluar},
                                         {QStringLiteral("lokasi"), lokasi},
                                         {QStringLiteral("lokasi_keluar"), lokasiKeluar},
                                         {QStringLiteral("terlambat"), 99},
                                         {QStringLiteral("pulang_awal"), 99},
                                         {QStringLiteral("status"), QStringLiteral("")},
                                         {QStringLiteral("hadir"), 1}})) > 0);

    QCOMPARE(post(kMonday, time), result);
    const QSqlRecord row = m_db.row(kEnrolment, kMonday);
    QCOMPARE(text(row, "masuk"), QStringLiteral("07:45"));
    QCOMPARE(text(row, "keluar"), keluarAfter);
    // lokasi must end as kLocation in every row: it was either already the terminal's or was blank
    // and got filled.
    QCOMPARE(text(row, "lokasi"), kLocation);
    if (result != QLatin1String("Sukses")) {
        // A repeat refreshes the lateness from the stored arrival, and the early leave from the stored
        // departure (0 without one), and ends without the common ending.
        QCOMPARE(row.value("terlambat").toInt(), 15);
        QCOMPARE(row.value("pulang_awal").toInt(), 0);
        // Repeats and location updates send no host message.
        QVERIFY(m_host->messages.isEmpty());
        if (!keluar.isEmpty())
            QCOMPARE(text(row, "lokasi_keluar"), kLocation);
    }
}

void PostingDayRowsTest::departure_data()
{
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QString>("keluar"); // stored; arrival is 07:45
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("keluarAfter");
    QTest::addColumn<QString>("ceklog2");
    QTest::addColumn<QString>("ceklog3");
    QTest::addColumn<int>("lembur");
    QTest::addColumn<int>("late");
    QTest::addColumn<int>("early");

    const QString none = QStringLiteral("<NULL>");
    // Before 09:00 a departure takes the stage "Jadwal Pulang ditemukan" and writes no check
    // column. 08:30 is 450 minutes before 16:00.
    QTest::newRow("before 9") << "07:30-16:00"
                              << ""
                              << "08:30"
                              << "Jadwal Pulang ditemukan"
                              << "08:30" << none << none << 0 << 15 << 450;
    QTest::newRow("from 9") << "07:30-16:00"
                            << ""
                            << "10:00"
                            << "absen diatas jam 9"
                            << "10:00"
                            << "10:00" << none << 0 << 15 << 360;
    // A 12:10 punch with 16:40 already stored keeps 16:40 as the departure, and ceklog2 gets the
    // stored 16:40. The early leave is 0 because 16:40 is after 16:00.
    QTest::newRow("12:10 with 16:40 stored") << "07:30-16:00"
                                             << "16:40"
                                             << "12:10"
                                             << "absen diatas jam 9"
                                             << "16:40"
                                             << "16:40" << none << 0 << 15 << 0;
    // From 13:00 the time goes to ceklog3, and 16:00 - 13:30 = 150 minutes early.
    QTest::newRow("from 13") << "07:30-16:00"
                             << ""
                             << "13:30"
                             << "absen diatas jam 13"
                             << "13:30" << none << "13:30" << 0 << 15 << 150;
    QTest::newRow("14:59") << "07:30-16:00"
                           << ""
                           << "14:59"
                           << "absen diatas jam 13"
                           << "14:59" << none << "14:59" << 0 << 15 << 61;
    // From 15:00 no check column is written. 15:10 is still 50 minutes early.
    QTest::newRow("15:10 before the departure") << "07:30-16:00"
                                                << ""
                                                << "15:10"
                                                << "absen diatas jam 15"
                                                << "15:10" << none << none << 0 << 15 << 50;
    // Overtime is the minutes past the scheduled departure: 16:40 - 15:30 = 70 and 17:10 - 16:45 =
    // 25. 16:20 is before 16:45, so it counts 0 overtime and 25 early.
    QTest::newRow("overtime 70") << "07:30-15:30"
                                 << ""
                                 << "16:40"
                                 << "absen diatas jam 15"
                                 << "16:40" << none << none << 70 << 15 << 0;
    QTest::newRow("overtime 0 in the same hour") << "07:30-16:45"
                                                 << ""
                                                 << "16:20"
                                                 << "absen diatas jam 15"
                                                 << "16:20" << none << none << 0 << 15 << 25;
    QTest::newRow("overtime 25") << "07:30-16:45"
                                 << ""
                                 << "17:10"
                                 << "absen diatas jam 15"
                                 << "17:10" << none << none << 25 << 15 << 0;
    // Without a schedule the stage is "10" and every minute count is 0.
    QTest::newRow("no schedule") << ""
                                 << ""
                                 << "16:00"
                                 << "10"
                                 << "16:00" << none << none << 0 << 0 << 0;
    // A day with an arrival time only: as a day without a schedule, with the lateness of the arrival.
    QTest::newRow("arrival without departure") << "07:30-"
                                               << ""
                                               << "16:00"
                                               << "10"
                                               << "16:00" << none << none << 0 << 15 << 0;
    QTest::newRow("arrival without departure, evening") << "07:30-"
                                                        << ""
                                                        << "19:10"
                                                        << "10"
                                                        << "19:10" << none << none << 0 << 15 << 0;
    // With an arrival-only schedule a midday punch also keeps the stored 16:40, but unlike the
    // full schedule no ceklog column is written.
    QTest::newRow("arrival without departure, midday") << "07:30-"
                                                       << "16:40"
                                                       << "12:10"
                                                       << "10"
                                                       << "16:40" << none << none << 0 << 15 << 0;
    // An arrival at exactly the scheduled 07:45 counts 0 minutes late.
    QTest::newRow("arrival without departure, on time") << "07:45-"
                                                        << ""
                                                        << "16:00"
                                                        << "10"
                                                        << "16:00" << none << none << 0 << 0 << 0;
}

void PostingDayRowsTest::departure()
{
    QFETCH(QString, schedule);
    QFETCH(QString, keluar);
    QFETCH(QString, time);
    QFETCH(QString, stage);
    QFETCH(QString, keluarAfter);
    QFETCH(QString, ceklog2);
    QFETCH(QString, ceklog3);
    QFETCH(int, lembur);
    QFETCH(int, late);
    QFETCH(int, early);

    QVERIFY(addEmployee(schedule));
    // The arrival is at another location, "Gerbang", so the checks below can tell the two location
    // columns apart.
    const qint64 id =
        m_db.addRow(dayRow(kMonday, {{QStringLiteral("masuk"), QStringLiteral("07:45")},
                                     {QStringLiteral("keluar"), keluar.isEmpty() ? QVariant() : keluar},
                                     {QStringLiteral("lokasi"), QStringLiteral("Gerbang")},
                                     {QStringLiteral("status"), QStringLiteral("")},
                                     {QStringLiteral("hadir"), 1}}));
    QVERIFY(id > 0);

    QCOMPARE(post(kMonday, time), QStringLiteral("Sukses"));
    // The prepared row's id in the message shows the departure updated that row.
    QCOMPARE(m_host->messages.last(),
             QStringLiteral("Proses Transfer : 0 posisi :%1(id:%2)").arg(stage).arg(id));
    const QSqlRecord row = m_db.row(kEnrolment, kMonday);
    QCOMPARE(text(row, "masuk"), QStringLiteral("07:45"));
    QCOMPARE(text(row, "keluar"), keluarAfter);
    QCOMPARE(text(row, "ceklog2"), ceklog2);
    QCOMPARE(text(row, "ceklog3"), ceklog3);
    QCOMPARE(row.value("lembur").toInt(), lembur);
    QCOMPARE(row.value("terlambat").toInt(), late);
    QCOMPARE(row.value("pulang_awal").toInt(), early);
    QCOMPARE(row.value("hadir").toInt(), 1);
    // The arrival's location stays; the departure's is this terminal's.
    QCOMPARE(text(row, "lokasi"), QStringLiteral("Gerbang"));
    QCOMPARE(text(row, "lokasi_keluar"), kLocation);
}

void PostingDayRowsTest::statusZeroesMinutes_data()
{
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("result");

    const QString day = QStringLiteral("07:30-16:00"), half = QStringLiteral("07:30-");
    QTest::newRow("DL, departure") << day << "DL"
                                   << "15:00"
                                   << "Sukses";
    QTest::newRow("S, departure") << day << "S"
                                  << "10:00"
                                  << "Sukses";
    QTest::newRow("I, repeat") << day << "I"
                               << "08:02"
                               << "Duplicate/Dilewati";
    QTest::newRow("arrival without departure, DL, departure") << half << "DL"
                                                              << "15:00"
                                                              << "Sukses";
    QTest::newRow("arrival without departure, I, repeat") << half << "I"
                                                          << "08:02"
                                                          << "Duplicate/Dilewati";
}

void PostingDayRowsTest::statusZeroesMinutes()
{
    QFETCH(QString, schedule);
    QFETCH(QString, status);
    QFETCH(QString, time);
    QFETCH(QString, result);

    QVERIFY(addEmployee(schedule));
    QVERIFY(m_db.addRow(dayRow(kMonday, {{QStringLiteral("masuk"), QStringLiteral("08:00")},
                                         {QStringLiteral("lokasi"), kLocation},
                                         {QStringLiteral("terlambat"), 30},
                                         {QStringLiteral("pulang_awal"), 480},
                                         {QStringLiteral("status"), status}})) > 0);
    QCOMPARE(post(kMonday, time), result);
    const QSqlRecord row = m_db.row(kEnrolment, kMonday);
    QCOMPARE(row.value("terlambat").toInt(), 0);
    QCOMPARE(row.value("pulang_awal").toInt(), 0);
    QCOMPARE(text(row, "status"), status);
}

void PostingDayRowsTest::exchangeExemptShift_data()
{
    QTest::addColumn<QVariant>("shift");
    QTest::addColumn<QString>("masuk");
    QTest::addColumn<QString>("keluar");

    // Stored 16:00 arrival and 08:00 departure, then a repeat of the 16:00 punch.
    for (const char *code : {"13", "21", "23", "26", "30", "31", "35", "40", "44", "47", "50"})
        QTest::newRow(code) << QVariant(QString::fromLatin1(code)) << "16:00"
                            << "08:00";
    // Spaces around the code are trimmed, so " 30 " acts as 30. "300" does not act as 30, so the
    // whole code is matched.
    QTest::newRow("30 with spaces") << QVariant(QStringLiteral(" 30 ")) << "16:00"
                                    << "08:00";
    // For 07, 300 and no shift, the repeat sees the stored arrival later than the stored departure
    // and swaps them to 08:00 and 16:00. The listed codes keep 16:00 before 08:00.
    QTest::newRow("07") << QVariant(QStringLiteral("07")) << "08:00"
                        << "16:00";
    QTest::newRow("300") << QVariant(QStringLiteral("300")) << "08:00"
                         << "16:00";
    QTest::newRow("no shift") << QVariant() << "08:00"
                              << "16:00";
}

void PostingDayRowsTest::exchangeExemptShift()
{
    QFETCH(QVariant, shift);
    QFETCH(QString, masuk);
    QFETCH(QString, keluar);

    // The second argument of addEmployee sets the employee's shift code for this row.
    QVERIFY(addEmployee(QStringLiteral("07:30-16:00"), shift));
    QVERIFY(m_db.addRow(dayRow(kMonday, {{QStringLiteral("masuk"), QStringLiteral("16:00")},
                                         {QStringLiteral("keluar"), QStringLiteral("08:00")},
                                         {QStringLiteral("lokasi"), kLocation},
                                         {QStringLiteral("lokasi_keluar"), kLocation}})) > 0);
    // 16:02 is 2 minutes after the stored 16:00 arrival, so it is a repeat in every row.
    QCOMPARE(post(kMonday, QStringLiteral("16:02")), QStringLiteral("Duplicate/Dilewati"));
    const QSqlRecord row = m_db.row(kEnrolment, kMonday);
    QCOMPARE(text(row, "masuk"), masuk);
    QCOMPARE(text(row, "keluar"), keluar);
}

void PostingDayRowsTest::nightOrderAcrossMidnight_data()
{
    QTest::addColumn<QString>("shift");
    QTest::addColumn<QString>("stored"); // masuk of Monday's row
    QTest::addColumn<QString>("time");   // on Tuesday
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("masuk");
    QTest::addColumn<QString>("keluar");

    // Tuesday's 06:05 is within the cutoff min(6 + 6, 22 - 2) = 12 of Monday's 22:00-06:00 shift,
    // so it goes to Monday's row. Shift 21 keeps 21:55 as the arrival, while shift 99 swaps the
    // pair because 06:05 is earlier on the clock.
    QTest::newRow("exempt shift keeps evening arrival") << "21"
                                                        << "21:55"
                                                        << "06:05"
                                                        << "Sukses"
                                                        << "21:55"
                                                        << "06:05";
    QTest::newRow("other shift exchanges") << "99"
                                           << "21:55"
                                           << "06:05"
                                           << "Sukses"
                                           << "06:05"
                                           << "21:55";
    // 23:58 and 00:02 are 4 minutes apart across midnight, inside the 5-minute window, so nothing
    // is written.
    QTest::newRow("repeat across midnight") << "21"
                                            << "23:58"
                                            << "00:02"
                                            << "Duplicate/Dilewati"
                                            << "23:58"
                                            << "<NULL>";
}

void PostingDayRowsTest::nightOrderAcrossMidnight()
{
    QFETCH(QString, shift);
    QFETCH(QString, stored);
    QFETCH(QString, time);
    QFETCH(QString, result);
    QFETCH(QString, masuk);
    QFETCH(QString, keluar);

    // addEmployee gives 22:00-06:00 to every weekday, Monday included, and that schedule is what
    // sends Tuesday's record back to Monday.
    QVERIFY(addEmployee(QStringLiteral("22:00-06:00"), shift));
    const qint64 id = m_db.addRow(dayRow(kMonday, {{QStringLiteral("masuk"), stored},
                                                   {QStringLiteral("lokasi"), kLocation},
                                                   {QStringLiteral("status"), QStringLiteral("")}}));
    QVERIFY(id > 0);
    QCOMPARE(post(kMonday.addDays(1), time), result);

    QCOMPARE(m_db.rows(kEnrolment).size(), 1); // booked on Monday's row
    const QSqlRecord row = m_db.row(kEnrolment, kMonday);
    QCOMPARE(text(row, "masuk"), masuk);
    QCOMPARE(text(row, "keluar"), keluar);
    if (result == QLatin1String("Sukses")) {
        QCOMPARE(m_host->messages.last(),
                 QStringLiteral("Proses Transfer : 0 posisi :Jadwal Pulang ditemukan(id:%1)").arg(id));
        // This stage writes no overtime even though 06:05 is after 06:00. departure()'s 08:30 row,
        // with the same stage, also expects 0.
        QCOMPARE(row.value("lembur").toInt(), 0);
    }
}

void PostingDayRowsTest::unknownEmployee_data()
{
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("employeeStatus"); // "" for no employee row at all
    QTest::addColumn<QString>("unit");

    // With no employee row, or an inactive one, skpd comes from the units argument. It takes the
    // first entry after trimming spaces (" 1022 , 1021" gives 1022) and without its quotes
    // ("'A01','A02'" gives A01).
    QTest::newRow("numbers") << "1021,1022"
                             << ""
                             << "1021";
    QTest::newRow("one number") << "1022"
                                << ""
                                << "1022";
    QTest::newRow("numbers with spaces") << " 1022 , 1021"
                                         << ""
                                         << "1022";
    QTest::newRow("quoted codes") << "'A01','A02'"
                                  << ""
                                  << "A01";
    // An employee whose status is Pensiun must produce the same row as no employee at all.
    QTest::newRow("inactive employee") << "1021,1022"
                                       << "Pensiun"
                                       << "1021";
}

void PostingDayRowsTest::unknownEmployee()
{
    QFETCH(QString, units);
    QFETCH(QString, employeeStatus);
    QFETCH(QString, unit);

    // The employee is built here in full, status included, because addEmployee sets no status.
    if (!employeeStatus.isEmpty()) {
        Employee e{kKey,
                   kEnrolment.toInt(),
                   QStringLiteral("1021"),
                   QStringLiteral("07"),
                   QStringLiteral("07:30"),
                   QStringLiteral("16:00"),
                   employeeStatus};
        QVERIFY(m_db.addEmployee(e));
    }
    QCOMPARE(post(kMonday, QStringLiteral("07:45"), QStringLiteral("1"), units), QStringLiteral("Sukses"));
    const QSqlRecord row = m_db.row(kEnrolment, kMonday);
    QCOMPARE(text(row, "skpd"), unit);
    QCOMPARE(text(row, "idtbPegawai"), QStringLiteral("<NULL>"));
    QCOMPARE(text(row, "id_shift"), QStringLiteral("<NULL>"));
    // The schedule columns hold empty strings, not NULL, while key and shift are NULL.
    QCOMPARE(text(row, "jadwal_masuk"), QString());
    QCOMPARE(text(row, "jadwal_keluar"), QString());
    QCOMPARE(text(row, "masuk"), QStringLiteral("07:45"));
    QCOMPARE(row.value("hadir").toInt(), 1);
    // Without a schedule the arrival counts no lateness.
    QCOMPARE(row.value("terlambat").toInt(), 0);

    // Its next record finds the row again through the same list.
    QCOMPARE(post(kMonday, QStringLiteral("16:05"), QStringLiteral("1"), units), QStringLiteral("Sukses"));
    QCOMPARE(m_db.rows(kEnrolment).size(), 1);
    QCOMPARE(text(m_db.row(kEnrolment, kMonday), "keluar"), QStringLiteral("16:05"));
}

void PostingDayRowsTest::emptyEmployeeKeyIsNull()
{
    // An empty key and an empty shift must both be stored as NULL, on the row the arrival creates
    // and after the departure updates it.
    Employee e{QString(""),        kEnrolment.toInt(),      QStringLiteral("1021"),
               QStringLiteral(""), QStringLiteral("07:30"), QStringLiteral("16:00")};
    QVERIFY(m_db.addEmployee(e));
    QCOMPARE(post(kMonday, QStringLiteral("07:45")), QStringLiteral("Sukses"));
    QCOMPARE(post(kMonday, QStringLiteral("16:05")), QStringLiteral("Sukses"));
    const QSqlRecord row = m_db.row(kEnrolment, kMonday);
    QCOMPARE(text(row, "idtbPegawai"), QStringLiteral("<NULL>"));
    QCOMPARE(text(row, "id_shift"), QStringLiteral("<NULL>"));
}

void PostingDayRowsTest::realisticDay()
{
    // A full day on one absence row: an arrival, a repeat 3 minutes later, a midday punch and an
    // evening departure.
    QVERIFY(addEmployee(QStringLiteral("07:30-15:30")));
    QVERIFY(m_db.addRow(dayRow(kMonday, {{QStringLiteral("status"), QStringLiteral("TK")},
                                         {QStringLiteral("hadir"), 0},
                                         {QStringLiteral("lokasi"), kLocation},
                                         {QStringLiteral("id_shift"), QStringLiteral("07")}})) > 0);

    QCOMPARE(post(kMonday, QStringLiteral("07:45")), QStringLiteral("Sukses"));
    QCOMPARE(post(kMonday, QStringLiteral("07:48")), QStringLiteral("Duplicate/Dilewati"));
    // 12:10 is taken as a departure and also copied into ceklog2. 16:40 then replaces the
    // departure and leaves ceklog2 as it was.
    QCOMPARE(post(kMonday, QStringLiteral("12:10")), QStringLiteral("Sukses"));
    QCOMPARE(post(kMonday, QStringLiteral("16:40")), QStringLiteral("Sukses"));

    const QSqlRecord row = m_db.row(kEnrolment, kMonday);
    QCOMPARE(text(row, "masuk"), QStringLiteral("07:45"));
    QCOMPARE(text(row, "keluar"), QStringLiteral("16:40"));
    QCOMPARE(text(row, "ceklog2"), QStringLiteral("12:10"));
    QCOMPARE(text(row, "ceklog3"), QStringLiteral("<NULL>"));
    // 16:40 - 15:30 = 70 minutes overtime. The 15 minutes late come from the 07:45 arrival, and TK
    // was cleared by that arrival.
    QCOMPARE(row.value("lembur").toInt(), 70);
    QCOMPARE(row.value("terlambat").toInt(), 15);
    QCOMPARE(row.value("pulang_awal").toInt(), 0);
    QCOMPARE(row.value("hadir").toInt(), 1);
    QCOMPARE(text(row, "status"), QString());
    QCOMPARE(text(row, "lokasi"), kLocation);
    QCOMPARE(text(row, "lokasi_keluar"), kLocation);
    QCOMPARE(text(row, "jadwal_masuk"), QStringLiteral("07:30"));
    QCOMPARE(text(row, "jadwal_keluar"), QStringLiteral("15:30"));
    QCOMPARE(text(row, "idtbPegawai"), kKey);
}

void PostingDayRowsTest::createdRowEqualsAbsenceRow()
{
    // Each list of punches is posted twice per schedule: once onto an empty table, where the
    // posting creates the row, and once onto a prepared TK absence row. Every column except id
    // must come out equal.
    const QList<QStringList> days = {
        {QStringLiteral("07:45"), QStringLiteral("07:48"), QStringLiteral("12:10"), QStringLiteral("16:40")},
        {QStringLiteral("10:05")},
        {QStringLiteral("12:30"), QStringLiteral("16:10")},
        {QStringLiteral("15:20")},
    };
    // Both a full schedule and an arrival-only schedule are compared.
    for (const QString &schedule : {QStringLiteral("07:30-15:30"), QStringLiteral("07:30-")})
        for (const QStringList &punches : days) {
            // rows[0] is the row created from nothing and rows[1] the updated absence row.
            QSqlRecord rows[2];
            for (int withAbsence = 0; withAbsence < 2; ++withAbsence) {
                // init runs only once for this whole function, so each pass clears the tables
                // itself. The host log is neither reset nor read.
                QVERIFY(m_db.clear());
                QVERIFY(addEmployee(schedule));
                if (withAbsence) {
                    QVERIFY(m_db.addRow(
                                dayRow(kMonday, {{QStringLiteral("status"), QStringLiteral("TK")},
                                                 {QStringLiteral("hadir"), 0},
                                                 {QStringLiteral("lokasi"), kLocation},
                                                 {QStringLiteral("id_shift"), QStringLiteral("07")}})) > 0);
                }
                QStringList results;
                for (const QString &time : punches)
                    results << post(kMonday, time);
                // Any "Gagal" result stops the case and prints every result, because a failed
                // posting would make the rows differ for other reasons.
                QVERIFY2(!results.join(u' ').contains(QLatin1String("Gagal")),
                         qPrintable(results.join(u' ')));
                rows[withAbsence] = m_db.row(kEnrolment, kMonday);
            }
            // With an empty record the column loop would run zero times and compare nothing.
            QVERIFY(!rows[0].isEmpty());
            for (int i = 0; i < rows[0].count(); ++i) {
                const QString column = rows[0].fieldName(i);
                if (column == QLatin1String("id"))
                    continue;
                // The message names the column, the punches, both values and the schedule, so a
                // mismatch can be traced to its case.
                QVERIFY2(rows[0].value(i) == rows[1].value(i),
                         qPrintable(QStringLiteral("%1 after %2 (%5): created row %3, absence row %4")
                                        .arg(column, punches.join(u' '), rows[0].value(i).toString(),
                                             rows[1].value(i).toString(), schedule)));
            }
        }
}

// Today's behaviour, kept on purpose until posted records are remembered: every pull re-posts the day's
// records, and a departure posted again recomputes the overtime from its own time.
void PostingDayRowsTest::rePostingRewritesOvertime()
{
    // After three punches the overtime is 17:10 - 15:30 = 100.
    QVERIFY(addEmployee(QStringLiteral("07:30-15:30")));
    for (const char *time : {"07:45", "16:40", "17:10"})
        QCOMPARE(post(kMonday, QString::fromLatin1(time)), QStringLiteral("Sukses"));
    QCOMPARE(m_db.row(kEnrolment, kMonday).value("lembur").toInt(), 100);

    // Posting the arrival again is a repeat. Posting 16:40 again is Sukses and recomputes the
    // overtime from 16:40, giving 70, while keluar keeps the later 17:10.
    QCOMPARE(post(kMonday, QStringLiteral("07:45")), QStringLiteral("Duplicate/Dilewati"));
    QCOMPARE(post(kMonday, QStringLiteral("16:40")), QStringLiteral("Sukses"));
    const QSqlRecord row = m_db.row(kEnrolment, kMonday);
    QCOMPARE(row.value("lembur").toInt(), 70);
    QCOMPARE(text(row, "keluar"), QStringLiteral("17:10"));
}

void PostingDayRowsTest::quotesStoredAsTyped()
{
    // The location holds single quotes, a backslash, a semicolon and "--". The key and shift below
    // carry quotes as well.
    const QString location = QStringLiteral("Kantor 'Lama' \\ Jl. O'Neil; -- x");
    Employee e{QStringLiteral("O'Brien-1"), kEnrolment.toInt(),      QStringLiteral("1021"),
               QStringLiteral("P'1"),       QStringLiteral("07:30"), QStringLiteral("16:00")};
    QVERIFY(m_db.addEmployee(e));

    QCOMPARE(post(kMonday, QStringLiteral("07:45"), QStringLiteral("1"), kUnits, location),
             QStringLiteral("Sukses"));
    QCOMPARE(post(kMonday, QStringLiteral("16:05"), QStringLiteral("1"), kUnits, location),
             QStringLiteral("Sukses"));
    const QSqlRecord row = m_db.row(kEnrolment, kMonday);
    QCOMPARE(text(row, "lokasi"), location);
    QCOMPARE(text(row, "lokasi_keluar"), location);
    QCOMPARE(text(row, "idtbPegawai"), e.key);
    QCOMPARE(text(row, "id_shift"), e.shift.toString());
    // Exactly one row in the whole table: these values created nothing beyond the one day row.
    QCOMPARE(m_db.rowCount(), 1);
}

void PostingDayRowsTest::refusedInputRunsNoStatement_data()
{
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("enrolment");
    QTest::addColumn<QString>("time");

    // Every row must be refused before any statement: a list that closes the IN list, one that
    // adds a statement, an unquoted code, an empty list, an enrolment with SQL or none, and hour
    // 24. Quoted codes are accepted in unknownEmployee.
    QTest::newRow("list closing the IN list") << "1021) OR (1=1" << kEnrolment << "07:45";
    QTest::newRow("list with a statement") << "1021); DELETE FROM tbPegawai; --" << kEnrolment << "07:45";
    QTest::newRow("bare code") << "A01" << kEnrolment << "07:45";
    QTest::newRow("empty list") << "" << kEnrolment << "07:45";
    QTest::newRow("enrolment with SQL") << kUnits << "101 OR 1=1"
                                        << "07:45";
    QTest::newRow("enrolment empty") << kUnits << ""
                                     << "07:45";
    QTest::newRow("hour 24") << kUnits << kEnrolment << "24:00";
}

void PostingDayRowsTest::refusedInputRunsNoStatement()
{
    QFETCH(QString, units);
    QFETCH(QString, enrolment);
    QFETCH(QString, time);

    // The employee exists, so only the refused argument can stop the posting.
    QVERIFY(addEmployee(QStringLiteral("07:30-16:00")));
    // The counter is read by a query, and that query itself adds one to the count.
    const qint64 before = m_db.statementsSent();
    const QString result = post(kMonday, time, QStringLiteral("1"), units, kLocation, enrolment);
    // Only the counter query itself reached the server.
    QCOMPARE(m_db.statementsSent(), before + 1);
    // A refused input reports "Gagal: " with an empty stage.
    QVERIFY2(result.startsWith(QLatin1String("Gagal: ")), qPrintable(result));
    QVERIFY2(result.endsWith(QLatin1String(" (Pos: )")), qPrintable(result));
    QCOMPARE(m_db.rowCount(), 0);
    // mid(7, size - 7 - 8) takes the description between "Gagal: " (7 characters) and " (Pos: )"
    // (8 characters). The host's last error must be that description followed by " insert to
    // database error".
    QCOMPARE(m_host->lastErrors.last(),
             result.mid(7, result.size() - 7 - 8) + QStringLiteral(" insert to database error"));
    // The host message must start with the first 20 characters of the same description.
    QVERIFY(m_host->messages.last().startsWith(QStringLiteral("Proses Transfer :") + result.mid(7, 20)));
    // A refusal must not be handled as a lost connection.
    QCOMPARE(m_host->reconnects, 0);
}

void PostingDayRowsTest::rowMissingAfterInsert()
{
    QVERIFY(addEmployee(QStringLiteral("07:30-16:00")));
    const QString tooLong(150, u'x'); // the location column holds 100 characters
    // No row exists after the insert, so the posting fails where it searches for the new row's id.
    // The stage is "Mencari ID kehadiran" and the host message names id 0.
    const QString result = post(kMonday, QStringLiteral("07:45"), QStringLiteral("1"), kUnits, tooLong);
    QVERIFY2(result.startsWith(QLatin1String("Gagal: ")), qPrintable(result));
    QVERIFY2(result.endsWith(QLatin1String(" (Pos: Mencari ID kehadiran)")), qPrintable(result));
    QVERIFY(m_host->messages.last().endsWith(QLatin1String("posisi :Mencari ID kehadiran(id:0)")));
    QCOMPARE(m_db.rowCount(), 0);
    // classifyPostingResult must treat this result as PostingOutcome::Failed.
    QCOMPARE(classifyPostingResult(result), PostingOutcome::Failed);
}

void PostingDayRowsTest::rowWrittenMeanwhile_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("keluar");

    // The other terminal's arrival is 07:45.
    QTest::newRow("departure") << "16:10"
                               << "16:10";
    // 07:47 is within 5 minutes of 07:45, so it is a repeat and keluar stays NULL.
    QTest::newRow("repeat") << "07:47"
                            << "<NULL>";
}

// Another terminal's service writes the day row between this record's search and its insert: the search
// misses the row, the insert is refused (as a unique day key refuses it), and the second search finds the
// row with the other terminal's arrival in it. That arrival must stay; the record is its departure or repeat.
void PostingDayRowsTest::rowWrittenMeanwhile()
{
    QFETCH(QString, time);
    QFETCH(QString, keluar);

    QVERIFY(addEmployee(QStringLiteral("07:30-16:00")));
    // This prepared row plays the other terminal's row: arrival 07:45 at Gerbang, the id the
    // record must end in.
    const qint64 id = m_db.addRow(dayRow(kMonday, {{QStringLiteral("masuk"), QStringLiteral("07:45")},
                                                   {QStringLiteral("lokasi"), QStringLiteral("Gerbang")},
                                                   {QStringLiteral("status"), QStringLiteral("")},
                                                   {QStringLiteral("hadir"), 1}}));
    QVERIFY(id > 0);

    // The day rows are seen through a view that hides them from the first search only, and the insert is
    // refused. The searches are counted in a table without transactions, which no statement undoes.
    const QStringList setup = {
        QStringLiteral("CREATE TABLE meanwhile_searches (n INT NOT NULL) ENGINE=MyISAM"),
        QStringLiteral("INSERT INTO meanwhile_searches VALUES (0)"),
        QStringLiteral("CREATE FUNCTION meanwhile_visible() RETURNS INT NOT DETERMINISTIC MODIFIES SQL DATA "
                       "BEGIN UPDATE meanwhile_searches SET n = n + 1; "
                       "RETURN (SELECT n FROM meanwhile_searches) > 1; END"),
        QStringLiteral("RENAME TABLE tbRwKehadiran TO tbRwKehadiran_rows"),
        QStringLiteral(
            "CREATE VIEW tbRwKehadiran AS SELECT * FROM tbRwKehadiran_rows WHERE meanwhile_visible()"),
        QStringLiteral("CREATE TRIGGER meanwhile_insert BEFORE INSERT ON tbRwKehadiran_rows FOR EACH ROW "
                       "SIGNAL SQLSTATE '23000' SET MESSAGE_TEXT = 'Duplicate day row'"),
    };
    // Teardown runs in reverse: trigger and view first, then the table gets its name back, and the
    // function and counter go last. IF EXISTS keeps each drop quiet when setup stopped part way.
    const QStringList teardown = {
        QStringLiteral("DROP TRIGGER IF EXISTS meanwhile_insert"),
        QStringLiteral("DROP VIEW IF EXISTS tbRwKehadiran"),
        QStringLiteral("RENAME TABLE tbRwKehadiran_rows TO tbRwKehadiran"),
        QStringLiteral("DROP FUNCTION IF EXISTS meanwhile_visible"),
        QStringLiteral("DROP TABLE IF EXISTS meanwhile_searches"),
    };
    // The guard exists before any setup statement runs, so a QVERIFY that leaves early still
    // restores tbRwKehadiran for the test functions that follow.
    const auto restore = qScopeGuard([&] {
        for (const QString &sql : teardown)
            QSqlQuery(m_db.connection()).exec(sql);
    });
    // Every search through the view calls meanwhile_visible, which adds 1 to the counter and
    // returns whether it is now above 1. The first search sees n = 1 and no rows, and later
    // searches see them. The trigger refuses every insert with SQLSTATE 23000, the class a
    // duplicate unique key raises.
    for (const QString &sql : setup) {
        QSqlQuery q(m_db.connection());
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + QStringLiteral(" in: ") + sql));
    }

    // The record tried to insert its day row, so it reports success like any new row.
    QCOMPARE(post(kMonday, time), QStringLiteral("Sukses"));
    // One row with the prepared id: the refused insert added nothing, and the record went into the
    // other terminal's row.
    const QList<QSqlRecord> rows = m_db.rows(kEnrolment);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("id").toLongLong(), id);
    QCOMPARE(text(rows.first(), "masuk"), QStringLiteral("07:45"));
    QCOMPARE(text(rows.first(), "keluar"), keluar);
    // 15 is the 07:45 arrival against 07:30, and Gerbang stays as the arrival's location.
    QCOMPARE(rows.first().value("terlambat").toInt(), 15);
    QCOMPARE(text(rows.first(), "lokasi"), QStringLiteral("Gerbang"));
}

void PostingDayRowsTest::unreadableSchedule_data()
{
    QTest::addColumn<QString>("schedule");  // Monday's
    QTest::addColumn<QString>("yesterday"); // Sunday's
    QTest::addColumn<QString>("masuk");     // stored arrival, "" for an absence row
    QTest::addColumn<QString>("stage");

    // Schedule times need two-digit hours and minutes within a day. 7:30, letters, 16:x0 and hour
    // 25 each fail at stage "6".
    QTest::newRow("one-digit hour") << "7:30-16:00"
                                    << "07:30-16:00"
                                    << ""
                                    << "6";
    QTest::newRow("letters") << "ab:cd-16:00"
                             << "07:30-16:00"
                             << ""
                             << "6";
    QTest::newRow("departure unreadable") << "07:30-16:x0"
                                          << "07:30-16:00"
                                          << ""
                                          << "6";
    QTest::newRow("hour 25") << "25:00-16:00"
                             << "07:30-16:00"
                             << ""
                             << "6";
    // Whether yesterday's shift reaches into today cannot be told: nothing is booked on a guess.
    QTest::newRow("yesterday unreadable") << "07:30-16:00"
                                          << "x7:30-16:00"
                                          << ""
                                          << "";
    // A stored arrival of "7:45" fails at stage "field masuk ada data" instead.
    QTest::newRow("stored arrival unreadable") << "07:30-16:00"
                                               << "07:30-16:00"
                                               << "7:45"
                                               << "field masuk ada data";
}

void PostingDayRowsTest::unreadableSchedule()
{
    QFETCH(QString, schedule);
    QFETCH(QString, yesterday);
    QFETCH(QString, masuk);
    QFETCH(QString, stage);

    QVERIFY(addEmployee(schedule));
    QVERIFY(m_db.setSchedule(kKey, 7, yesterday.section(u'-', 0, 0), yesterday.section(u'-', 1, 1)));
    // The absence row keeps status TK unless something is written, and carries the stored arrival
    // when the row gives one.
    QVERIFY(m_db.addRow(dayRow(kMonday, {{QStringLiteral("masuk"), masuk.isEmpty() ? QVariant() : masuk},
                                         {QStringLiteral("status"), QStringLiteral("TK")}})) > 0);
    const QString result = post(kMonday, QStringLiteral("10:00"));
    QVERIFY2(result.startsWith(QLatin1String("Gagal: ")), qPrintable(result));
    QVERIFY2(result.endsWith(QStringLiteral(" (Pos: %1)").arg(stage)), qPrintable(result));
    // Nothing was written.
    QCOMPARE(text(m_db.row(kEnrolment, kMonday), "status"), QStringLiteral("TK"));
}

void PostingDayRowsTest::hostReports()
{
    QVERIFY(addEmployee(QStringLiteral("07:30-16:00")));
    // A successful posting still reports to the host: one last error with an empty description and
    // one message with stage 9 and the new row's id.
    QCOMPARE(post(kMonday, QStringLiteral("07:45")), QStringLiteral("Sukses"));
    QCOMPARE(m_host->lastErrors, QStringList{QStringLiteral(" insert to database error")});
    const QString id = m_db.row(kEnrolment, kMonday).value("id").toString();
    QCOMPARE(m_host->messages, QStringList{QStringLiteral("Proses Transfer : 0 posisi :9(id:%1)").arg(id)});
    QCOMPARE(m_host->reconnects, 0);

    m_host->reset();
    // A repeat reports nothing to the host.
    QCOMPARE(post(kMonday, QStringLiteral("07:47")), QStringLiteral("Duplicate/Dilewati"));
    QVERIFY(m_host->messages.isEmpty() && m_host->lastErrors.isEmpty());

    m_host->reset();
    // The one-digit hour 7:30 in Monday's schedule makes the 16:10 departure fail at stage "6", as
    // in unreadableSchedule.
    QVERIFY(m_db.setSchedule(kKey, 1, QStringLiteral("7:30"), QStringLiteral("16:00"))); // Monday only
    const QString result = post(kMonday, QStringLiteral("16:10"));
    // The description sits between "Gagal: " and " (Pos: ", so it runs from position 7 up to that
    // marker.
    const QString description = result.mid(7, result.indexOf(QLatin1String(" (Pos: ")) - 7);
    QCOMPARE(result, QStringLiteral("Gagal: %1 (Pos: 6)").arg(description));
    QCOMPARE(m_host->lastErrors, QStringList{description + QStringLiteral(" insert to database error")});
    // On failure the description fills the space between "Proses Transfer :" and " 0", which is
    // empty on success, and the message still names the existing row's id.
    QCOMPARE(m_host->messages,
             QStringList{QStringLiteral("Proses Transfer :%1 0 posisi :6(id:%2)").arg(description, id)});
}

// Creates a QCoreApplication and runs every private slot. Qt Test calls initTestCase once and init
// before each case.
QTEST_GUILESS_MAIN(PostingDayRowsTest)
#include "tst_posting_dayrows.moc"
