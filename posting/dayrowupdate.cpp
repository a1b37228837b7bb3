#include "posting/dayrowupdate.h"

#include "posting/clocktime.h"
#include "posting/minutecalc.h"
#include "posting/minutesql.h"

#include <QList>
#include <algorithm>
#include <array>
#include <cstdlib>

namespace kelvara::posting {

namespace {
// Punches this close to a stored time (inclusive) are the same punch again.
constexpr int kRepeatWindowMinutes = 5;
// On a night schedule, a time this long before the scheduled arrival (or earlier) is next morning's.
constexpr int kNightLeadHours = 4;
constexpr int kMinutesPerDay = 1440;

using Kind = ColumnSet::Kind;

// The lateness or early leave of a time, as a value without its column yet.
ColumnSet measured(Kind kind, const QString &time)
{
    return {QString(), kind, time, 0};
}

ColumnSet zero()
{
    return {QString(), Kind::Number, QString(), 0};
}

// Lateness on a day without a departure time: measured against the arrival time when the day has one.
ColumnSet halfScheduleLate(const DayRowContext &c, const QString &time)
{
    return c.arrivalHour == -1 ? zero() : measured(Kind::Late, time);
}

// A column's name as one shared text per name: every record's update names a dozen columns, and the
// names are the literals of this file.
QString columnName(const char *column)
{
    thread_local QList<std::pair<const char *, QString>> names;
    for (const auto &[literal, name] : names) {
        if (literal == column)
            return name;
    }
    names.append({column, QString::fromLatin1(column)});
    return names.last().second;
}

// The sets of one update, collected in statement order.
class Sets
{
public:
    explicit Sets(DayRowUpdate &u) : m_sets(u.sets) {}

    Sets &text(const char *column, const QString &value) { return add(column, {{}, Kind::Text, value, 0}); }
    Sets &number(const char *column, qint64 value) { return add(column, {{}, Kind::Number, {}, value}); }
    Sets &keepStored(const char *column, const QString &value)
    {
        return add(column, {{}, Kind::KeepStored, value, 0});
    }
    Sets &add(const char *column, ColumnSet set)
    {
        set.column = columnName(column);
        m_sets.append(std::move(set));
        return *this;
    }
    // Every update writes the employee's key and shift.
    Sets &keyAndShift(const DayRowContext &c)
    {
        add("idtbPegawai", {{}, Kind::NullIfEmpty, c.employeeKey, 0});
        return add("id_shift", {{}, Kind::NullIfEmpty, c.shift, 0});
    }
    Sets &schedule(const DayRowContext &c)
    {
        return text("jadwal_masuk", c.scheduledArrival).text("jadwal_keluar", c.scheduledDeparture);
    }

private:
    QList<ColumnSet> &m_sets;
};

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
    Sets s(u);
    s.text("verifikasi", c.verification).text("lokasi", c.location).text("masuk", c.time);
    if (c.departureHour == -1) {
        // Without a departure time the day is posted as one without a schedule, except that an arrival
        // time, when there is one, still measures the lateness.
        u.stage = QStringLiteral("8");
        s.number("hadir", 1).schedule(c).text("status", QStringLiteral(""));
        s.add("terlambat", halfScheduleLate(c, c.time)).number("pulang_awal", 0);
    } else {
        const ArrivalBracket &bracket = bracketAt(kArrivalBrackets, c.hour);
        u.stage = QLatin1String(bracket.stage);
        s.add("terlambat", measured(Kind::Late, c.time)).add("pulang_awal", measured(Kind::Early, c.time));
        if (bracket.checkColumn)
            s.text(bracket.checkColumn, c.time);
        s.number("hadir", 1).schedule(c).text("status", c.status);
    }
    s.keyAndShift(c);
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
    ColumnSet late = zero(), early = zero();
    if (c.status.isEmpty() && c.arrivalHour != -1) {
        late = measured(Kind::Late, m);
        if (!x.isEmpty() && c.departureHour != -1)
            early = measured(Kind::Early, x);
    }
    QStringList changed;
    if (c.lokasi.isEmpty())
        changed << QStringLiteral("Lokasi");
    if (!x.isEmpty() && c.lokasiKeluar.isEmpty())
        changed << QStringLiteral("Lokasi Keluar");

    Sets s(u);
    s.text("verifikasi", c.verification).text("masuk", m);
    if (!x.isEmpty())
        s.text("keluar", x);
    s.add("terlambat", late).add("pulang_awal", early).schedule(c).keyAndShift(c);
    s.keepStored("lokasi", c.location);
    if (!x.isEmpty())
        s.keepStored("lokasi_keluar", c.location);

