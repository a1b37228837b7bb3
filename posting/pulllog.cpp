/*
 * Keeps one row per pull in kelvara_pull_log and reads those rows back for display. write inserts
 * a row stamped with the server's UTC time, creates the table and tries once more if it was
 * missing, then prunes rows older than the retention. read fills a snapshot with the server's
 * current UTC time, each terminal's latest row and each terminal's last successful pull. history
 * gives one terminal's pulls over the last day and, from kelvara_posted_punch, how many punches
 * were posted on each recent day. Times go in as UTC text and come back as text through
 * DATE_FORMAT, which utc() turns into UTC QDateTime values.
 */
#include "posting/pulllog.h"

#include <QTimeZone>

namespace kelvara::posting {

namespace {

// Matches the '%Y-%m-%d %H:%i:%s' pattern of every DATE_FORMAT in the queries, so the texts those
// queries return parse with it.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The columns a read gives, in this order; the times as text, since the driver would take a DATETIME
// for local time and these are UTC.
const QString kColumns = QStringLiteral(
    "id, terminal, serial_number, address, terminal_number, program, host, "
    "DATE_FORMAT(started_at, '%Y-%m-%d %H:%i:%s'), DATE_FORMAT(ended_at, '%Y-%m-%d %H:%i:%s'), pull_range, "
    "records_read, posted_success, posted_duplicate, posted_other, unposted, succeeded, exit_code, result, "
    "clock_drift_seconds, program_version, DATE_FORMAT(logged_at, '%Y-%m-%d %H:%i:%s')");

// Marks the parsed time as UTC without shifting its clock reading; a null or unparseable text
// stays an invalid QDateTime.
QDateTime utc(const QVariant &text)
{
    QDateTime time = QDateTime::fromString(text.toString(), kTimeFormat);
    time.setTimeSpec(Qt::UTC);
    return time;
}

QString utcText(const QDateTime &time)
{
    // Converted to UTC before formatting, so a local time is stored as the same instant in UTC; an
    // invalid time gives an empty text.
    return time.isValid() ? time.toUTC().toString(kTimeFormat) : QString();
}

// A SQL NULL becomes nullopt, so a missing exit code or drift is not mistaken for 0.
std::optional<qint32> optionalNumber(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toInt();
}

QVariant nullableNumber(const std::optional<qint32> &value)
{
    // A null variant of type Int when the value is absent, so the column receives NULL rather than
    // 0.
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Int));
}

// Column indices follow the order of kColumns: a column added there must be read here at the same
// position.
PullLogEntry entryOf(const SqlRow &row)
{
    PullLogEntry e;
    e.id = row.value(0).toLongLong();
    e.terminal = row.value(1).toString();
    e.serialNumber = row.value(2).toString();
    e.address = row.value(3).toString();
    e.terminalNumber = row.value(4).toInt();
    e.program = row.value(5).toString();
    e.host = row.value(6).toString();
    e.started = utc(row.value(7));
    e.ended = utc(row.value(8));
    e.range = row.value(9).toString();
    e.read = row.value(10).toInt();
    e.success = row.value(11).toInt();
    e.duplicate = row.value(12).toInt();
    e.other = row.value(13).toInt();
    e.unposted = row.value(14).toInt();
    e.succeeded = row.value(15).toInt() != 0;
    e.exitCode = optionalNumber(row.value(16));
    e.result = row.value(17).toString();
    e.clockDriftSeconds = optionalNumber(row.value(18));
    e.version = row.value(19).toString();
    e.loggedAt = utc(row.value(20));
    return e;
}

// 1146 is the MySQL and MariaDB error number for a table that does not exist.
bool isMissingTable(const SqlFailure &failure)
{
    return failure.number == QLatin1String("1146");
}

} // namespace

