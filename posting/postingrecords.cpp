#include "posting/postingrecords.h"

#include <QDateTime>
#include <QSet>
#include <QSqlDatabase>

namespace kelvara::posting {

namespace {

// Well below the server's 65535 placeholders per statement.
constexpr qsizetype kMaxBinds = 20000;
const QString kLockName = QStringLiteral("tbRwKehadiran");

// What was learnt about a connection, by connection name, valid while the server's connection id is
// the same (a reconnect gets a new one).
struct Learnt
{
    qint64 connectionId = -1;
    bool available = false;
    QString reason;
    QString instance;
    int retentionDays = 0;
    bool noticeTaken = false;
};
QHash<QString, Learnt> &learnt()
{
    static QHash<QString, Learnt> connections;
    return connections;
}

bool clockShows(const PunchRecord &r)
{
    return QDate::isValid(r.year, r.month, r.day) && r.year <= 9999 && r.hour >= 0 && r.hour <= 23 &&
           r.minute >= 0 && r.minute <= 59 && r.second >= 0 && r.second <= 59;
}

// The punch's time as one number, yyyymmddhhmmss: ordered as the times are, and what a record read
// back is matched by. 0 for a time no clock shows.
qint64 stampOf(const PunchRecord &r)
{
    if (!clockShows(r))
        return 0;
    return packedTime(r);
}

// The stamp of the server's "2024-05-06 07:45:09"; 0 for any other text.
qint64 stampOf(QStringView time)
{
    if (time.size() != 19)
        return 0;
    qint64 stamp = 0;
    for (qsizetype i = 0; i < time.size(); ++i) {
        const char16_t c = time[i].unicode();
        if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16)
            continue;
        if (c < u'0' || c > u'9')
            return 0;
        stamp = stamp * 10 + (c - u'0');
    }
    return stamp;
}

// "2024-05-06 07:45:09" of a stamp, as the server takes a DATETIME. Written digit by digit: a pull
// writes and asks about tens of thousands of them.
QString timeOfStamp(qint64 stamp)
{
    char16_t text[19] = {u'0', u'0', u'0', u'0', u'-', u'0', u'0', u'-', u'0', u'0',
                         u' ', u'0', u'0', u':', u'0', u'0', u':', u'0', u'0'};
    for (qsizetype i = 18; i >= 0 && stamp > 0; --i) {
        if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16)
            continue;
        text[i] = char16_t(u'0' + stamp % 10);
        stamp /= 10;
    }
    return QString(reinterpret_cast<const QChar *>(text), 19);
}


} // namespace