    u.repeatResult = changed.isEmpty()
                         ? QStringLiteral("Duplicate/Dilewati")
                         : QStringLiteral("Update (") + changed.join(QStringLiteral(", ")) + u')';
    return u;
}

// From 9 o'clock a departure also records its time as a check time; from 15 o'clock it records overtime.
struct DepartureBracket
{
    int fromHour;
    const char *stage;
    const char *checkColumn;
    bool overtime;
};

constexpr std::array<DepartureBracket, 4> kDepartureBrackets = {{
    {0, "Jadwal Pulang ditemukan", nullptr, false},
    {9, "absen diatas jam 9", "ceklog2", false},
    {13, "absen diatas jam 13", "ceklog3", false},
    {15, "absen diatas jam 15", nullptr, true},
}};

DayRowUpdate departure(const DayRowContext &c, const QList<TimeEntry> &entries)
{
    DayRowUpdate u;
    const TimeEntry *earliest = &entries.front(), *latest = &entries.front();
    for (const TimeEntry &e : entries) {
        if (e.minutes < earliest->minutes)
            earliest = &e;
        if (e.minutes > latest->minutes)
            latest = &e;
    }
    QString m = earliest->text, x = latest->text;
    // Plain clock minutes here: a night shift's evening arrival and morning departure are exchanged
    // unless the shift is one of the exempt codes.
    if (!isExchangeExemptShift(c.shift) && *clockMinutes(x) < *clockMinutes(m))
        std::swap(m, x);

    Sets s(u);
    s.text("verifikasi", c.verification);
    if (c.departureHour == -1) {
        u.stage = QStringLiteral("10");
        const bool measure = c.status.isEmpty() && c.arrivalHour != -1;
        s.text("masuk", m).text("keluar", x).text("status", c.status).number("pulang_awal", 0);
        s.add("terlambat", measure ? measured(Kind::Late, m) : zero()).keyAndShift(c).schedule(c);
        s.keepStored("lokasi", c.location).keepStored("lokasi_keluar", c.location);
        return u;
    }
    const bool measure = c.status.isEmpty();
    const DepartureBracket &bracket = bracketAt(kDepartureBrackets, c.hour);
    u.stage = QLatin1String(bracket.stage);
    s.keepStored("lokasi", c.location).text("lokasi_keluar", c.location);
    if (bracket.checkColumn)
        s.text(bracket.checkColumn, x);
    s.text("masuk", m).text("keluar", x);
    if (bracket.overtime) {
        // Overtime counts from the record's own time, not from the latest stored one, and only whole
        // hours past the scheduled departure: a record in the departure's own hour gives 0.
        const int overtime =
            c.departureHour < c.hour ? (c.hour - c.departureHour) * 60 + (c.minute - c.departureMinute) : 0;
        s.number("lembur", overtime);
    }
    s.add("terlambat", measure ? measured(Kind::Late, m) : zero());
    s.add("pulang_awal", measure ? measured(Kind::Early, x) : zero());
    s.schedule(c).text("status", c.status).number("hadir", 1).keyAndShift(c);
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

namespace {
void appendValue(SqlStatement &s, const ColumnSet &set, const DayRowContext &c)
{
    switch (set.kind) {
    case Kind::Text:
        s.quoted(set.text);
        return;
    case Kind::Number:
        s.inlineNumber(set.number);
        return;
    case Kind::NullIfEmpty:
        s.trusted(QStringLiteral("NULLIF(")).quoted(set.text).trusted(QStringLiteral(",'')"));
        return;
    case Kind::KeepStored:
        s.trusted(QStringLiteral("COALESCE(NULLIF(") + set.column + QStringLiteral(",''), "));
        s.quoted(set.text).trusted(QStringLiteral(")"));
        return;
    case Kind::Late:
        s.trusted(LateMinutesSql(set.text, c.arrivalHour, c.arrivalMinute, c.departureHour, c.departureMinute,
                                 c.night));
        return;
    case Kind::Early:
        s.trusted(EarlyLeaveMinutesSql(set.text, c.arrivalHour, c.arrivalMinute, c.departureHour,
                                       c.departureMinute, c.night));
        return;
    }
}

QVariant minutesValue(const std::optional<int> &minutes)
{
    return minutes ? QVariant(qint64(*minutes)) : QVariant(QMetaType::fromType<qint64>());
}
} // namespace

DayRowUpdate planDayRowUpdate(const DayRowContext &c)
{
    // A row this record created gets exactly what an absence row gets from its first punch.
    return c.masuk.isEmpty() || c.rowCreatedByRecord ? arrival(c) : departureOrRepeat(c);
}

SqlStatement updateStatement(const DayRowUpdate &u, const DayRowContext &c)
{
    SqlStatement s(QStringLiteral("update tbRwKehadiran set "));
    for (qsizetype i = 0; i < u.sets.size(); ++i) {
        s.trusted((i > 0 ? QStringLiteral(", ") : QString()) + u.sets[i].column + u'=');
        appendValue(s, u.sets[i], c);
    }
    s.trusted(QStringLiteral(" where id=")).value(c.rowId);
    return s;
}

bool isEmptyForServer(const QVariant &value)
{
    if (value.isNull())
        return true;
    const QString text = value.toString();
    return std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return ch == u' '; });
}

QVariant evaluateColumnSet(const ColumnSet &set, const DayRowContext &c, const QVariant &stored)
{
    // A quoted text is never NULL, also when it is empty.
    const QVariant text = set.text.isNull() ? QStringLiteral("") : set.text;
    switch (set.kind) {
    case Kind::Text:
        return text;
    case Kind::Number:
        return set.number;
    case Kind::NullIfEmpty:
        return isEmptyForServer(text) ? QVariant(QMetaType::fromType<QString>()) : text;
    case Kind::KeepStored:
        return isEmptyForServer(stored) ? text : stored;
    case Kind::Late:
        return minutesValue(lateMinutes(set.text, c.arrivalHour, c.arrivalMinute, c.departureHour,
                                        c.departureMinute, c.night));
    case Kind::Early:
        return minutesValue(earlyLeaveMinutes(set.text, c.arrivalHour, c.arrivalMinute, c.departureHour,
                                              c.departureMinute, c.night));
    }
    return {};
}

} // namespace kelvara::posting
