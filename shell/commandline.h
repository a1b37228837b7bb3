#pragma once

// The program's command line: its options, what they ask for, their checks, the help and version texts
// and the exit codes. Parsing needs no application object, so the program decides whether a window
// will open (and so whether it needs a display at all) before it creates one.

#include "posting/attendancedatabase.h"
#include "journal/punchjournal.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDate>
#include <QStringList>

class QTextStream;

namespace kelvara::shell {

class CommandLine
{
public:
    enum class Action
    {
        OpenWindow,
        Pull,
        ExportJournal,
        ShowHelp,
        ShowHelpAll, // the help and the window-system options
        ShowVersion,
        PrintSchema, // the statements that create the program's own tables in the attendance database
        Status,      // every terminal's last pull, from the pull log
        RepairKeys,  // the employee keys of the whole attendance table, repaired once
    };

    CommandLine();

    // Parses the program's arguments (its name first). The window-system options every Qt program
    // takes (-platform, -style, ...) are set aside for the window's application object. False on a bad
    // option or value: errorText() then says why, on one line.
    bool parse(const QStringList &arguments);
    QString errorText() const { return m_error; }
    Action action() const { return m_action; }

    // The arguments without the window-system options.
    const QStringList &arguments() const { return m_arguments; }
    // True when the window-system options choose a platform (-platform NAME).
    bool choosesPlatform() const { return m_choosesPlatform; }

    bool isSet(const QCommandLineOption &option) const { return m_parser.isSet(option); }
    QString value(const QCommandLineOption &option) const { return m_parser.value(option); }

    // Where the settings and the punch journal are kept: by the profile when one is given, else by the
    // executable's name. An empty journal file means the per-user default of the executable.
    QString settingsSection() const;
    QString journalFile() const;
    // A profile's journal is the program's own (it may be set aside when unreadable); a --journal file is
    // the user's and is refused instead.
    journal::JournalFileOwner journalOwner() const;
    // The day of --repost-since; invalid when it is not given.
    QDate repostSinceDate() const;
    int lockTimeoutSeconds() const;
    // --posting-retention-days; 0 when not given (then the setting, else the default, holds).
    int retentionDays() const;
    // --pull-log-retention-days; 0 when not given (then the setting, else the default, holds).
    int pullLogRetentionDays() const;
    // --stale-after in seconds, or its default.
    qint64 staleAfterSeconds() const;
    // The database parameters: the program's defaults, the environment, then the options. A password
    // file ("-" for standard input) is read here; false with `error` set when it cannot be.
    bool databaseParameters(posting::DatabaseParameters &parameters, QString &error,
                            const QString &defaultPassword = {}) const;

    // Needs a QCoreApplication (the usage line names the program as it was started).
    QString helpText(bool withWindowSystemOptions) const;
    static QString versionText();
    static QString exitCodesText();
    // What an exit code of a pull means, from the same table as the help; empty for an unknown one.
    static QString exitCodeMeaning(int code);

