// How a punch becomes a day row.
//
// Every employee has one attendance row per day in tbRwKehadiran, found by the day, the enrolment number
// and the work units this terminal serves. A punch is booked on the day it was made, except after a
// night shift: when yesterday's schedule starts at noon or later and ends the next morning, a punch up to
// six hours after that morning end (but no later than two hours before the shift starts again) still
// belongs to yesterday's row.
//
// The first punch of a row is its arrival (masuk); the clock hour decides the extra check column it also
// fills: 9 to 12 o'clock ceklog2, 12 to 15 ceklog3. Any later punch is compared with the stored arrival
// and departure: within five minutes of one of them (five included) it is the same punch again and only
// refreshes the row; otherwise the earliest and latest of the stored times and the punch become arrival
// and departure. Again the hour chooses the extra column: 9 to 13 o'clock ceklog2, 13 to 15 ceklog3, and
// from 15 o'clock the overtime (lembur) in minutes past the scheduled departure. On a night schedule,
// times earlier than four hours before the scheduled arrival count as next morning's when they are
// compared, and arrival and departure are exchanged when the departure is the earlier clock time,
// except for the shift codes that keep them as stored.
//
// Lateness and early leave are expressions the database evaluates against the schedule of the weekday;
// a row with a status other than "TK" (leave, duty, ...) gets 0 for both. A weekday with an arrival
// time and no departure time is posted as a day without a schedule, except that its lateness is
// measured against that arrival time (the one the row stores as jadwal_masuk). A "TK" row, the absence that
// is written for everyone before the day's first pull, turns into attendance with the first punch. A row
// that a punch has to create itself gets the same content as an absence row followed by that punch.

#include "posting/attendanceposting.h"

#include "posting/clocktime.h"
#include "posting/dayrowupdate.h"
#include "posting/dayschedule.h"
#include "posting/workunitlist.h"

#include <QDate>
#include <algorithm>
#include <array>

