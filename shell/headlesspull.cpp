/*
 * Runs every command-line action that opens no window: the help and version texts, the schema
 * script, the pull-log status check, the whole-table key repair, the journal export and one
 * headless pull. runCommandLine dispatches on the parsed action. For a pull it reads the terminal
 * values through StoredOrGiven (a given option first, else the stored setting) and checks them. It
 * then opens the journal and the database and hands a ConsoleProgress to LogTransfer, which
 * throttles the output for a console. exitCodeOf turns the finished counts into one exit code, and
 * that code is written with the pull's row into the pull log.
 */
#include "shell/headlesspull.h"

#include "posting/attendancedatabase.h"
#include "posting/attendancelock.h"
#include "posting/postingrecords.h"
#include "posting/pulllog.h"
#include "pull/stoprequest.h"
#include "posting/attendanceposting.h"
#include "seams/clock.h"
#include "shell/commandline.h"
#include "posting/dailyattendance.h"
#include "pull/logtransfer.h"
#include "posting/postingrecords.h"
#include "pull/progresslog.h"
#include "pull/stoprequest.h"
#include "journal/punchjournal.h"
#include "seams/settingsstore.h"
#include "status/pullrecording.h"
#include "status/statusreport.h"
#include "terminal/termctl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvara::shell {

namespace {

// Prints what the main window would show. Progress comes every five records and a failing posting
// reports on every record; on a terminal holding thousands of records that would flood a cron mail, so
// messages are printed at most once a second, and the last one always at the end. The posting's inner
// steps ("Proses Transfer : 0 posisi :9(id:548)") flash by between progress texts on the window; on a
// console they would be most of what a pull prints, so they are printed, every one, only when asked for.
class ConsoleProgress : public pull::PullProgress, public pull::ProgressLog
{
public:
    // m_out is held by reference, so the stream must outlive this object.
    ConsoleProgress(QTextStream &out, bool verbose) : m_out(out), m_verbose(verbose) {}

    // Each message replaces the pending one and marks it unprinted. It is printed at once only
    // when a second has passed since the last printed line; otherwise it waits and may be
    // replaced. Example: messages at 0, 300 and 700 ms print only the first. The 700 ms text
    // survives only if nothing follows it, and is then printed by printLastMessage at the end.
    void message(const QString &text) override
    {
        m_lastMessage = text;
        m_lastPrinted = false;
        // The timer stays invalid until the first print, so the very first message of a run always
        // prints.
        if (m_sinceProgress.isValid() && m_sinceProgress.elapsed() < 1000)
            return;
        printLastMessage();
    }
    // Public so the caller can flush the held-back final message once the transfer returns.
    // m_lastPrinted stops the same text from being printed twice, and nothing is printed before a
    // first message.
    void printLastMessage()
    {
        if (m_lastPrinted || m_lastMessage.isEmpty())
            return;
        // Restarted only when a line is actually printed, so the one-second gap is measured from
        // the last printed line, not the last received one.
        m_sinceProgress.restart();
        m_lastPrinted = true;
        // Window texts span lines (for example "Proses ID [..] \r\n" followed by the counts); a
        // copy is folded onto one console line with " | ". m_lastMessage keeps the text as
        // received.
        m_out << QString(m_lastMessage).replace(QStringLiteral("\r\n"), QStringLiteral(" | ")) << Qt::endl;
    }
    // Inner posting steps print only with --verbose, each one, unthrottled.
    void postingStep(const QString &text) override
    {
        if (m_verbose)
            m_out << text << Qt::endl;
    }
    // Terminal status lines print immediately; the flag and the third text are ignored on a
    // console.
    void terminalStatus(bool, const QString &text, const QString &) override { m_out << text << Qt::endl; }
    // The latest text, printed or not; runCommandLine appends it to the pull-log row's result.
    QString lastMessage() const { return m_lastMessage; }
    // Null when not verbose, so the transfer writes no per-record lines. When verbose, this object
    // is its own log and AddLogItem prints each line at once.
    pull::ProgressLog *lines() override { return m_verbose ? this : nullptr; }