QStringList PullLog::schema()
{
    // The binary collation compares terminal names byte by byte, so names that differ only in case
    // are logged and grouped as separate terminals; by_time serves the prune and by_terminal the
    // per-terminal reads.
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS kelvara_pull_log (\n"
                           "  id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,\n"
                           "  logged_at DATETIME NOT NULL,\n"
                           "  terminal VARCHAR(255) NOT NULL,\n"
                           "  serial_number VARCHAR(64) NULL,\n"
                           "  address VARCHAR(255) NOT NULL,\n"
                           "  terminal_number INT NOT NULL,\n"
                           "  program VARCHAR(128) NOT NULL,\n"
                           "  host VARCHAR(255) NOT NULL,\n"
                           "  started_at DATETIME NOT NULL,\n"
                           "  ended_at DATETIME NOT NULL,\n"
                           "  pull_range VARCHAR(32) NOT NULL,\n"
                           "  records_read INT NOT NULL,\n"
                           "  posted_success INT NOT NULL,\n"
                           "  posted_duplicate INT NOT NULL,\n"
                           "  posted_other INT NOT NULL,\n"
                           "  unposted INT NOT NULL,\n"
                           "  succeeded TINYINT(1) NOT NULL,\n"
                           "  exit_code INT NULL,\n"
                           "  result VARCHAR(1024) NOT NULL,\n"
                           "  clock_drift_seconds INT NULL,\n"
                           "  program_version VARCHAR(32) NOT NULL,\n"
                           "  KEY by_terminal (terminal, logged_at),\n"
                           "  KEY by_time (logged_at)\n"
                           ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin")};
}

QString PullLog::script()
{
    // Every statement gets its own ";\n", the last one included.
    return schema().join(QStringLiteral(";\n")) + QStringLiteral(";\n");
}

QString pullLogNotWrittenText(const SqlFailure &why)
{
    // A lost connection is not a matter of rights, so the administrator's instructions are added
    // only for other failures.
    QString text =
        QStringLiteral("Log tarikan tidak dicatat di database (%1 (%2)).").arg(why.description, why.number);
    // An account that may not create or write the table stays so until an administrator acts.
    if (!why.lostConnection)
        text += QStringLiteral(" Administrator database menjalankan sekali perintah dari \"kelvara "
                               "--print-schema\" dan memberi akun program hak INSERT, SELECT dan DELETE atas "
                               "kelvara_pull_log.");
    return text;
}

PullLog::PullLog(QString connectionName) : m_db(std::move(connectionName)) {}

std::optional<SqlFailure> PullLog::write(const PullLogEntry &e, int retentionDays) const
{
    SqlStatement insert(QStringLiteral("INSERT INTO kelvara_pull_log (logged_at, terminal, serial_number, "
                                       "address, terminal_number, program, "
                                       "host, started_at, ended_at, pull_range, records_read, "
                                       "posted_success, posted_duplicate, posted_other, "
                                       "unposted, succeeded, exit_code, result, clock_drift_seconds, "
                                       "program_version) VALUES (UTC_TIMESTAMP(), "));
    // Texts are cut to their columns: a row is worth more than the end of a long text.
    insert.value(e.terminal.left(255)).trusted(QStringLiteral(", "));
    // An empty serial number is stored as NULL.
    insert.value(e.serialNumber.isEmpty() ? sqlNullText() : QVariant(e.serialNumber.left(64)));
    insert.trusted(QStringLiteral(", ")).value(e.address.left(255));
    insert.trusted(QStringLiteral(", ")).value(e.terminalNumber);
    insert.trusted(QStringLiteral(", ")).value(e.program.left(128));
    insert.trusted(QStringLiteral(", ")).value(e.host.left(255));
    insert.trusted(QStringLiteral(", ")).value(utcText(e.started));
    // The column is NOT NULL, so a pull without an end time records its start time as the end.
    insert.trusted(QStringLiteral(", ")).value(utcText(e.ended.isValid() ? e.ended : e.started));
    insert.trusted(QStringLiteral(", ")).value(e.range.left(32));
    insert.trusted(QStringLiteral(", ")).value(e.read);
    insert.trusted(QStringLiteral(", ")).value(e.success);
    insert.trusted(QStringLiteral(", ")).value(e.duplicate);
    insert.trusted(QStringLiteral(", ")).value(e.other);
    insert.trusted(QStringLiteral(", ")).value(e.unposted);
    insert.trusted(QStringLiteral(", ")).value(e.succeeded ? 1 : 0);
    insert.trusted(QStringLiteral(", ")).value(nullableNumber(e.exitCode));
    insert.trusted(QStringLiteral(", ")).value(e.result.left(kResultLength));
    insert.trusted(QStringLiteral(", ")).value(nullableNumber(e.clockDriftSeconds));
    insert.trusted(QStringLiteral(", ")).value(e.version.left(32)).trusted(QStringLiteral(")"));

    std::optional<SqlFailure> failed = m_db.run(insert).failure;
    // A missing table is created from the schema and the same insert runs once more; any other
    // failure, or a second failure, is returned as it is.
    if (failed && isMissingTable(*failed)) {
        for (const QString &statement : schema()) {
            if (const auto refused = m_db.run(SqlStatement(statement)).failure)
                return refused; // why it cannot be made says more than the missing table
        }
        failed = m_db.run(insert).failure;
    }
    if (failed)
        return failed;

    // By the time column's index: cheap enough on every pull, and nothing to remember between pulls.
    SqlStatement prune(
        QStringLiteral("DELETE FROM kelvara_pull_log WHERE logged_at < UTC_TIMESTAMP() - INTERVAL "));
    // A retention below one day falls back to the default; with 30 the statement ends "INTERVAL 30
    // DAY". The prune's outcome is ignored, so write succeeds once the row is in.
    prune.inlineNumber(retentionDays < 1 ? kDefaultRetentionDays : retentionDays)
        .trusted(QStringLiteral(" DAY"));
    m_db.run(prune); // an account without DELETE keeps old rows; the row itself is written
    return std::nullopt;
}

std::optional<SqlFailure> PullLog::read(PullLogSnapshot &snapshot) const
{
    const SqlOutcome now =
        m_db.run(SqlStatement(QStringLiteral("SELECT DATE_FORMAT(UTC_TIMESTAMP(), '%Y-%m-%d %H:%i:%s')")));
    if (!now.ok())
        return now.failure;
    // The server's clock, not this PC's, so that ages of the logged times can be judged against
    // the same clock that stamped them.
    snapshot.serverNow = utc(now.rows.first().value(0));

    // ROW_NUMBER numbers each terminal's rows from newest to oldest, and keeping nth = 1 leaves
    // one row per terminal. When two rows share logged_at, the one with the higher id wins. The
    // server must support window functions.
    const SqlOutcome latest = m_db.run(
        SqlStatement(
            QStringLiteral("SELECT ") + kColumns +
            QStringLiteral(" FROM (SELECT p.*, ROW_NUMBER() OVER (PARTITION BY terminal ORDER BY "
                           "logged_at DESC, id DESC) AS nth FROM kelvara_pull_log p) t WHERE nth = 1")),
        PostingConnection::Rows::All);
    if (!latest.ok())
        return latest.failure;
    snapshot.latest.clear();
    for (const SqlRow &row : latest.rows)
        snapshot.latest.append(entryOf(row));

    // Terminals that never had a successful pull get no entry in lastSuccess.
    const SqlOutcome succeeded = m_db.run(
        SqlStatement(QStringLiteral("SELECT terminal, DATE_FORMAT(MAX(logged_at), '%Y-%m-%d %H:%i:%s') FROM "
                                    "kelvara_pull_log WHERE succeeded = 1 GROUP BY terminal")),
        PostingConnection::Rows::All);
    if (!succeeded.ok())
        return succeeded.failure;
    snapshot.lastSuccess.clear();
    for (const SqlRow &row : succeeded.rows)
        snapshot.lastSuccess.insert(row.value(0).toString(), utc(row.value(1)));
    return std::nullopt;
}

std::optional<SqlFailure> PullLog::history(const QString &terminal, int days, TerminalHistory &history) const
{
    // The last 24 hours by the server's UTC clock, oldest first.
    SqlStatement pulls(QStringLiteral("SELECT ") + kColumns +
                       QStringLiteral(" FROM kelvara_pull_log WHERE terminal = "));
    pulls.value(terminal).trusted(
        QStringLiteral(" AND logged_at >= UTC_TIMESTAMP() - INTERVAL 1 DAY ORDER BY logged_at, id"));
    const SqlOutcome today =
        m_db.run(SqlStatement(QStringLiteral("SELECT DATE_FORMAT(CURDATE(), '%Y-%m-%d')")));
    if (!today.ok())
        return today.failure;
    history.today = QDate::fromString(today.rows.first().value(0).toString(), Qt::ISODate);
    const SqlOutcome pulled = m_db.run(pulls, PostingConnection::Rows::All);
    if (!pulled.ok())
        return pulled.failure;
    history.pulls.clear();
    for (const SqlRow &row : pulled.rows)
        history.pulls.append(entryOf(row));

    // By the punch's own day, over the primary key's first column: a terminal not pulled for three days
    // shows as three empty days, one that stopped taking punches as a drop.
    SqlStatement perDay(QStringLiteral(
        "SELECT DATE_FORMAT(punch_time, '%Y-%m-%d'), COUNT(*) FROM kelvara_posted_punch WHERE punch_time >= "
        "CURDATE() - INTERVAL "));
    // Covers today and the days-1 days before it. With days 7 the interval is 6, which gives seven
    // days; a days value of 0 or less gives today only. Days with no posted punches return no row.
    perDay.inlineNumber(std::max(days, 1) - 1)
        .trusted(QStringLiteral(" DAY AND punch_time < CURDATE() + INTERVAL 1 DAY AND terminal = "))
        .value(terminal)
        .trusted(QStringLiteral(" GROUP BY DATE(punch_time) ORDER BY 1"));
    const SqlOutcome posted = m_db.run(perDay, PostingConnection::Rows::All);
    // Cleared before the failure check, so a failing count (for example, no kelvara_posted_punch
    // table) leaves the per-day list empty while the pulls stay filled.
    history.postedPerDay.clear();
    if (!posted.ok())
        return posted.failure;
    for (const SqlRow &row : posted.rows)
        history.postedPerDay.append(
            {QDate::fromString(row.value(0).toString(), Qt::ISODate), row.value(1).toInt()});
    return std::nullopt;
}

} // namespace kelvara::posting
