/*
 * Turns the program's arguments into one action plus the values the pull, the status check, the
 * journal export and the window read. First Qt's window-system options are stripped from the
 * arguments. Then QCommandLineParser parses the rest, the action is chosen by a fixed precedence,
 * and checkValues refuses combinations that do not fit that action. parse() must run before any
 * accessor, because the accessors read the parser's state it leaves behind and rely on its checks,
 * for example that a numeric option holds a number. The help text combines the parser's options,
 * the exit-code table and, on request, the window-system table.
 */
#include "shell/commandline.h"

#include "posting/attendancelock.h"
#include "shell/headlesspull.h"
#include "journal/punchjournal.h"
#include "seams/settingsstore.h"
#include "status/statusreport.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

#ifndef KELVARA_VERSION
// The build can define the version; without it, --version prints "unknown".
#define KELVARA_VERSION "unknown"
#endif

namespace kelvara::shell {

namespace {

// One entry of the window-system table. When takesValue is set, the argument after the option is
// its value and is dropped with it.
struct WindowSystemOption
{
    const char *name;
    bool takesValue;
    const char *description;
};

// What Qt's window system takes from the command line of any program that opens a window. The window's
// application object removes them; everything else must not see them as unknown options.
constexpr WindowSystemOption kWindowSystemOptions[] = {
    {"platform", true, "the window-system plugin: xcb, wayland, offscreen..."},
    {"platformpluginpath", true, "where to look for window-system plugins"},
    {"platformtheme", true, "the platform theme"},
    {"plugin", true, "an additional input plugin"},
    {"display", true, "the X11 display"},
    {"qwindowgeometry", true, "the main window's geometry, e.g. 800x600+10+10"},
    {"geometry", true, "the same, on X11"},
    {"qwindowtitle", true, "the main window's title"},
    {"title", true, "the same, on X11"},
    {"qwindowicon", true, "the main window's icon"},
    {"icon", true, "the same, on X11"},
    {"name", true, "the X11 application name"},
    {"style", true, "the widget style: Fusion, Windows..."},
    {"stylesheet", true, "a style sheet file"},
    {"session", true, "restore a session"},
    {"reverse", false, "right-to-left layout"},
    {"widgetcount", false, "print the number of widgets left at exit"},
    {"nograb", false, "never grab the mouse or keyboard"},
    {"dograb", false, "grab the mouse and keyboard even under a debugger"},
    {"sync", false, "synchronous X11 calls, for debugging"},
};

// The whole rest of the argument is compared, so "-platform" and "--platform" match "platform",
// while "-platform=xcb", "-Platform" and a lone "-" match nothing.
const WindowSystemOption *windowSystemOption(const QString &argument)
{
    // Qt takes them with one dash or two.
    if (!argument.startsWith(u'-'))
        return nullptr;
    const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    for (const WindowSystemOption &option : kWindowSystemOptions) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

struct ExitCodeText
{
    HeadlessExit code;
    const char *meaning;
};

// The order of this table is the order of the lines in the help text's exit-code list.
constexpr ExitCodeText kExitCodes[] = {
    {ExitCompleted, "the pull completed (--journal-export: the journal was written)"},
    {ExitUsage, "bad command line or value, no display for the window, or a refused work-unit list"},
    {ExitTerminalUnreachable, "the terminal cannot be reached"},
    {ExitDatabaseUnreachable, "the database cannot be reached"},
    {ExitTerminalLocked, "the terminal could not be locked (another PC holds it)"},
    {ExitReadBroken, "the read broke off"},
    {ExitShortfall, "fewer records read than the terminal holds"},
    {ExitJournal, "the journal could not be exported, or the punches to post again could not be marked"},
    {ExitNotPosted, "some punches are not in the database: a posting failed, or the database was lost "
                    "(the next pull posts them)"},
    {ExitTerminalRefused, "the terminal refused the password or the terminal number"},
    {ExitDatabaseBusy, "another program kept the attendance table's lock for the whole --lock-timeout"},
    {ExitInterrupted, "stopped by SIGTERM, SIGINT or SIGHUP: the batch in flight was finished and recorded, "
                      "the rest waits for the next pull"},
    {ExitAbsenceMarking, "the day's absence rows could not be written (the punches were posted)"},
};

// "-" reads standard input; any other text is a file path. Only the first line is kept, with every
// trailing CR and LF removed, so "secret\r\n" gives "secret". An empty file gives empty text and
// still succeeds.
bool readFirstLine(const QString &path, QString &line, QString &error)
{
    QFile file;
    const bool opened = path == u"-" ? file.open(stdin, QIODevice::ReadOnly)
                                     : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        error = QStringLiteral("cannot read the database password from %1: %2").arg(path, file.errorString());
        return false;
    }
    QByteArray bytes = file.readLine();
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    line = QString::fromUtf8(bytes);
    return true;
}

} // namespace

// Every option object must be listed in one of these two calls, or the parser refuses it as
// unknown.
CommandLine::CommandLine()
{
    m_parser.setApplicationDescription(QStringLiteral(
        "Kelvara: moves the attendance terminal's punches into the attendance database.\n"
        "Without --pull it opens the main window. With --pull it runs one pull without a window, using the "
        "settings the window stored when it last connected (section = the executable's name or the "
        "--profile), overridden by the options below. Database parameters also come from KELVARA_DB_HOST, "
        "KELVARA_DB_PORT, KELVARA_DB_USER, KELVARA_DB_PASSWORD and KELVARA_DB_NAME."));
    m_parser.addHelpOption();
    m_parser.addOptions({version,  journalExport, journalPath, pull,           verbose, profile, dbHost,
                         dbPort,   dbUser,        dbPassword,  dbPasswordFile, dbName,  ip,      port,
                         password, device,        deviceId,    skpd,           lokasi,  section});
    m_parser.addOptions({repostSince, lockTimeout, printSchema, repairKeys, retention, pullLogRetention, status, json,
                         staleAfter});
}

// Can be called again: the filtered arguments and the platform flag start empty each time.
bool CommandLine::parse(const QStringList &arguments)
{
    m_arguments.clear();
    m_choosesPlatform = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // Index 0 is the program's own name and is never taken as an option. For example,
        // ["kelvara", "-platform", "offscreen", "--pull", "today"] leaves ["kelvara", "--pull",
        // "today"] and sets m_choosesPlatform.
        const WindowSystemOption *option = i > 0 ? windowSystemOption(arguments.at(i)) : nullptr;
        if (!option) {
            m_arguments << arguments.at(i);
            continue;
        }
        if (QLatin1String(option->name) == QLatin1String("platform"))
            m_choosesPlatform = true;
        // The next argument is consumed as the value whatever it is, so "-style --pull" eats
        // "--pull". A value-taking option as the last argument, such as a trailing "-display", is
        // refused.
        if (option->takesValue && ++i >= arguments.size()) {
            m_error = QStringLiteral("Missing value after '%1'.").arg(arguments.at(i - 1));
            return false;
        }
    }