QStringList postingRecordsSchema()
{
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS kelvara_meta (\n"
                       "  name VARCHAR(64) NOT NULL PRIMARY KEY,\n"
                       "  value VARCHAR(255) NOT NULL\n"
                       ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS kelvara_lock (\n"
                       "  name VARCHAR(64) NOT NULL PRIMARY KEY,\n"
                       "  taken BIGINT UNSIGNED NOT NULL DEFAULT 0\n"
                       ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS kelvara_posted_punch (\n"
                       "  punch_time DATETIME NOT NULL,\n"
                       "  enrolment VARCHAR(20) NOT NULL,\n"
                       "  verify_mode VARCHAR(11) NOT NULL,\n"
                       "  terminal VARCHAR(255) NOT NULL,\n"
                       "  posted_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                       "  result VARCHAR(512) NOT NULL,\n"
                       "  PRIMARY KEY (punch_time, enrolment, verify_mode)\n"
                       ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin"),
        QStringLiteral("INSERT IGNORE INTO kelvara_lock (name, taken) VALUES ('%1', 0)").arg(kLockName),
        QStringLiteral("INSERT IGNORE INTO kelvara_meta (name, value) VALUES ('instance', UUID())"),
        QStringLiteral("INSERT IGNORE INTO kelvara_meta (name, value) VALUES ('schema_version', '%1')")
            .arg(kPostingRecordsVersion),
    };
}

QString postingRecordsScript()
{
    return postingRecordsSchema().join(QStringLiteral(";\n")) + QStringLiteral(";\n");
}

bool isRetryable(const SqlFailure &failure)
{
    // 1213 deadlock or certification failure, 1205 lock wait timeout, 1062 duplicate key, 1180 a
    // commit the cluster refused, 1047 a node that is not ready yet.
    static const QSet<QString> codes = {QStringLiteral("1213"), QStringLiteral("1205"), QStringLiteral("1062"),
                                        QStringLiteral("1180"), QStringLiteral("1047")};
    return !failure.lostConnection && codes.contains(failure.number);
}

std::optional<SqlFailure> withRetries(const std::function<std::optional<SqlFailure>()> &attempt,
                                      const std::function<void()> &undo)
{
    std::optional<SqlFailure> failed;
    for (int tries = 1; tries <= kTransactionAttempts; ++tries) {
        failed = attempt();
        if (failed && !failed->lostConnection && undo)
            undo();
        if (!failed || !isRetryable(*failed))
            break;
    }
    return failed;
}

QString postingRecordsMissingText(const QString &why)
{
    return QStringLiteral("Catatan posting di database tidak dapat dipakai (%1). Posting berjalan seperti "
                          "biasa dengan jurnal lokal saja. Administrator database menjalankan sekali "
                          "perintah dari \"kelvara --print-schema\".")
        .arg(why);
}

PostingRecords::PostingRecords(QString connectionName) : m_db(std::move(connectionName)) {}

void PostingRecords::forgetConnections()
{
    learnt().clear();
}

void PostingRecords::prepare(int retentionDays)
{
    if (retentionDays < 1)
        retentionDays = kDefaultRetentionDays;
    m_horizon = QDate::currentDate().addDays(-retentionDays);

    const SqlOutcome id = m_db.run(SqlStatement(QStringLiteral("SELECT CONNECTION_ID()")));
    if (!id.ok()) {
        // No connection to ask: nothing can be recorded in this pull, and the pull finds out by itself.
        m_available = false;
        m_reason = id.failure->description;
        return;
    }
    const qint64 connectionId = id.rows.first().value(0).toLongLong();
    Learnt &known = learnt()[m_db.connectionName()];
    if (known.connectionId == connectionId && known.retentionDays == retentionDays) {
        m_available = known.available;
        m_reason = known.reason;
        m_instance = known.instance;
        return;
    }

    const auto unavailable = [&](const QString &why) {
        m_available = false;
        m_reason = postingRecordsMissingText(why);
        m_instance.clear();
    };
    const auto readMeta = [&](QString &version) -> std::optional<SqlFailure> {
        const SqlOutcome meta = m_db.run(
            SqlStatement(QStringLiteral("SELECT name, value FROM kelvara_meta WHERE name IN "
                                        "('schema_version', 'instance')")),
            PostingConnection::Rows::All);
        if (!meta.ok())
            return meta.failure;
        for (const SqlRow &row : meta.rows) {
            if (row.value(0).toString() == QLatin1String("instance"))
                m_instance = row.value(1).toString();
            else
                version = row.value(1).toString();
        }
        return std::nullopt;
    };

    QString version;
    std::optional<SqlFailure> failed = readMeta(version);
    if (!failed && (version.isEmpty() || m_instance.isEmpty()))
        failed = SqlFailure{QStringLiteral("kelvara_meta is incomplete"), QStringLiteral("1146"), false};
    if (failed && failed->number == QLatin1String("1146")) {
        // Missing (or left half made by a program that lost its connection): made now, when allowed.
        // Every statement keeps what is there, so two programs doing this at once end the same.
        // Two programs making them at once through two nodes of a cluster: the later one's statement is
        // refused (1213) and is tried again.
        for (const QString &statement : postingRecordsSchema()) {
            failed = withRetries([&] { return m_db.run(SqlStatement(statement)).failure; });
            if (failed)
                break;
        }
        if (!failed)
            failed = readMeta(version);
    }
    if (failed) {
        unavailable(QStringLiteral("%1 (%2)").arg(failed->description, failed->number));
    } else if (version.toInt() != kPostingRecordsVersion) {
        unavailable(QStringLiteral("tabel catatan posting versi %1, program ini memakai versi %2")
                        .arg(version)
                        .arg(kPostingRecordsVersion));
    } else {
        // Reading is not enough: the account must also write the lock row and the records. Tried in a
        // transaction that is rolled back.
        // Another node's commit may abort the try (1213): tried again.
        const std::optional<SqlFailure> probe = withRetries([&] {
            std::optional<SqlFailure> failed = m_db.run(SqlStatement(QStringLiteral("START TRANSACTION"))).failure;
            if (!failed)
                failed = takeLockRow();
            if (!failed) {
                SqlStatement insert(QStringLiteral("INSERT INTO kelvara_posted_punch (punch_time, enrolment, "
                                                   "verify_mode, terminal, result) VALUES "
                                                   "('1000-01-01 00:00:00', '', '', '', '')"));
                failed = m_db.run(insert).failure;
            }
            m_db.run(SqlStatement(QStringLiteral("ROLLBACK")));
            return failed;
        });
        if (probe) {
            unavailable(QStringLiteral("%1 (%2)").arg(probe->description, probe->number));
        } else {
            m_available = true;
            m_reason.clear();
            // Pruned once per connection: one range of the primary key.
            SqlStatement prune(QStringLiteral("DELETE FROM kelvara_posted_punch WHERE punch_time < "));
            prune.value(m_horizon.startOfDay().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            m_db.run(prune); // a prune that fails is tried again on the next connection
        }
    }
    known = {connectionId, m_available, m_reason, m_instance, retentionDays, false};
}

QString PostingRecords::takeNotice()
{
    const auto known = learnt().find(m_db.connectionName());
    if (m_available || known == learnt().end() || known->noticeTaken)
        return {};
    known->noticeTaken = true;
    return m_reason;
}

std::optional<SqlFailure> PostingRecords::takeLockRow() const
{
    SqlStatement lock(QStringLiteral("UPDATE kelvara_lock SET taken = taken + 1 WHERE name = "));
    lock.quoted(kLockName);
    return m_db.run(lock).failure;
}

std::optional<SqlFailure> PostingRecords::forgetSince(const QString &terminal, const QDate &since) const
{
    SqlStatement forget(QStringLiteral("DELETE FROM kelvara_posted_punch WHERE terminal = "));
    forget.value(terminal).trusted(QStringLiteral(" AND punch_time >= "));
    forget.value(since.startOfDay().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return m_db.run(forget).failure;
}

std::optional<SqlFailure> PostingRecords::recorded(const QList<PunchRecord> &punches,
                                                   QStringList &results) const
{
    results = QStringList(punches.size());
    // Looked up by the times alone, the primary key's first column: one range per distinct second, and
    // the few other punches of the same seconds are sorted out here. The key is named: asked about a
    // thousand seconds of a table a few times that size, the server would rather read it whole.
    QList<std::pair<qint64, qsizetype>> byTime; // (stamp, position), in time order
    byTime.reserve(punches.size());
    for (qsizetype i = 0; i < punches.size(); ++i) {
        if (const qint64 stamp = stampOf(punches[i]))
            byTime.append({stamp, i});
    }
    std::sort(byTime.begin(), byTime.end());
    QVariantList times;
    for (qsizetype i = 0; i < byTime.size(); ++i) {
        if (i == 0 || byTime[i].first != byTime[i - 1].first)
            times.append(timeOfStamp(byTime[i].first));
    }
    for (qsizetype at = 0; at < times.size(); at += kMaxBinds) {
        SqlStatement s(QStringLiteral("SELECT DATE_FORMAT(punch_time, '%Y-%m-%d %H:%i:%s'), enrolment, "
                                      "verify_mode, result FROM kelvara_posted_punch FORCE INDEX (PRIMARY) "
                                      "WHERE punch_time IN ("));
        s.values(times.mid(at, kMaxBinds)).trusted(QStringLiteral(")"));
        const SqlOutcome rows = m_db.run(s, PostingConnection::Rows::All);
        if (!rows.ok())
            return rows.failure;
        for (const SqlRow &row : rows.rows) {
            const qint64 stamp = stampOf(row.value(0).toString());
            auto it = std::lower_bound(byTime.cbegin(), byTime.cend(), std::pair<qint64, qsizetype>(stamp, 0));
            const QString enrolment = row.value(1).toString(), verifyMode = row.value(2).toString();
            for (; it != byTime.cend() && it->first == stamp; ++it) {
                const PunchRecord &punch = punches[it->second];
                if (punch.enrolment == enrolment && punch.verifyMode == verifyMode)
                    results[it->second] = row.value(3).toString();
            }
        }
    }
    return std::nullopt;
}

std::optional<SqlFailure> PostingRecords::record(const QList<Posted> &posted, const QString &terminal,
                                                 bool ignoreRecorded) const
{
    constexpr qsizetype kColumns = 5;
    QList<const Posted *> valid;
    QStringList times;
    for (const Posted &p : posted) {
        if (const qint64 stamp = stampOf(p.record)) {
            valid.append(&p);
            times.append(timeOfStamp(stamp));
        }
    }
    for (qsizetype at = 0; at < valid.size(); at += kMaxBinds / kColumns) {
        SqlStatement s(QStringLiteral("INSERT ") + (ignoreRecorded ? QStringLiteral("IGNORE ") : QString()) +
                       QStringLiteral("INTO kelvara_posted_punch (punch_time, enrolment, verify_mode, "
                                      "terminal, result) VALUES "));
        const qsizetype end = std::min(valid.size(), at + kMaxBinds / kColumns);
        for (qsizetype i = at; i < end; ++i) {
            const Posted &p = *valid[i];
            s.trusted(i > at ? QStringLiteral(",(") : QStringLiteral("("));
            s.value(times[i]).trusted(QStringLiteral(",")).value(p.record.enrolment);
            s.trusted(QStringLiteral(",")).value(p.record.verifyMode).trusted(QStringLiteral(","));
            s.value(terminal.left(255)).trusted(QStringLiteral(",")).value(p.result.left(512));
            s.trusted(QStringLiteral(")"));
        }
        if (auto failed = m_db.run(s).failure)
            return failed;
    }
    return std::nullopt;
}

} // namespace kelvara::posting
