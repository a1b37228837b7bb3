#include "dayrowupdate.h"

#include "clocktime.h"
#include "minutesql.h"

#include <QList>
#include <array>
#include <cstdlib>

namespace kelvara::posting {

namespace {
// Punches this close to a stored time (inclusive) are the same punch again.
constexpr int kRepeatWindowMinutes = 5;
// On a night schedule, a time this long before the scheduled arrival (or earlier) is next morning's.
constexpr int kNightLeadHours = 4;
constexpr int kMinutesPerDay = 1440;

QString lateOf(const DayRowContext &c, const QString &time)
{
    return LateMinutesSql(time, c.arrivalHour, c.arrivalMinute, c.departureHour, c.departureMinute, c.night);
}

QString earlyOf(const DayRowContext &c, const QString &time)
{
    return EarlyLeaveMinutesSql(time, c.arrivalHour, c.arrivalMinute, c.departureHour, c.departureMinute,
                                c.night);
}

// Lateness on a day without a departure time: measured against the arrival time when the day has one.
QString halfScheduleLate(const DayRowContext &c, const QString &time)
{
    return c.arrivalHour == -1 ? QStringLiteral("0") : lateOf(c, time);
}

// Every update writes the employee's key and shift; where they stand differs from statement to statement.
void keyAndShift(SqlStatement &s, const DayRowContext &c, const char *separator)
{
    s.trusted(QStringLiteral("idtbPegawai=NULLIF(")).quoted(c.employeeKey);
    s.trusted(QStringLiteral(",''), id_shift=NULLIF(")).quoted(c.shift).trusted(QStringLiteral(",'')"));
    s.trusted(QLatin1String(separator));
}

// Arrival: the row has no masuk yet.

struct ArrivalBracket
{
    int fromHour;
    const char *stage;
    const char *checkColumn; // the extra check time this bracket records, if any
};

constexpr std::array<ArrivalBracket, 4> kArrivalBrackets = {{
    {0, "9", nullptr},
    {9, "absen diatas jam 9", "ceklog2"},
    {12, "Absen diatas jam 12", "ceklog3"},
    {15, "Absen diatas jam 15", nullptr},
}};

template <typename Bracket, size_t N>
const Bracket &bracketAt(const std::array<Bracket, N> &brackets, int hour)
{
    const Bracket *found = &brackets.front();
    for (const Bracket &b : brackets) {
        if (hour >= b.fromHour)
            found = &b;
    }
    return *found;
}

DayRowUpdate arrival(const DayRowContext &c)
{
    DayRowUpdate u;
    SqlStatement &s = u.statement;
    s.trusted(QStringLiteral("update tbRwKehadiran set verifikasi=")).quoted(c.verification);
    s.trusted(QStringLiteral(", lokasi=")).quoted(c.location);
    s.trusted(QStringLiteral(", masuk=")).quoted(c.time);
    if (c.departureHour == -1) {
        // Without a departure time the day is posted as one without a schedule, except that an arrival
        // time, when there is one, still measures the lateness.
        u.stage = QStringLiteral("8");
        s.trusted(QStringLiteral(",hadir=1,jadwal_masuk=")).quoted(c.scheduledArrival);
        s.trusted(QStringLiteral(", jadwal_keluar=")).quoted(c.scheduledDeparture);
        s.trusted(QStringLiteral(",status='',terlambat=") + halfScheduleLate(c, c.time) +
                  QStringLiteral(",pulang_awal=0,"));
    } else {
        const ArrivalBracket &bracket = bracketAt(kArrivalBrackets, c.hour);
        u.stage = QLatin1String(bracket.stage);
        s.trusted(QStringLiteral(",terlambat=") + lateOf(c, c.time));
        s.trusted(QStringLiteral(",pulang_awal=") + earlyOf(c, c.time));
        if (bracket.checkColumn) {
            s.trusted(QStringLiteral(",") + QLatin1String(bracket.checkColumn) + QStringLiteral("="))
                .quoted(c.time);
            s.trusted(QStringLiteral(", hadir=1,jadwal_masuk="));
        } else {
            s.trusted(QStringLiteral(",hadir=1,jadwal_masuk="));
        }
        s.quoted(c.scheduledArrival);
        s.trusted(QStringLiteral(", jadwal_keluar=")).quoted(c.scheduledDeparture);
        s.trusted(QStringLiteral(",status=")).quoted(c.status).trusted(QStringLiteral(","));
    }
    keyAndShift(s, c, " where id=");
    s.value(c.rowId);
    return u;
}

// A row with masuk: the record repeats a stored time, or it is a departure.

struct TimeEntry
{
    QString text;
    int minutes; // after the night adjustment
};

DayRowUpdate repeat(const DayRowContext &c, const QString &m, const QString &x)
{
    DayRowUpdate u;
    u.stage = QStringLiteral("field masuk ada data");
    u.repeat = true;
    QString late = QStringLiteral("0"), early = QStringLiteral("0");
    if (c.status.isEmpty() && c.arrivalHour != -1) {
        late = lateOf(c, m);
        if (!x.isEmpty() && c.departureHour != -1)
            early = earlyOf(c, x);
    }
    QStringList changed;
    if (c.lokasi.isEmpty())
        changed << QStringLiteral("Lokasi");
    if (!x.isEmpty() && c.lokasiKeluar.isEmpty())
        changed << QStringLiteral("Lokasi Keluar");

    SqlStatement &s = u.statement;
    s.trusted(QStringLiteral("update tbRwKehadiran set verifikasi=")).quoted(c.verification);
    s.trusted(QStringLiteral(", masuk=")).quoted(m);
    if (!x.isEmpty())
        s.trusted(QStringLiteral(", keluar=")).quoted(x);
    s.trusted(QStringLiteral(", terlambat=") + late + QStringLiteral(", pulang_awal=") + early);
    s.trusted(QStringLiteral(", jadwal_masuk=")).quoted(c.scheduledArrival);
    s.trusted(QStringLiteral(", jadwal_keluar=")).quoted(c.scheduledDeparture);
    s.trusted(QStringLiteral(", "));
    keyAndShift(s, c, ", lokasi=COALESCE(NULLIF(lokasi,''), ");
    s.quoted(c.location).trusted(QStringLiteral(")"));
    if (!x.isEmpty()) {
        s.trusted(QStringLiteral(", lokasi_keluar=COALESCE(NULLIF(lokasi_keluar,''), ")).quoted(c.location);
        s.trusted(QStringLiteral(")"));
    }
    s.trusted(QStringLiteral(" where id=")).value(c.rowId);

    u.repeatResult = changed.isEmpty()
                         ? QStringLiteral("Duplicate/Dilewati")
                         : QStringLiteral("Update (") + changed.join(QStringLiteral(", ")) + u')';
    return u;
}

struct DepartureTimes
{
    QString m, x;        // earliest and latest, after the exchange
    QString late, early; // expressions, or "0"
};

using DepartureTail = void (*)(SqlStatement &, const DayRowContext &, const DepartureTimes &);

void tailBeforeNine(SqlStatement &s, const DayRowContext &c, const DepartureTimes &t)
{
    s.trusted(QStringLiteral(",masuk=")).quoted(t.m).trusted(QStringLiteral(",keluar=")).quoted(t.x);
    s.trusted(QStringLiteral(",terlambat=") + t.late + QStringLiteral(",pulang_awal=") + t.early);
    s.trusted(QStringLiteral(",jadwal_masuk=")).quoted(c.scheduledArrival);
    s.trusted(QStringLiteral(", jadwal_keluar=")).quoted(c.scheduledDeparture);
    s.trusted(QStringLiteral(",status=")).quoted(c.status).trusted(QStringLiteral(",hadir=1,"));
    keyAndShift(s, c, " where id=");
}

void tailFromNine(SqlStatement &s, const DayRowContext &c, const DepartureTimes &t)
{
    s.trusted(QStringLiteral(",ceklog2=")).quoted(t.x).trusted(QStringLiteral(",keluar=")).quoted(t.x);
    s.trusted(QStringLiteral(",masuk=")).quoted(t.m);
    s.trusted(QStringLiteral(",pulang_awal=") + t.early + QStringLiteral(",terlambat=") + t.late);
    s.trusted(QStringLiteral(",jadwal_masuk=")).quoted(c.scheduledArrival);
    s.trusted(QStringLiteral(", jadwal_keluar=")).quoted(c.scheduledDeparture);
    s.trusted(QStringLiteral(",status=")).quoted(c.status).trusted(QStringLiteral(",hadir=1,"));
    keyAndShift(s, c, " where id=");
}

void tailFromThirteen(SqlStatement &s, const DayRowContext &c, const DepartureTimes &t)
{
    s.trusted(QStringLiteral(",ceklog3=")).quoted(t.x).trusted(QStringLiteral(",masuk=")).quoted(t.m);
    s.trusted(QStringLiteral(",keluar=")).quoted(t.x);
    s.trusted(QStringLiteral(",pulang_awal=") + t.early + QStringLiteral(",terlambat=") + t.late);
    s.trusted(QStringLiteral(",status=")).quoted(c.status).trusted(QStringLiteral(",hadir=1,"));
    keyAndShift(s, c, ",jadwal_masuk=");
    s.quoted(c.scheduledArrival).trusted(QStringLiteral(", jadwal_keluar=")).quoted(c.scheduledDeparture);
    s.trusted(QStringLiteral(" where id="));
}

void tailFromFifteen(SqlStatement &s, const DayRowContext &c, const DepartureTimes &t)
{
    // Overtime counts from the record's own time, not from the latest stored one, and only whole hours
    // past the scheduled departure: a record in the departure's own hour gives 0.
    const int overtime =
        c.departureHour < c.hour ? (c.hour - c.departureHour) * 60 + (c.minute - c.departureMinute) : 0;
    s.trusted(QStringLiteral(",masuk=")).quoted(t.m).trusted(QStringLiteral(",keluar=")).quoted(t.x);
    s.trusted(QStringLiteral(",lembur=")).inlineNumber(overtime);
    s.trusted(QStringLiteral(",pulang_awal=") + t.early);
    s.trusted(QStringLiteral(",status=")).quoted(c.status);
    s.trusted(QStringLiteral(",hadir=1,terlambat=") + t.late + QStringLiteral(","));
    keyAndShift(s, c, ",jadwal_masuk=");
    s.quoted(c.scheduledArrival).trusted(QStringLiteral(", jadwal_keluar=")).quoted(c.scheduledDeparture);
    s.trusted(QStringLiteral(" where id="));
}

struct DepartureBracket
{
    int fromHour;
    const char *stage;
    DepartureTail tail;
};

constexpr std::array<DepartureBracket, 4> kDepartureBrackets = {{
    {0, "Jadwal Pulang ditemukan", tailBeforeNine},
    {9, "absen diatas jam 9", tailFromNine},
    {13, "absen diatas jam 13", tailFromThirteen},
    {15, "absen diatas jam 15", tailFromFifteen},
}};

DayRowUpdate departure(const DayRowContext &c, const QList<TimeEntry> &entries)
{
    DayRowUpdate u;
    DepartureTimes t;
    const TimeEntry *earliest = &entries.front(), *latest = &entries.front();
    for (const TimeEntry &e : entries) {
        if (e.minutes < earliest->minutes)
            earliest = &e;
        if (e.minutes > latest->minutes)
            latest = &e;
    }
    t.m = earliest->text;
    t.x = latest->text;
    // Plain clock minutes here: a night shift's evening arrival and morning departure are exchanged
    // unless the shift is one of the exempt codes.
    if (!isExchangeExemptShift(c.shift) && *clockMinutes(t.x) < *clockMinutes(t.m))
        std::swap(t.m, t.x);

    SqlStatement &s = u.statement;
    s.trusted(QStringLiteral("update tbRwKehadiran set verifikasi=")).quoted(c.verification);
    if (c.departureHour == -1) {
        u.stage = QStringLiteral("10");
        s.trusted(QStringLiteral(", masuk=")).quoted(t.m).trusted(QStringLiteral(",keluar=")).quoted(t.x);
        s.trusted(QStringLiteral(",status=")).quoted(c.status);
        const bool measured = c.status.isEmpty() && c.arrivalHour != -1;
        s.trusted(QStringLiteral(",pulang_awal='0',terlambat=") +
                  (measured ? lateOf(c, t.m) : QStringLiteral("'0'")) + QStringLiteral(","));
        keyAndShift(s, c, ",jadwal_masuk=");
        s.quoted(c.scheduledArrival).trusted(QStringLiteral(", jadwal_keluar=")).quoted(c.scheduledDeparture);
        s.trusted(QStringLiteral(",lokasi=COALESCE(NULLIF(lokasi,''), ")).quoted(c.location);
        s.trusted(QStringLiteral("),lokasi_keluar=COALESCE(NULLIF(lokasi_keluar,''), ")).quoted(c.location);
        s.trusted(QStringLiteral(") where id=")).value(c.rowId);
        return u;
    }
    u.stage = QStringLiteral("Jadwal Pulang ditemukan");
    if (c.status.isEmpty()) {
        t.late = lateOf(c, t.m);
        t.early = earlyOf(c, t.x);
    } else {
        t.late = t.early = QStringLiteral("0");
    }
    const DepartureBracket &bracket = bracketAt(kDepartureBrackets, c.hour);
    u.stage = QLatin1String(bracket.stage);
    s.trusted(QStringLiteral(", lokasi=COALESCE(NULLIF(lokasi,''), ")).quoted(c.location);
    s.trusted(QStringLiteral("), lokasi_keluar=")).quoted(c.location);
    bracket.tail(s, c, t);
    s.value(c.rowId);
    return u;
}

DayRowUpdate departureOrRepeat(const DayRowContext &c)
{
    QString m = c.masuk, x = c.keluar;
    const auto mMinutes = clockMinutes(m);
    const auto xMinutes = x.isEmpty() ? std::optional<int>(0) : clockMinutes(x);
    if (!mMinutes || !xMinutes) {
        DayRowUpdate failed;
        failed.stage = QStringLiteral("field masuk ada data");
        failed.error =
            QStringLiteral("Stored time is not HH:MM (masuk \"%1\", keluar \"%2\")").arg(c.masuk, c.keluar);
        return failed;
    }
    if (!isExchangeExemptShift(c.shift) && !x.isEmpty() && *xMinutes < *mMinutes)
        std::swap(m, x);

    QList<QString> times{m};
    if (!x.isEmpty())
        times << x;
    times << c.time;
    const int threshold = c.night ? std::max(0, (c.arrivalHour - kNightLeadHours) * 60) : 0;
    QList<TimeEntry> entries;
    for (const QString &text : times) {
        int value = *clockMinutes(text);
        if (c.night && value < threshold)
            value += kMinutesPerDay;
        entries.append({text, value});
    }
    const int record = entries.last().minutes;
    for (qsizetype i = 0; i + 1 < entries.size(); ++i) {
        if (std::abs(entries[i].minutes - record) <= kRepeatWindowMinutes)
            return repeat(c, m, x);
    }
    return departure(c, entries);
}
} // namespace

bool isExchangeExemptShift(const QString &shift)
{
    static constexpr std::array<const char *, 11> codes = {"13", "21", "23", "26", "30", "31",
                                                           "35", "40", "44", "47", "50"};
    const QString trimmed = shift.trimmed();
    for (const char *code : codes) {
        if (trimmed == QLatin1String(code))
            return true;
    }
    return false;
}

DayRowUpdate planDayRowUpdate(const DayRowContext &c)
{
    // A row this record created gets exactly what an absence row gets from its first punch.
    if (c.masuk.isEmpty() || c.rowCreatedByRecord)
        return arrival(c);
    return departureOrRepeat(c);
}

} // namespace kelvara::posting