    if (!m_parser.parse(m_arguments)) {
        m_error = m_parser.errorText().simplified();
        return false;
    }
    // The first match wins: --status together with --pull gives Status, which checkValues then
    // refuses. --repost-since alone is enough to make a pull.
    if (m_parser.isSet(QStringLiteral("help")))
        m_action = Action::ShowHelp;
    else if (m_parser.isSet(QStringLiteral("help-all")))
        m_action = Action::ShowHelpAll;
    else if (m_parser.isSet(version))
        m_action = Action::ShowVersion;
    else if (m_parser.isSet(printSchema))
        m_action = Action::PrintSchema;
    else if (m_parser.isSet(status))
        m_action = Action::Status;
    else if (m_parser.isSet(repairKeys))
        m_action = Action::RepairKeys;
    else if (m_parser.isSet(journalExport))
        m_action = Action::ExportJournal;
    else if (m_parser.isSet(pull) || m_parser.isSet(repostSince))
        m_action = Action::Pull;
    else
        m_action = Action::OpenWindow;
    // These four actions skip checkValues, so "--version --db-port x" still succeeds.
    if (m_action == Action::ShowHelp || m_action == Action::ShowHelpAll || m_action == Action::ShowVersion ||
        m_action == Action::PrintSchema)
        return true;
    m_error = checkValues();
    return m_error.isEmpty();
}

