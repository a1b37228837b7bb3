#include "posting/dailyattendance.h"

#include "posting/indexhint.h"
#include "posting/postingrecords.h"
#include "posting/workunitlist.h"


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
    const auto readActive = [&] {
        SqlStatement active(QStringLiteral("select idelektronik,idtbPegawai, shift, skpd, m1,k1,m2,k2,m3,k3,"
                                           "m4,k4,m5,k5,m6,k6,m7,k7 from tbPegawai") +
                            forceIndexLeadingWith(m_db, QStringLiteral("tbPegawai"),
                                                  QStringLiteral("idelektronik")) +
                            QStringLiteral(" where idelektronik IS NOT null and skpd in ("));
        active.values(units.values()).trusted(QStringLiteral(") and kedudukanHukum='Aktif'"));
        return m_db.run(active, PostingConnection::Rows::All);
    };
    SqlOutcome employees = readActive();
    if (employees.failure && isMissingIndex(*employees.failure)) {
        forgetIndexHints(); // the site dropped the index since it was named
        employees = readActive();
    }
    if (!employees.ok())
        return employees.failure;
    // The employee's number, shift and key travel as values: a NULL or non-numeric shift is stored as it
    // is ("07" stays "07"), like the posting stores it.
    const auto absenceValues = [&](SqlStatement &s, const SqlRow &employee) {
        s.trusted(QStringLiteral("(")).value(employee.value(QStringLiteral("idelektronik")).toString());
        s.trusted(QStringLiteral(",DATE(NOW()),NULLIF("));
        const QVariant shift = employee.value(QStringLiteral("shift"));
        s.value(shift.isNull() ? sqlNullText() : QVariant(shift.toString()));
        s.trusted(QStringLiteral(",''),")).quoted(location);
        s.trusted(QStringLiteral(",'TK',0,NULLIF(")).quoted(employee.value(QStringLiteral("idtbPegawai")).toString());
        s.trusted(QStringLiteral(",''),")).quoted(employee.value(QStringLiteral("skpd")).toString());
        s.trusted(QStringLiteral(")"));
    };
    const QString insert = QStringLiteral(
        "insert into tbRwKehadiran (id_contact,tgl,id_shift,lokasi,status,hadir,idtbPegawai,skpd) values ");
    if (employees.hasRows()) {
        stage = QStringLiteral("4");
        // All rows in one statement, in the order the employees were read. The server undoes a refused
        // statement alone, so when one row is refused the rows go again one by one below.
        SqlStatement all(insert);
        for (qsizetype i = 0; i < employees.rows.size(); ++i) {
            if (i > 0)
                all.trusted(QStringLiteral(","));
            absenceValues(all, employees.rows[i]);
        }
        const SqlOutcome inserted = m_db.run(all);
        if (inserted.ok()) {
            written += int(employees.rows.size());
            return m_db.run(SqlStatement(QStringLiteral("COMMIT"))).failure;
        }
        if (inserted.failure->lostConnection || isRetryable(*inserted.failure))
            return inserted.failure;
    }
    std::optional<SqlFailure> last;
    for (const SqlRow &employee : employees.rows) {
        stage = QStringLiteral("4");
        SqlStatement absence(insert);
        absenceValues(absence, employee);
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
    const SqlOutcome committed = m_db.run(SqlStatement(QStringLiteral("COMMIT")));
    return committed.ok() ? last : committed.failure;
}

namespace {
const QString kKeyRepairDay = QStringLiteral("key_repair_day");
}