    const QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Print the program's version and exit.")};
    const QCommandLineOption pull{QStringLiteral("pull"),
                                  QStringLiteral("Run one pull without a window: today, month or all."),
                                  QStringLiteral("range")};
    const QCommandLineOption verbose{
        QStringLiteral("verbose"),
        QStringLiteral("With --pull: print one line per posted record and the posting's inner steps.")};
    const QCommandLineOption profile{
        QStringLiteral("profile"),
        QStringLiteral("Keep settings and punch journal under this name instead of the executable's: one "
                       "profile per terminal, as copies of the program under other names would. Letters, "
                       "digits, '.', '_' and '-'."),
        QStringLiteral("name")};
    const QCommandLineOption dbHost{QStringLiteral("db-host"), QStringLiteral("Database host."),
                                    QStringLiteral("host")};
    const QCommandLineOption dbPort{QStringLiteral("db-port"), QStringLiteral("Database port (1-65535)."),
                                    QStringLiteral("port")};
    const QCommandLineOption dbUser{QStringLiteral("db-user"), QStringLiteral("Database user."),
                                    QStringLiteral("user")};
    const QCommandLineOption dbPassword{
        QStringLiteral("db-password"),
        QStringLiteral("Database password. Every user of this computer can read it in the process list: "
                       "prefer --db-password-file or KELVARA_DB_PASSWORD."),
        QStringLiteral("password")};
    const QCommandLineOption dbPasswordFile{
        QStringLiteral("db-password-file"),
        QStringLiteral("Read the database password from the first line of this file (\"-\": standard "
                       "input). Keep the file readable by its owner only (chmod 600)."),
        QStringLiteral("file")};
    const QCommandLineOption dbName{QStringLiteral("db-name"), QStringLiteral("Database name."),
                                    QStringLiteral("name")};
    const QCommandLineOption ip{QStringLiteral("ip"), QStringLiteral("Terminal address (setting IP)."),
                                QStringLiteral("address")};
    const QCommandLineOption port{QStringLiteral("port"), QStringLiteral("Terminal port (setting PORT)."),
                                  QStringLiteral("port")};
    const QCommandLineOption password{QStringLiteral("password"),
                                      QStringLiteral("Terminal communication password (setting PWD)."),
                                      QStringLiteral("number")};
    const QCommandLineOption device{QStringLiteral("device"),
                                    QStringLiteral("Terminal number 1-9 (setting DEVICE)."),
                                    QStringLiteral("number")};
    const QCommandLineOption deviceId{QStringLiteral("device-id"),
                                      QStringLiteral("15-character device id: connect through the relay."),
                                      QStringLiteral("id")};
    const QCommandLineOption skpd{QStringLiteral("skpd"), QStringLiteral("Work-unit list (setting SKPD)."),
                                  QStringLiteral("list")};
    const QCommandLineOption lokasi{
        QStringLiteral("lokasi"), QStringLiteral("Location name (setting LOKASI)."), QStringLiteral("text")};
    const QCommandLineOption section{QStringLiteral("settings-section"),
                                     QStringLiteral("With --pull: read the settings of another executable "
                                                    "name or profile."),
                                     QStringLiteral("name")};
    const QCommandLineOption journalExport{
        QStringLiteral("journal-export"),
        QStringLiteral("Write the punch journal as CSV to the file and exit."), QStringLiteral("file")};
    const QCommandLineOption repostSince{
        QStringLiteral("repost-since"),
        QStringLiteral("After the attendance table was restored from a backup: one pull without a window "
                       "that marks the journaled punches of this terminal from that day on as unposted and "
                       "posts them again, in time order (instead of --pull)."),
        QStringLiteral("YYYY-MM-DD")};
    const QCommandLineOption lockTimeout{
        QStringLiteral("lock-timeout"),
        QStringLiteral("With --pull: seconds to wait while another program holds the attendance table "
                       "(default 60)."),
        QStringLiteral("seconds")};
    const QCommandLineOption printSchema{
        QStringLiteral("print-schema"),
        QStringLiteral("Print the SQL statements that create the program's own tables in the attendance "
                       "database (its record of posted punches), for an administrator to run where the "
                       "program's account may not create tables.")};
    const QCommandLineOption repairKeys{
        QStringLiteral("repair-keys"),
        QStringLiteral("Put the employee key on every attendance row of the whole table that misses it or "
                       "carries an old one (a pull repairs only the rows since its last repair), then exit.")};
    const QCommandLineOption retention{
        QStringLiteral("posting-retention-days"),
        QStringLiteral("With --pull: days the attendance database keeps its record of posted punches (default "
                       "3653, setting POSTING_RETENTION_DAYS). Older punches are decided by the journal."),
        QStringLiteral("days")};
    const QCommandLineOption pullLogRetention{
        QStringLiteral("pull-log-retention-days"),
        QStringLiteral("With --pull: days the attendance database keeps the pull log (default 365, setting "
                       "PULL_LOG_RETENTION_DAYS)."),
        QStringLiteral("days")};
    const QCommandLineOption status{
        QStringLiteral("status"),
        QStringLiteral("Print every terminal's last pull from the pull log in the attendance database, worst "
                       "first, and exit 0 when every terminal pulled successfully within --stale-after, 1 "
                       "otherwise.")};
    const QCommandLineOption json{QStringLiteral("json"),
                                  QStringLiteral("With --status: print JSON instead of a table.")};
    const QCommandLineOption staleAfter{
        QStringLiteral("stale-after"),
        QStringLiteral("With --status: how old a terminal's last good pull may be (default 1h; e.g. 90s, 30m, "
                       "2h, 1d)."),
        QStringLiteral("duration")};
    const QCommandLineOption journalPath{
        QStringLiteral("journal"), QStringLiteral("Use this punch journal file instead of the per-user one."),
        QStringLiteral("file")};

private:
    QString checkValues() const;

    QCommandLineParser m_parser;
    QStringList m_arguments;
    QString m_error;
    Action m_action = Action::OpenWindow;
    bool m_choosesPlatform = false;
};

} // namespace kelvara::shell