namespace kelvara::posting {

QString punchRecordProblem(const PunchRecord &r)
{
    // One to eighteen ASCII digits and nothing else (a trailing line break included).
    const bool number = !r.enrolment.isEmpty() && r.enrolment.size() <= 18 &&
                        std::all_of(r.enrolment.cbegin(), r.enrolment.cend(),
                                    [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!number)
        return QStringLiteral("Enrolment number \"%1\" is not a number").arg(r.enrolment);
    if (!QDate(r.year, r.month, r.day).isValid())
        return QStringLiteral("Record date %1-%2-%3 is not a date").arg(r.year).arg(r.month).arg(r.day);
    if (!isClockHour(r.hour) || !isClockMinute(r.minute) || r.second < 0 || r.second > 59)
        return QStringLiteral("Record time %1:%2 is not a time").arg(r.hour).arg(r.minute);
    return {};
}

namespace {

QString invalidSchedule(const QString &arrival, const QString &departure)
{
    return QStringLiteral("Schedule \"%1\"-\"%2\" is not HH:MM").arg(arrival, departure);
}

// When the employee's weekday columns are empty, the day row's stored schedule and key stand in.
void takeRowFallbacks(DayRowContext &c, const SqlOutcome &row)
{
    if (c.scheduledArrival.isEmpty())
        c.scheduledArrival = row.text(QStringLiteral("jadwal_masuk"));
    if (c.scheduledDeparture.isEmpty())
        c.scheduledDeparture = row.text(QStringLiteral("jadwal_keluar"));
    if (c.employeeKey.isEmpty())
        c.employeeKey = row.text(QStringLiteral("idtbPegawai"));
}

// Arrival and departure hour and minute of the day's schedule; false for a schedule that is not HH:MM.
bool parseSchedule(DayRowContext &c)
{
    if (c.scheduledArrival.isEmpty())
        c.scheduledDeparture.clear();
    const std::optional<DaySchedule> s = readDaySchedule(c.scheduledArrival, c.scheduledDeparture);
    if (!s)
        return false;
    c.arrivalHour = s->arrivalHour;
    c.arrivalMinute = s->arrivalMinute;
    c.departureHour = s->departureHour;
    c.departureMinute = s->departureMinute;
    c.night = s->night;
    return true;
}
// The record path's store: every read and write is a statement of its own.
class DatabaseStore : public PostingStore
{
public:
    explicit DatabaseStore(const PostingConnection &db) : m_db(db) {}

    SqlOutcome employee(const PunchRecord &r, const WorkUnitList &units) override
    {
        SqlStatement lookup(
            QStringLiteral("select idtbPegawai,skpd,shift,m1,k1,m2,k2,m3,k3,m4,k4,m5,k5,m6,k6,"
                           "m7,k7 from tbPegawai where idelektronik = "));
        lookup.value(r.enrolment.toLongLong())
            .trusted(QStringLiteral(" and skpd in ("))
            .values(units.values());
        lookup.trusted(QStringLiteral(") and kedudukanHukum='Aktif'"));
        return m_db.run(lookup);
    }

    SqlOutcome dayRow(QDate day, const QString &enrolment, const WorkUnitList &units) override
    {
        SqlStatement search(
            QStringLiteral("select id,id_shift,masuk,keluar,jadwal_masuk,jadwal_keluar,status,skpd,"
                           "idtbPegawai,lokasi,lokasi_keluar from tbRwKehadiran where tgl = '"));
        // The day compared as a whole date rather than year(tgl), month(tgl) and day(tgl) apart: the same
        // rows, but the server can use its index on tgl instead of reading the whole table per record.
        search.trusted(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("'"));
        search.trusted(QStringLiteral(" and id_contact=")).quoted(enrolment);
        search.trusted(QStringLiteral(" and skpd in (")).values(units.values()).trusted(QStringLiteral(")"));
        return m_db.run(search);
    }

    // An employee that is not found gets the first work unit of the list, and no shift column.
    std::optional<SqlFailure> insertDayRow(const NewDayRow &row) override
    {
        SqlStatement insert(QStringLiteral("insert into tbRwKehadiran (id_contact,tgl,masuk,"));
        insert.trusted(row.employeeFound ? QStringLiteral("id_shift,") : QString());
        insert.trusted(
            QStringLiteral("verifikasi,lokasi,skpd,jadwal_masuk,jadwal_keluar,idtbPegawai) values ("));
        insert.quoted(row.enrolment).trusted(QStringLiteral(","));
        insert.quoted(QStringLiteral("%1-%2-%3").arg(row.day.year()).arg(row.day.month()).arg(row.day.day()));
        insert.trusted(QStringLiteral(",")).quoted(row.time).trusted(QStringLiteral(","));
        if (row.employeeFound)
            insert.quoted(row.shift).trusted(QStringLiteral(","));
        insert.quoted(row.verification).trusted(QStringLiteral(",")).quoted(row.location);
        insert.trusted(QStringLiteral(",")).quoted(row.unit);
        insert.trusted(QStringLiteral(",")).quoted(row.scheduledArrival);
        insert.trusted(QStringLiteral(",")).quoted(row.scheduledDeparture);
        insert.trusted(QStringLiteral(",NULLIF(")).quoted(row.employeeKey).trusted(QStringLiteral(",''))"));
        return m_db.run(insert).failure;
    }

    std::optional<SqlFailure> updateDayRow(const DayRowUpdate &update, const DayRowContext &c) override
    {
        return m_db.run(updateStatement(update, c)).failure;
    }

private:
    const PostingConnection &m_db;
};

} // namespace

QString verificationWord(const QString &verifyMode)
{
    static constexpr std::array<const char *, 2> cardValues = {"65539", "3"};
    const QString trimmed = verifyMode.trimmed();
    for (const char *card : cardValues) {
        if (trimmed == QLatin1String(card))
            return QStringLiteral("Kartu");
    }
    return QStringLiteral("Jari");
}

AttendancePosting::AttendancePosting(QString connectionName, PostingHost &host)
    : m_db(std::move(connectionName)), m_host(host)
{
}

QString AttendancePosting::InsertLogToDatabase(const QString &enrolment, const QString &verifyMode, int year,
                                               int month, int day, int hour, int minute,
                                               const QString &workUnitList, const QString &location)
{
    return InsertLogToDatabase(PunchRecord{enrolment, verifyMode, year, month, day, hour, minute, 0},
                               workUnitList, location);
}

QString AttendancePosting::InsertLogToDatabase(const PunchRecord &record, const QString &workUnitList,
                                               const QString &location)
{
    Run run;
    m_lostConnection = false;
    m_lastFailure.reset();
    const WorkUnitList units = WorkUnitList::parse(workUnitList);
    if (!units.isValid()) {
        run.fail(units.error());
    } else {
        DatabaseStore store(m_db);
        run = decide(record, units, location, store);
    }
    m_lastFailure = run.error;
    if (run.endedAsRepeat && !run.error)
        return run.result;
    return commonEnding(run);
}

AttendancePosting::Run AttendancePosting::decide(const PunchRecord &record, const WorkUnitList &units,
                                                 const QString &location, PostingStore &store)
{
    Run run;
    const QString problem = punchRecordProblem(record);
    if (!problem.isEmpty())
        run.fail(problem);
    else
        post(run, record, units, location, store);
    return run;
}

bool AttendancePosting::weekdayIndex(Run &run, QDate date, int &index)
{
    // The weekday column of a date, 1 = Monday (m1/k1) to 7 = Sunday, as the server's WEEKDAY() + 1 gives
    // it. Worked out here: asking the server costs two round trips per record and changes nothing.
    if (!date.isValid())
        return run.fail(QStringLiteral("No weekday for an invalid date"));
    index = date.dayOfWeek();
    return true;
}

// Yesterday's shift, when it began at noon or later and ends this morning, keeps the morning's punches: up
// to six hours past its end, but never later than two hours before it starts again.
bool AttendancePosting::applyNightShiftRule(Run &run, const PunchRecord &r, const WorkUnitList &units,
                                            QDate &date, PostingStore &store)
{
    const QDate yesterday = date.addDays(-1);
    int index = 0;
    if (!weekdayIndex(run, yesterday, index))
        return false;
    const SqlOutcome yesterdaySchedule = store.employee(r, units);
    if (!yesterdaySchedule.ok())
        return run.fail(*yesterdaySchedule.failure);
    const QString jm = yesterdaySchedule.text(QStringLiteral("m") + QString::number(index));
    const QString jk = yesterdaySchedule.text(QStringLiteral("k") + QString::number(index));
    if (!jm.isEmpty() && !jk.isEmpty()) {
        const auto a = leadingTwoDigits(jm), b = leadingTwoDigits(jk);
        if (!a || !b)
            return run.fail(invalidSchedule(jm, jk));
        if (*b < *a && *a >= 12 && r.hour <= std::min(*b + 6, *a - 2))
            date = yesterday;
    }
    return true;
}

bool AttendancePosting::post(Run &run, const PunchRecord &r, const WorkUnitList &units,
                             const QString &location, PostingStore &store)
{
    QDate date(r.year, r.month, r.day);

    if (!applyNightShiftRule(run, r, units, date, store))
        return false;

    int index = 0;
    if (!weekdayIndex(run, date, index))
        return false;

    DayRowContext c;
    c.verification = verificationWord(r.verifyMode);
    c.time = clockText(r.hour, r.minute);
    c.hour = r.hour;
    c.minute = r.minute;
    c.location = location;

    run.stage = QStringLiteral("Cari existing data Kehadiran");
    const SqlOutcome employee = store.employee(r, units);
    if (!employee.ok())
        return run.fail(*employee.failure);
    c.employeeKey = employee.text(QStringLiteral("idtbPegawai"));
    c.shift = employee.text(QStringLiteral("shift"));
    c.scheduledArrival = employee.text(QStringLiteral("m") + QString::number(index));
    c.scheduledDeparture = employee.text(QStringLiteral("k") + QString::number(index));

    SqlOutcome row = store.dayRow(date, r.enrolment, units);
    if (!row.ok())
        return run.fail(*row.failure);

    std::optional<SqlFailure> insertFailure;
    bool newRow = false;
    if (!row.hasRows()) {
        newRow = true;
        run.stage = QStringLiteral("Existing dtKehadiran tdk ada");
        const NewDayRow created{r.enrolment,
                                date,
                                c.time,
                                c.verification,
                                c.location,
                                employee.hasRows(),
                                c.shift,
                                employee.hasRows() ? employee.text(QStringLiteral("skpd"))
                                                   : units.firstUnit(),
                                c.scheduledArrival,
                                c.scheduledDeparture,
                                c.employeeKey};
        // A failed insert does not end the posting by itself: the search below finds the row or not.
        insertFailure = store.insertDayRow(created);
        // Only a row this insert wrote is completed as the record's arrival. A row that the search finds
        // after a refused insert was written by another poster in between (a second terminal's service):
        // its stored arrival decides, as on any existing row, and is never overwritten.
        c.rowCreatedByRecord = !insertFailure;
        c.status = QStringLiteral("TK");
    } else {
        run.stage = QStringLiteral("Existing dtKehadiran ditemukan");
        run.rowId = row.text(QStringLiteral("id"));
        takeRowFallbacks(c, row);
        c.status = row.text(QStringLiteral("status"));
    }

    if (run.rowId == QLatin1String("0")) {
        run.stage = QStringLiteral("Mencari ID kehadiran");
        row = store.dayRow(date, r.enrolment, units);
        if (!row.ok())
            return run.fail(*row.failure);
        if (row.hasRows()) {
            run.rowId = row.text(QStringLiteral("id"));
            takeRowFallbacks(c, row);
        }
    }
    // A row that is still missing after its insert is a record that was not posted.
    if (run.rowId == QLatin1String("0") || !row.hasRows()) {
        return run.fail(insertFailure ? *insertFailure
                                      : SqlFailure{QStringLiteral("Day row not found after its insert"),
                                                   QStringLiteral("0"), false});
    }
    c.rowId = run.rowId.toLongLong();

    run.stage = QStringLiteral("6");
    if (!parseSchedule(c))
        return run.fail(invalidSchedule(c.scheduledArrival, c.scheduledDeparture));

    run.stage = QStringLiteral("Hitung data presensi");
    if (c.status == QLatin1String("TK"))
        c.status.clear();
    c.masuk = row.text(QStringLiteral("masuk"));
    c.keluar = row.text(QStringLiteral("keluar"));
    c.lokasi = row.text(QStringLiteral("lokasi"));
    c.lokasiKeluar = row.text(QStringLiteral("lokasi_keluar"));

    const DayRowUpdate update = planDayRowUpdate(c);
    run.stage = update.stage;
    if (!update.error.isEmpty())
        return run.fail(update.error);
    if (const std::optional<SqlFailure> failed = store.updateDayRow(update, c))
        return run.fail(*failed);
    if (update.repeat) {
        // A record that had to insert its day row reports that, also when the row came from elsewhere.
        run.result = newRow ? QStringLiteral("Sukses") : update.repeatResult;
        run.endedAsRepeat = true;
    }
    return true;
}

QString AttendancePosting::commonEnding(const Run &run)
{
    const QString description = run.error ? run.error->description : QString();
    const QString number = run.error ? run.error->number : QStringLiteral("0");
    m_host.setLastError(description + QStringLiteral(" insert to database error"));
    QString result = run.result;
    if (run.error)
        result = QStringLiteral("Gagal: ") + description + QStringLiteral(" (Pos: ") + run.stage + u')';
    if (run.error && run.error->lostConnection) {
        m_lostConnection = true;
        m_db.close();
        m_host.reconnectDatabase();
    }
    m_host.setMessage(QStringLiteral("Proses Transfer :") + description + u' ' + number +
                      QStringLiteral(" posisi :") + run.stage + QStringLiteral("(id:") + run.rowId + u')');
    return result;
}

} // namespace kelvara::posting
