/*
 * Inserts employees 1001-1300 into tbPegawai with one prepared multi-row INSERT, counting them
 * into `summary` while the statement is built. Each row's schedule and shift code follow from the
 * enrolment number alone, so every run gives the same table.
 */
#include "bench/staff.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

namespace kelvara::bench {

namespace {
constexpr int kFirstEnrolment = 1001;
constexpr int kLastEnrolment = 1300;

// Every fiftieth employee works nights; of those, the hundreds carry a code whose arrival and
// departure are never exchanged, the others a plain night code.
bool worksNights(int enrolment) { return enrolment % 50 == 0; }

// Nights are checked first. Example: 1050 is also divisible by 7 but gets "N"; 1100 gets "21";
// 1001 gets "1"; 1002 gets null.
QVariant shiftCode(int enrolment)
{
    if (worksNights(enrolment))
        return enrolment % 100 == 0 ? QStringLiteral("21") : QStringLiteral("N");
    if (enrolment % 7 == 0)
        return QStringLiteral("1");
    // A typed null QString, so the column gets SQL NULL.
    return QVariant(QMetaType::fromType<QString>());
}
} // namespace

bool addStaff(QSqlDatabase db, StaffSummary &summary, QString &error)
{
    // The counts describe the rows built, even when the insert later fails.
    summary = {};
    QString sql = QStringLiteral("INSERT INTO tbPegawai (idtbPegawai, nip, nama, idelektronik, skpd, shift, "
                                 "kedudukanHukum, m1, k1, m2, k2, m3, k3, m4, k4, m5, k5) VALUES ");
    QVariantList binds;
    for (int enrolment = kFirstEnrolment; enrolment <= kLastEnrolment; ++enrolment) {
        if (enrolment > kFirstEnrolment)
            sql += u',';
        // 17 placeholders per row: seven fields, then the m1/k1 to m5/k5 pairs.
        sql += QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        const bool night = worksNights(enrolment);
        const QVariant shift = shiftCode(enrolment);
        binds << QStringLiteral("PG%1").arg(enrolment) << QStringLiteral("19800101%1").arg(enrolment)
              << QStringLiteral("Pegawai %1").arg(enrolment) << enrolment << QLatin1String(kWorkUnit) << shift
              << QStringLiteral("Aktif");
        for (int weekday = 1; weekday <= 5; ++weekday)
            binds << (night ? QStringLiteral("22:00") : QStringLiteral("07:30"))
                  << (night ? QStringLiteral("06:00") : QStringLiteral("16:00"));
        ++summary.employees;
        summary.nightShift += night ? 1 : 0;
        summary.withShiftCode += shift.isNull() ? 0 : 1;
    }
    QSqlQuery insert(db);
    // All 300 rows × 17 = 5100 values are bound to this single statement.
    if (!insert.prepare(sql)) {
        error = insert.lastError().text();
        return false;
    }
    for (const QVariant &v : std::as_const(binds))
        insert.addBindValue(v);
    if (!insert.exec()) {
        error = insert.lastError().text();
        return false;
    }
    return true;
}

} // namespace kelvara::bench