QString CommandLine::checkValues() const
{
    if (!m_parser.positionalArguments().isEmpty())
        return QStringLiteral("Unexpected argument '%1'.").arg(m_parser.positionalArguments().constFirst());
    // With --repost-since the pull range is not checked at all; the date must parse as ISO and
    // --pull must be absent.
    if (m_parser.isSet(repostSince)) {
        if (!repostSinceDate().isValid())
            return QStringLiteral("--repost-since needs a date as YYYY-MM-DD (not \"%1\").")
                .arg(m_parser.value(repostSince));
        if (m_parser.isSet(pull))
            return QStringLiteral("--repost-since runs a pull of its own: leave out --pull.");
    } else if (m_action == Action::Pull) {
        static const QStringList ranges = {QStringLiteral("today"), QStringLiteral("month"),
                                           QStringLiteral("all")};
        // Trimmed and case-insensitive: " Month " is accepted, "week" is not.
        if (!ranges.contains(m_parser.value(pull).trimmed().toLower()))
            return QStringLiteral("--pull needs one of: today, month, all (not \"%1\").")
                .arg(m_parser.value(pull));
    }
    if (m_parser.isSet(dbPort)) {
        bool ok = false;
        // Port 0 and text such as "80a" are refused; spaces around the number are allowed.
        const int number = m_parser.value(dbPort).trimmed().toInt(&ok);
        if (!ok || number < 1 || number > 65535)
            return QStringLiteral("--db-port needs a number from 1 to 65535 (not \"%1\").")
                .arg(m_parser.value(dbPort));
    }
    if (m_parser.isSet(lockTimeout)) {
        bool ok = false;
        const int seconds = m_parser.value(lockTimeout).trimmed().toInt(&ok);
        // Zero is accepted; only a negative number or a non-number is refused.
        if (!ok || seconds < 0)
            return QStringLiteral("--lock-timeout needs a number of seconds (not \"%1\").")
                .arg(m_parser.value(lockTimeout));
    }
    if (m_parser.isSet(retention)) {
        bool ok = false;
        const int days = m_parser.value(retention).trimmed().toInt(&ok);
        // The accessors return 0 when this option is not given, so accepting only 1 and up keeps 0
        // meaning "not given".
        if (!ok || days < 1)
            return QStringLiteral("--posting-retention-days needs a number of days from 1 (not \"%1\").")
                .arg(m_parser.value(retention));
    }
    if (m_parser.isSet(pullLogRetention)) {
        bool ok = false;
        const int days = m_parser.value(pullLogRetention).trimmed().toInt(&ok);
        if (!ok || days < 1)
            return QStringLiteral("--pull-log-retention-days needs a number of days from 1 (not \"%1\").")
                .arg(m_parser.value(pullLogRetention));
    }
    if (m_action == Action::Status) {
        // The message uses each option's last name, here its long name.
        for (const QCommandLineOption *pullOption : {&pull, &repostSince, &journalExport}) {
            if (m_parser.isSet(*pullOption))
                return QStringLiteral("--status only reads the pull log: leave out --%1.")
                    .arg(pullOption->names().constLast());
        }
        if (m_parser.isSet(staleAfter) && !status::parseDuration(m_parser.value(staleAfter)))
            return QStringLiteral("--stale-after needs a duration such as 90s, 30m, 2h or 1d (not \"%1\").")
                .arg(m_parser.value(staleAfter));
    } else {
        // Outside the status action, --json and --stale-after are refused even though no other
        // option uses them.
        for (const QCommandLineOption *statusOnly : {&json, &staleAfter}) {
            if (m_parser.isSet(*statusOnly))
                return QStringLiteral("--%1 applies only with --status.").arg(statusOnly->names().constLast());
        }
    }
    if (m_parser.isSet(dbPassword) && m_parser.isSet(dbPasswordFile))
        return QStringLiteral("Give the database password once: --db-password or --db-password-file.");
    if (m_parser.isSet(profile)) {
        // It becomes part of a file name and a settings section.
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]{0,63}$"));
        if (!name.match(m_parser.value(profile)).hasMatch())
            return QStringLiteral("--profile needs a name of letters, digits, '.', '_' and '-' (not \"%1\").")
                .arg(m_parser.value(profile));
    }
    // The database options, --profile, --posting-retention-days and --repost-since are not in this
    // list. --repost-since cannot reach here anyway, since it already makes the action a pull.
    if (m_action == Action::OpenWindow) {
        // The window reads these from its own fields; taking them silently would mislead.
        for (const QCommandLineOption *pullOnly :
             {&verbose, &ip, &port, &password, &device, &deviceId, &skpd, &lokasi, &section, &lockTimeout,
              &pullLogRetention}) {
            if (m_parser.isSet(*pullOnly))
                return QStringLiteral("--%1 applies only with --pull.").arg(pullOnly->names().constLast());
        }
    }
    return {};
}

QDate CommandLine::repostSinceDate() const
{
    // Invalid both when the option is absent and when its text is not an ISO date such as
    // 2024-13-01.
    return m_parser.isSet(repostSince) ? QDate::fromString(m_parser.value(repostSince).trimmed(), Qt::ISODate)
                                       : QDate();
}

