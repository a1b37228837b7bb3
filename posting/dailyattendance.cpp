#include "posting/dailyattendance.h"

#include "posting/postingrecords.h"
#include "posting/workunitlist.h"

#include <QSqlRecord>

namespace kelvara::posting {

DailyAttendance::DailyAttendance(QString connectionName, PostingHost &host)
    : m_db(std::move(connectionName)), m_host(host)
{
}

std::optional<SqlFailure> DailyAttendance::markAbsences(const WorkUnitList &units, const QString &location,
                                                        QString &stage, int &written)
{
    if (auto failed = m_db.run(SqlStatement(QStringLiteral("START TRANSACTION"))).failure)
        return failed;
    if (m_records) {
        if (auto failed = m_records->takeLockRow())
            return failed;
    }
    SqlStatement today(
        QStringLiteral("select id_contact from tbRwKehadiran where tgl = DATE(NOW()) and skpd in ("));
    today.values(units.values()).trusted(QStringLiteral(")"));
    const SqlOutcome found = m_db.run(today);
    if (!found.ok())
        return found.failure;
    if (found.hasRows()) // marked meanwhile by another program, or punches were posted first
        return m_db.run(SqlStatement(QStringLiteral("COMMIT"))).failure;

    stage = QStringLiteral("3");
    SqlStatement active(QStringLiteral("select idelektronik,idtbPegawai, shift, skpd, m1,k1,m2,k2,m3,k3,m4,k4,"
                                       "m5,k5,m6,k6,m7,k7 from tbPegawai where idelektronik IS NOT null and "
                                       "skpd in ("));
    active.values(units.values()).trusted(QStringLiteral(") and kedudukanHukum='Aktif'"));
    const SqlOutcome employees = m_db.run(active, PostingConnection::Rows::All);
    if (!employees.ok())
        return employees.failure;
    std::optional<SqlFailure> last;
    for (const QSqlRecord &employee : employees.rows) {
        stage = QStringLiteral("4");
        // The employee's number, shift and key travel as values: a NULL or non-numeric shift is
        // stored as it is ("07" stays "07"), like the posting stores it.
        SqlStatement absence(QStringLiteral("insert into tbRwKehadiran (id_contact,tgl,id_shift,lokasi,status,"
                                            "hadir,idtbPegawai,skpd) values ("));
        absence.value(employee.value(QStringLiteral("idelektronik")).toString());
        absence.trusted(QStringLiteral(",DATE(NOW()),NULLIF("));
        const QVariant shift = employee.value(QStringLiteral("shift"));
        absence.value(shift.isNull() ? sqlNullText() : QVariant(shift.toString()));
        absence.trusted(QStringLiteral(",''),")).quoted(location);
        absence.trusted(QStringLiteral(",'TK',0,NULLIF("))
            .quoted(employee.value(QStringLiteral("idtbPegawai")).toString());
        absence.trusted(QStringLiteral(",''),")).quoted(employee.value(QStringLiteral("skpd")).toString());
        absence.trusted(QStringLiteral(")"));
        // One employee's failed row does not stop the others' (the server undoes only that statement),
        // but a lost connection, or a failure that ends the transaction, stops them all.
        const SqlOutcome inserted = m_db.run(absence);
        if (inserted.ok()) {
            ++written;
            continue;
        }
        if (inserted.failure->lostConnection || isRetryable(*inserted.failure))
            return inserted.failure;
        last = inserted.failure;
    }
    if (auto failed = m_db.run(SqlStatement(QStringLiteral("COMMIT"))).failure)
        return failed;
    return last;
}

PreparationResult DailyAttendance::PrepareDailyAttendance(const QString &flag, const QString &workUnitList,
                                                          const QString &location)
{
    PreparationResult result;
    QString stage;
    std::optional<SqlFailure> pending;

    const WorkUnitList units = WorkUnitList::parse(workUnitList);

    const auto dayPrepared = [&]() -> bool {
        SqlStatement today(
            QStringLiteral("select id_contact from tbRwKehadiran where tgl = DATE(NOW()) and skpd in ("));
        today.values(units.values()).trusted(QStringLiteral(")"));
        const SqlOutcome found = m_db.run(today);
        pending = found.failure;
        return !found.ok() || found.hasRows();
    };

    bool firstPullOfDay = false;
    if (!units.isValid()) {
        pending = SqlFailure{units.error(), QStringLiteral("0"), false};
    } else {
        const bool marking = !flag.trimmed().isEmpty();
        firstPullOfDay = marking && !dayPrepared();
        stage = QStringLiteral("Sinkronisasi idtbPegawai Mismatch");
        // The whole table costs a read of every day row ever written (a second per million rows), so it is
        // repaired once a day, at the day's first pull, and when only the repair is asked for. The other
        // pulls repair today's rows: every row the posting writes gets the employee's key from the posting
        // itself, and today's absence rows are the ones written before a key could change. The units are
        // compared as the texts the column holds; the day narrows the rows through the index on tgl.
        SqlStatement sync(QStringLiteral(
            "UPDATE tbRwKehadiran A INNER JOIN tbPegawai B ON (A.id_contact = B.idelektronik AND A.skpd = "
            "B.skpd) "
            "SET A.idtbPegawai = B.idtbPegawai WHERE B.kedudukanHukum='Aktif' AND B.skpd IN ("));
        sync.values(units.texts());
        sync.trusted(QStringLiteral(") AND (A.idtbPegawai IS NULL OR A.idtbPegawai != B.idtbPegawai)"));
        if (marking && !firstPullOfDay)
            sync.trusted(QStringLiteral(" AND A.tgl = DATE(NOW())"));
        // The repair is worth doing but not worth stopping for; only a lost connection is acted on.
        const SqlOutcome synced = m_db.run(sync);
        if (synced.failure && synced.failure->lostConnection) {
            m_db.close();
            m_host.reconnectDatabase();
            m_db.run(sync);
        }
    }

    if (!pending && firstPullOfDay) {
        // The day's absence rows in one transaction, behind the lock row where the database keeps one:
        // the test for an unmarked day is made again inside it, so that two programs (through two nodes of
        // a cluster too) never both mark the day. A deadlock, or the cluster refusing the commit, does
        // the whole marking again.
        pending = withRetries(
            [&] {
                result.absenceRows = 0;
                return markAbsences(units, location, stage, result.absenceRows);
            },
            [this] { m_db.run(SqlStatement(QStringLiteral("ROLLBACK"))); });
        if (pending)
            result.absenceRows = 0; // rolled back
    }

    const QString description = pending ? pending->description : QString();
    m_host.setLastError(description);
    if (pending && pending->lostConnection) {
        m_db.close();
        m_host.reconnectDatabase();
    } else if (!description.isEmpty()) {
        m_host.setMessage(QStringLiteral("Prepare Data :") + description + QStringLiteral(" (") +
                          pending->number + QStringLiteral(") posisi :") + stage);
    }
    result.error = description;
    return result;
}

} // namespace kelvara::posting