PreparationResult DailyAttendance::PrepareDailyAttendance(const QString &flag, const QString &workUnitList,
                                                          const QString &location)
{
    PreparationResult result;
    QString stage;
    std::optional<SqlFailure> pending;

    const WorkUnitList units = WorkUnitList::parse(workUnitList);

    bool firstPullOfDay = false;
    if (!units.isValid()) {
        pending = SqlFailure{units.error(), QStringLiteral("0"), false};
    } else {
        const bool marking = !flag.trimmed().isEmpty();
        // Whether the day is marked, and since when the keys are repaired, in one statement.
        SqlStatement state(QStringLiteral("select exists(select 1 from tbRwKehadiran where tgl = DATE(NOW()) "
                                          "and skpd in ("));
        state.values(units.values()).trusted(QStringLiteral(")) as marked, DATE(NOW()) as today"));
        if (m_records) {
            state.trusted(QStringLiteral(", (select value from kelvara_meta where name = "))
                .quoted(kKeyRepairDay)
                .trusted(QStringLiteral(") as repaired"));
        }
        const SqlOutcome found = m_db.run(state);
        if (marking)
            pending = found.failure; // the repair alone goes on without it
        if (found.failure && found.failure->lostConnection) {
            m_db.close();
            m_host.reconnectDatabase();
        }
        const QDate today = found.ok() ? found.rows.first().value(QStringLiteral("today")).toDate() : QDate();
        const QDate repaired = found.ok() && m_records
                                   ? QDate::fromString(found.text(QStringLiteral("repaired")), Qt::ISODate)
                                   : QDate();
        firstPullOfDay = marking && found.ok() && found.text(QStringLiteral("marked")) == QLatin1String("0");
        stage = QStringLiteral("Sinkronisasi idtbPegawai Mismatch");
        // Which rows can miss the employee's key or carry an old one. Every row the posting writes gets
        // the key from the posting itself; the others are the absence rows and rows written by other
        // programs, all of days since the last repair. So a pull repairs today's rows, and the day's first
        // pull the rows since the day of the last repair, which the database remembers: a read through
        // the index on tgl of what was written since, however long the history. The whole table (a second
        // per million rows) is read when the repair alone is asked for (a key changed in tbPegawai for
        // earlier days), and at the first pull of a day when no repair is remembered: the first ever, or
        // an account that may not keep the program's tables. The units are compared as the texts the
        // column holds.
        enum class Since { Today, Remembered, Ever } since = Since::Ever;
        if (marking && !firstPullOfDay)
            since = Since::Today; // also when the state could not be read: the pull goes on
        else if (marking && repaired.isValid() && repaired <= today)
            since = Since::Remembered;
        SqlStatement sync(QStringLiteral(
            "UPDATE tbRwKehadiran A INNER JOIN tbPegawai B ON (A.id_contact = B.idelektronik AND A.skpd = "
            "B.skpd) "
            "SET A.idtbPegawai = B.idtbPegawai WHERE B.kedudukanHukum='Aktif' AND B.skpd IN ("));
        sync.values(units.texts());
        sync.trusted(QStringLiteral(") AND (A.idtbPegawai IS NULL OR A.idtbPegawai != B.idtbPegawai)"));
        if (since == Since::Today)
            sync.trusted(QStringLiteral(" AND A.tgl = DATE(NOW())"));
        else if (since == Since::Remembered)
            sync.trusted(QStringLiteral(" AND A.tgl >= ")).value(repaired);
        // The repair is worth doing but not worth stopping for; only a lost connection is acted on.
        SqlOutcome synced = m_db.run(sync);
        if (synced.failure && synced.failure->lostConnection) {
            m_db.close();
            m_host.reconnectDatabase();
            synced = m_db.run(sync);
        }
        // Remembered once a repair since a known day (or ever) went through: the next day's first pull
        // starts from here.
        if (synced.ok() && m_records && since != Since::Today && today.isValid()) {
            SqlStatement remember(QStringLiteral("INSERT INTO kelvara_meta (name, value) VALUES ("));
            remember.quoted(kKeyRepairDay).trusted(QStringLiteral(", "));
            remember.quoted(today.toString(Qt::ISODate));
            remember.trusted(QStringLiteral(") ON DUPLICATE KEY UPDATE value = VALUES(value)"));
            m_db.run(remember); // not remembered: the next first pull repairs more than it needs to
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