    void AddLogItem(const QString &logText) override { m_out << logText << Qt::endl; }
    // A stream has no drawing to defer, so suspending and flushing do nothing.
    void SuspendLogDraw() override {}
    void FlushLogBatch() override {}

private:
    QTextStream &m_out;
    bool m_verbose;
    QString m_lastMessage;
    // Starts true so printLastMessage prints nothing before the first message arrives.
    bool m_lastPrinted = true;
    QElapsedTimer m_sinceProgress;
};

// The exit code of a finished pull, with what the operator must read on standard error.
int exitCodeOf(const pull::TransferCounts &counts, const CommandLine &commandLine, QTextStream &err)
{
    // Stop reasons are checked first, because they end a pull before its outcome is known.
    // DatabaseLost falls through instead, so a connection or terminal-lock failure earlier in the
    // pull still decides the code.
    switch (counts.stop) {
    case pull::PullStop::None:
    case pull::PullStop::DatabaseLost: // told below, once the terminal's own outcomes are checked
        break;
    case pull::PullStop::WorkUnitsRefused:
    case pull::PullStop::InputRefused:
        // Refused work units or input print their reason and count as a usage error: the options
        // or settings need correcting.
        err << counts.stopText << Qt::endl;
        return ExitUsage;
    case pull::PullStop::DatabaseBusy:
        return ExitDatabaseBusy;
    case pull::PullStop::TerminalBusy: // only this program uses its terminal here
        return ExitTerminalLocked;
    case pull::PullStop::JournalRefused:
        return ExitJournal;
    case pull::PullStop::Interrupted:
        // The unposted count is printed so the operator knows how many punches the next pull will
        // post.
        err << counts.stopText << " " << counts.unposted
            << " data belum diposting; tarikan berikutnya mempostingnya." << Qt::endl;
        return ExitInterrupted;
    }
    // From here the first matching case decides, in this order: no connection, terminal not
    // locked, database lost, read broken, shortfall, failed postings, absence rows. Example: a
    // read with a shortfall of 3 and 2 failed postings exits 6, and the failed count is not
    // printed.
    if (!counts.connected)
        return counts.refused ? ExitTerminalRefused : ExitTerminalUnreachable;
    if (!counts.terminalLocked)
        return ExitTerminalLocked; // nothing was read, nothing written
    if (counts.stop == pull::PullStop::DatabaseLost) {
        err << counts.stopText << " " << counts.unposted
            << " data belum diposting; tarikan berikutnya mempostingnya." << Qt::endl;
        return ExitNotPosted;
    }
    if (!counts.completed)
        return ExitReadBroken;
    if (counts.shortfall() > 0)
        return ExitShortfall;
    // Failed postings print their count; the --verbose hint is added only when --verbose was not
    // given.
    if (counts.failed > 0) {
        // A script must not take this for success; the journal keeps them unposted for the next pull.
        err << counts.failed << " data gagal diposting; tarikan berikutnya mencobanya lagi."
            << (commandLine.isSet(commandLine.verbose) ? "" : " --verbose menunjukkan alasannya per data.")
            << Qt::endl;
        return ExitNotPosted;
    }
    // Absence marking is checked last because by then the punches themselves were posted.
    if (!counts.absenceError.isEmpty()) {
        err << counts.absenceError << Qt::endl;
        return ExitAbsenceMarking;
    }
    return ExitCompleted;
}

// The values a headless run works with: an option given on the command line, else what the window
// stored under the profile (or the executable's name).
class StoredOrGiven
{
public:
    // --settings-section reads another executable's or profile's stored settings. Otherwise the
    // section comes from the profile or executable name. The store is built once and kept for
    // every lookup.
    explicit StoredOrGiven(const CommandLine &commandLine)
        : m_commandLine(commandLine),
          m_settings(commandLine.isSet(commandLine.section) ? commandLine.value(commandLine.section)
                                                            : commandLine.settingsSection())
    {
    }
    QString operator()(const QCommandLineOption &option, const QString &key) const
    {
        // A given option wins even when its value is empty; only an absent option falls back to
        // the stored key.
        return m_commandLine.isSet(option) ? m_commandLine.value(option) : m_settings.read(key);
    }
    const seams::SettingsStore &settings() const { return m_settings; }

private:
    const CommandLine &m_commandLine;
    const seams::SettingsStore m_settings;
};

// --repair-keys: the whole table's employee keys, under the attendance table's lock as a pull's repair.
int runKeyRepair(const CommandLine &commandLine, QTextStream &out, QTextStream &err)
{
    posting::DatabaseParameters parameters;
    // Bad database parameters, such as an unreadable password file, are a usage error before
    // anything connects.
    if (QString error; !commandLine.databaseParameters(parameters, error)) {
        err << error << Qt::endl;
        return ExitUsage;
    }
    posting::AttendanceDatabase database;
    if (!database.OpenDatabase(parameters)) {
        out << "Koneksi Database : Gagal (" << database.lastError() << ")" << Qt::endl;
        return ExitDatabaseUnreachable;
    }
    const QString connection = QString::fromLatin1(posting::AttendanceDatabase::kConnectionName);
    ConsoleProgress progress(out, commandLine.isSet(commandLine.verbose));
    // The preparation reports its steps through a PostingHost. This one prints them only with
    // --verbose, drops error texts and does nothing on a reconnect request, so a lost database is
    // not retried here.
    struct Host : posting::PostingHost
    {
        ConsoleProgress &progress;
        explicit Host(ConsoleProgress &p) : progress(p) {}
        void setMessage(const QString &text) override { progress.postingStep(text); }
        void setLastError(const QString &) override {}
        void reconnectDatabase() override {}
    } host(progress);
    posting::AttendanceTableLock lock(connection);
    // Any outcome but Held after waiting up to the timeout exits with ExitDatabaseBusy. The lock's
    // own failure description is preferred, else a refusal text built from the lock name and the
    // timeout.
    if (lock.acquire(commandLine.lockTimeoutSeconds()) != posting::LockOutcome::Held) {
        err << (lock.failure().description.isEmpty()
                    ? posting::lockRefusedText(lock.name(), commandLine.lockTimeoutSeconds())
                    : lock.failure().description)
            << Qt::endl;
        return ExitDatabaseBusy;
    }
    // The rows of the program's work units, as a pull repairs them.
    const StoredOrGiven setting(commandLine);
    posting::DailyAttendance daily(connection, host);
    // Work units and location follow the same option-then-setting rule as a pull, so the same rows
    // are repaired.
    const posting::PreparationResult repaired =
        daily.PrepareDailyAttendance(QString(), setting(commandLine.skpd, seams::settingkey::kWorkUnits),
                                     setting(commandLine.lokasi, seams::settingkey::kLocation));
    // Released explicitly before the result is judged, so the lock is given up on the failure path
    // too.
    lock.release();
    if (!repaired.error.isEmpty()) {
        err << repaired.error << Qt::endl;
        return ExitAbsenceMarking;
    }
    out << "Kunci pegawai seluruh tabel kehadiran diperbaiki." << Qt::endl;
    return ExitCompleted;
}

// --status: read-only, and one exit code a watch can act on; a database that cannot be read is not
// "all is well".
int runStatus(const CommandLine &commandLine, QTextStream &out, QTextStream &err)
{
    const bool asJson = commandLine.isSet(commandLine.json);
    // Every failure before a report goes through here. The reason goes to standard error, and with
    // --json standard output also gets {"healthy": false, "error": ...} so a JSON reader always
    // gets a document. The exit code is ExitUsage, the same as an unhealthy report.
    const auto unreadable = [&](const QString &why) {
        err << why << Qt::endl;
        if (asJson) {
            out << QJsonDocument(QJsonObject{{QStringLiteral("healthy"), false}, {QStringLiteral("error"), why}})
                       .toJson(QJsonDocument::Indented);
        }
        return int(ExitUsage);
    };
    posting::DatabaseParameters parameters;
    if (QString error; !commandLine.databaseParameters(parameters, error))
        return unreadable(error);
    posting::AttendanceDatabase database;
    if (!database.OpenDatabase(parameters))
        return unreadable(QStringLiteral("Koneksi Database : Gagal (%1)").arg(database.lastError()));
    posting::PullLogSnapshot snapshot;
    const posting::PullLog log(QString::fromLatin1(posting::AttendanceDatabase::kConnectionName));
    if (const auto failed = log.read(snapshot)) {
        // Error number 1146 is reported as the pull-log table not existing yet. Any other error
        // shows its description and number.
        if (failed->number == QLatin1String("1146"))
            return unreadable(QStringLiteral("No pull has been logged: the attendance database has no "
                                             "kelvara_pull_log table yet (%1).")
                                  .arg(failed->description));
        return unreadable(QStringLiteral("The pull log cannot be read: %1 (%2)").arg(failed->description, failed->number));
    }
    // Each terminal's last pull is judged against --stale-after in seconds, or its default.
    const status::StatusReport report = status::assess(snapshot, commandLine.staleAfterSeconds());
    out << (asJson ? QString::fromUtf8(status::reportJson(report)) : status::reportText(report));
    // Unhealthy and unreadable share exit code 1, so a watch needs only to test for zero.
    return report.healthy() ? ExitCompleted : ExitUsage;
}

} // namespace