int CommandLine::lockTimeoutSeconds() const
{
    // Without the option, the attendance lock's own default timeout applies. The plain toInt
    // relies on checkValues having refused non-numbers.
    return m_parser.isSet(lockTimeout) ? m_parser.value(lockTimeout).trimmed().toInt()
                                       : posting::AttendanceTableLock::kDefaultTimeoutSeconds;
}

int CommandLine::retentionDays() const
{
    return m_parser.isSet(retention) ? m_parser.value(retention).trimmed().toInt() : 0;
}

int CommandLine::pullLogRetentionDays() const
{
    return m_parser.isSet(pullLogRetention) ? m_parser.value(pullLogRetention).trimmed().toInt() : 0;
}

qint64 CommandLine::staleAfterSeconds() const
{
    // The value_or(0) fallback cannot be reached after a successful parse, since checkValues
    // refuses a duration that does not parse.
    return m_parser.isSet(staleAfter) ? status::parseDuration(m_parser.value(staleAfter)).value_or(0)
                                      : status::kDefaultStaleAfterSeconds;
}

QString CommandLine::settingsSection() const
{
    // The --profile name, if given, replaces the executable's name as the settings section.
    return m_parser.isSet(profile) ? m_parser.value(profile) : seams::SettingsStore::defaultSection();
}

QString CommandLine::journalFile() const
{
    if (m_parser.isSet(journalPath))
        return m_parser.value(journalPath);
    // An explicit --journal-path wins. Otherwise a profile gets its own default journal path, and
    // without either the result is empty text.
    return m_parser.isSet(profile) ? journal::PunchJournal::defaultPathFor(m_parser.value(profile))
                                   : QString();
}

journal::JournalFileOwner CommandLine::journalOwner() const
{
    // A path the user named is marked as the user's file; every other path is the program's own.
    return m_parser.isSet(journalPath) ? journal::JournalFileOwner::User : journal::JournalFileOwner::Program;
}

// Values are layered: the environment (or defaultPassword) first, then each --db option given,
// then the password file last. For example, KELVARA_DB_HOST=a with --db-host b gives host b.
bool CommandLine::databaseParameters(posting::DatabaseParameters &parameters, QString &error,
                                     const QString &defaultPassword) const
{
    parameters = posting::DatabaseParameters::fromEnvironment(defaultPassword);
    const auto override = [this](const QCommandLineOption &option, QString &field) {
        if (m_parser.isSet(option))
            field = m_parser.value(option);
    };
    override(dbHost, parameters.host);
    override(dbPort, parameters.port);
    override(dbUser, parameters.user);
    override(dbPassword, parameters.password);
    override(dbName, parameters.database);
    // checkValues refuses --db-password together with --db-password-file, so the file's first line
    // is the only password option in force here.
    if (m_parser.isSet(dbPasswordFile))
        return readFirstLine(m_parser.value(dbPasswordFile), parameters.password, error);
    return true;
}

QString CommandLine::helpText(bool withWindowSystemOptions) const
{
    QString text = m_parser.helpText() + u'\n' + exitCodesText();
    if (withWindowSystemOptions) {
        text += QStringLiteral("\nWindow-system options (only when the window opens; one dash or two):\n");
        for (const WindowSystemOption &option : kWindowSystemOptions) {
            const QString name = QStringLiteral("-%1%2").arg(
                QLatin1String(option.name), option.takesValue ? QStringLiteral(" <value>") : QString());
            // A field width of -28 left-aligns the option name, padded to 28 characters, so the
            // descriptions line up.
            text += QStringLiteral("  %1  %2\n").arg(name, -28).arg(QLatin1String(option.description));
        }
    }
    return text;
}

QString CommandLine::versionText()
{
    return QStringLiteral("Kelvara %1\n").arg(QLatin1String(KELVARA_VERSION));
}

QString CommandLine::exitCodesText()
{
    QString text = QStringLiteral("Exit codes of --pull and --journal-export:\n");
    for (const ExitCodeText &entry : kExitCodes)
        text += QStringLiteral("  %1  %2\n").arg(int(entry.code)).arg(QLatin1String(entry.meaning));
    text += QStringLiteral("Exit codes of --status:\n  0  every terminal in the pull log pulled successfully "
                           "within --stale-after\n  1  a terminal failed or is stale, no pull is logged, the "
                           "database cannot be read, or a bad command line\n");
    return text;
}

// Returns empty text for any code not in the table, including the status exit codes, which are
// only written into the help text.
QString CommandLine::exitCodeMeaning(int code)
{
    for (const ExitCodeText &entry : kExitCodes) {
        if (int(entry.code) == code)
            return QString::fromLatin1(entry.meaning);
    }
    return {};
}

} // namespace kelvara::shell