int runCommandLine(const CommandLine &commandLine, QTextStream &out, QTextStream &err)
{
    // Actions needing neither journal nor terminal return from this switch; only Pull and
    // ExportJournal fall through. OpenWindow here is a usage error, because such a command line
    // belongs to the window.
    switch (commandLine.action()) {
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowHelpAll:
        out << commandLine.helpText(commandLine.action() == CommandLine::Action::ShowHelpAll);
        return ExitCompleted;
    case CommandLine::Action::ShowVersion:
        out << CommandLine::versionText();
        return ExitCompleted;
    case CommandLine::Action::PrintSchema:
        // Both scripts are printed back to back: the posting-record tables, then the pull log.
        out << posting::postingRecordsScript() << posting::PullLog::script();
        return ExitCompleted;
    case CommandLine::Action::Status:
        return runStatus(commandLine, out, err);
    case CommandLine::Action::RepairKeys:
        return runKeyRepair(commandLine, out, err);
    case CommandLine::Action::OpenWindow:
        err << "This command line opens the window." << Qt::endl;
        return ExitUsage;
    case CommandLine::Action::Pull:
    case CommandLine::Action::ExportJournal:
        break;
    }
    // The journal is opened for an export and a pull alike. Its message is printed even when the
    // open succeeds; only a refusal ends the run.
    journal::PunchJournal journal(commandLine.journalFile(), commandLine.journalOwner());
    const journal::OpenOutcome opened = journal.open();
    if (!opened.message.isEmpty())
        err << opened.message << Qt::endl;
    if (opened.refused)
        return ExitUsage;
    // An export takes precedence: with --journal-export set, no pull runs.
    if (commandLine.isSet(commandLine.journalExport)) {
        const QString error = journal.exportCsv(commandLine.value(commandLine.journalExport));
        if (!error.isEmpty()) {
            err << error << Qt::endl;
            return ExitJournal;
        }
        out << "Jurnal ditulis ke " << commandLine.value(commandLine.journalExport) << Qt::endl;
        return ExitCompleted;
    }

    // Matched after trimming and lowercasing. Empty or unknown text, as with --repost-since alone,
    // falls back to All when the range is looked up.
    static const QHash<QString, pull::PullRange> ranges = {{QStringLiteral("all"), pull::PullRange::All},
                                                     {QStringLiteral("month"), pull::PullRange::Month},
                                                     {QStringLiteral("today"), pull::PullRange::Today}};
    const QString rangeText = commandLine.value(commandLine.pull).trimmed().toLower();
    const QDate since = commandLine.repostSinceDate();

    const StoredOrGiven setting(commandLine);
    const seams::SettingsStore &settings = setting.settings();
    using namespace seams::settingkey;

    pull::TransferParameters p;
    bool ok = true;
    bool portOk = false, passwordOk = false, deviceOk = false;
    terminal::TerminalRoute route;
    route.address = setting(commandLine.ip, kIp).trimmed();
    // toInt fails on empty text, so a port and a password must be given or stored; an unset value
    // is rejected, not taken as 0.
    route.port = setting(commandLine.port, kPort).trimmed().toInt(&portOk);
    p.password = setting(commandLine.password, kPassword).trimmed().toInt(&passwordOk);
    const QString deviceText = setting(commandLine.device, kDevice).trimmed();
    // Empty text means terminal 1, and deviceOk is forced true because toInt never ran. "x" fails
    // the conversion, and "12" converts but is out of range.
    const qint32 terminalNumber = deviceText.isEmpty() ? 1 : deviceText.toInt(&deviceOk);
    if (deviceText.isEmpty())
        deviceOk = true;
    // The device id comes only from the command line, never from settings.
    route.deviceId = commandLine.value(commandLine.deviceId);
    p.workUnits = setting(commandLine.skpd, kWorkUnits);
    p.location = setting(commandLine.lokasi, kLocation);
    p.repostSince = since;
    // Every check reports before the single return, so one run shows all bad values.
    if (!portOk || !passwordOk) {
        err << "Terminal port and password must be numbers (port \"" << setting(commandLine.port, kPort)
            << "\")" << Qt::endl;
        ok = false;
    }
    if (!deviceOk || terminalNumber < 1 || terminalNumber > 9) {
        err << "Terminal number must be 1 to 9" << Qt::endl;
        ok = false;
    }
    if (!ok)
        return ExitUsage;

    // The database parameters (and any password file) are read only after the terminal values
    // passed their checks.
    posting::DatabaseParameters db;
    if (QString error; !commandLine.databaseParameters(db, error)) {
        err << error << Qt::endl;
        return ExitUsage;
    }

    posting::AttendanceDatabase database;
    if (!database.OpenDatabase(db)) {
        // The pull log lives in this database, so this run cannot be logged, and the second line
        // says so.
        out << "Koneksi Database : Gagal (" << database.lastError() << ")" << Qt::endl;
        out << "Log tarikan tidak dicatat di database: database tidak dapat dihubungi." << Qt::endl;
        return ExitDatabaseUnreachable;
    }
    out << "Koneksi Database : Sukses" << Qt::endl;

    ConsoleProgress progress(out, commandLine.isSet(commandLine.verbose));
    terminal::TerminalAccess access;
    access.setMachineNumber(terminalNumber);
    access.setRoute(route);
    // Given the journal, the transfer records each punch's posting outcome locally.
    pull::LogTransfer transfer(access, database, &journal);
    transfer.setLockTimeout(commandLine.lockTimeoutSeconds());
    // Option first, then the stored setting; a missing or non-numeric setting gives 0, and then no
    // value is set, so the transfer's own default holds.
    int retentionDays = commandLine.retentionDays();
    if (retentionDays < 1)
        retentionDays = settings.read(kPostingRetentionDays).trimmed().toInt();
    if (retentionDays >= 1)
        transfer.setRetentionDays(retentionDays);
    // Installed only after every check that can end the run early, just before the transfer
    // starts.
    pull::StopRequest::installSignalHandlers();

    const pull::PullRange range = ranges.value(rangeText, pull::PullRange::All);
    // The row's start time is taken in UTC. The day the ranges compare against comes from the seam
    // clock's date.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    const pull::TransferCounts counts =
        transfer.TransferGLogData(range, p, seams::Clock::now().date(), progress);
    // The terminal is disconnected whatever the outcome, before anything is judged or logged.
    access.control().Disconnect();
    // Prints the final progress text that throttling may have held back, so the console ends on
    // the summary.
    progress.printLastMessage();
    if (!counts.databaseError.isEmpty())
        out << "Koneksi Database : Gagal (" << counts.databaseError << ")" << Qt::endl;
    // Computed before logging so the pull-log row carries the same code the process returns.
    const int exitCode = exitCodeOf(counts, commandLine, err);

    status::FinishedPull finished{counts,   p, range, terminalNumber, started, commandLine.settingsSection(),
                                  {},       exitCode, route};
    // The meaning without its asides: the row's text is read in a narrow column.
    finished.result = CommandLine::exitCodeMeaning(exitCode).section(QStringLiteral(" ("), 0, 0);
    // Example: a meaning "X (aside)" with last message "M" gives the result "X: M".
    if (!progress.lastMessage().isEmpty())
        finished.result += QStringLiteral(": ") + progress.lastMessage();
    // Same chain as the posting retention, but it falls back to the pull log's own default instead
    // of leaving the value unset.
    int pullLogDays = commandLine.pullLogRetentionDays();
    if (pullLogDays < 1)
        pullLogDays = settings.read(kPullLogRetentionDays).trimmed().toInt();
    if (pullLogDays < 1)
        pullLogDays = posting::PullLog::kDefaultRetentionDays;
    // A pull that lost the database gets one more try at its row, as the posting got one reconnect.
    const QString connectionName = QString::fromLatin1(posting::AttendanceDatabase::kConnectionName);
    // The lambda reopens the database if the row cannot be written on the current connection. A
    // non-empty return means the row was not written; it is printed but does not change the exit
    // code.
    const QString notLogged = status::logPull(connectionName, finished, &journal, pullLogDays,
                                              [&] { return database.OpenDatabase(db); });
    if (!notLogged.isEmpty())
        out << notLogged << Qt::endl;
    return exitCode;
}

} // namespace kelvara::shell
