#include "headlesspull.h"

#include "attendancedatabase.h"
#include "attendanceposting.h"
#include "clock.h"
#include "dailyattendance.h"
#include "logtransfer.h"
#include "progresslog.h"
#include "punchjournal.h"
#include "settingsstore.h"
#include "termctl.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

namespace kelvara::shell {

namespace {

// Prints what the main window would show. Progress comes every five records and a failing posting
// reports on every record; on a terminal holding thousands of records that would flood a cron mail, so
// messages are printed at most once a second, and the last one always at the end.
class ConsoleHost : public TransferHost, public ProgressLog
{
public:
    ConsoleHost(QTextStream &out, AttendanceDatabase &db, const DatabaseParameters &parameters, bool verbose)
        : m_out(out), m_db(db), m_parameters(parameters), m_verbose(verbose)
    {
    }

    QString lastMessage;
    QString lastError;
    bool timerEnabled = false;

    void setMessage(const QString &text) override
    {
        lastMessage = text;
        m_lastPrinted = false;
        if (m_sinceProgress.isValid() && m_sinceProgress.elapsed() < 1000)
            return;
        printLastMessage();
    }
    void printLastMessage()
    {
        if (m_lastPrinted || lastMessage.isEmpty())
            return;
        m_sinceProgress.restart();
        m_lastPrinted = true;
        m_out << QString(lastMessage).replace(QStringLiteral("\r\n"), QStringLiteral(" | ")) << Qt::endl;
    }
    void setLastError(const QString &text) override { lastError = text; }
    void enablePullTimer() override { timerEnabled = true; }
    void reconnectDatabase() override
    {
        m_db.close();
        if (!m_db.OpenDatabase(m_parameters)) {
            lastError = QStringLiteral("Koneksi DB Gagal");
            m_out << "Koneksi Database : Gagal (" << m_db.lastError() << ")" << Qt::endl;
        }
    }
    void setFingerStatus(const QString &text) override { m_out << text << Qt::endl; }
    void setConnected(bool) override {}
    void setMachineNumber(qint32) override {}
    void setBusy(bool) override {}
    void processEvents() override { QCoreApplication::processEvents(); }
    void wait(int milliseconds) override { Clock::sleep(milliseconds); }
    ProgressLog *visibleLog() override { return m_verbose ? this : nullptr; }

    void AddLogItem(const QString &logText) override { m_out << logText << Qt::endl; }
    void SuspendLogDraw() override {}
    void FlushLogBatch() override {}

private:
    QTextStream &m_out;
    AttendanceDatabase &m_db;
    DatabaseParameters m_parameters;
    bool m_verbose;
    bool m_lastPrinted = true;
    QElapsedTimer m_sinceProgress;
};

} // namespace

bool isHeadlessCommandLine(const QStringList &arguments)
{
    for (const QString &a : arguments.mid(1)) {
        if (a == u"--pull" || a.startsWith(u"--pull=") || a == u"--journal-export" ||
            a.startsWith(u"--journal-export=") || a == u"--help" || a == u"-h")
            return true;
    }
    return false;
}

int runHeadless(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Kelvara: moves the attendance terminal's punches into the attendance database.\n"
        "Without --pull it opens the main window. With --pull it runs one pull without a window, using the "
        "settings the window stored when it last connected (section = the executable's name), overridden by "
        "the options below. Database parameters also come from KELVARA_DB_HOST, KELVARA_DB_PORT, "
        "KELVARA_DB_USER, KELVARA_DB_PASSWORD and KELVARA_DB_NAME."));
    parser.addHelpOption();
    const QCommandLineOption pull(QStringLiteral("pull"),
                                  QStringLiteral("Run one pull: today, month or all."),
                                  QStringLiteral("range"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Print one line per posted record."));
    const QCommandLineOption dbHost(QStringLiteral("db-host"), QStringLiteral("Database host."),
                                    QStringLiteral("host"));
    const QCommandLineOption dbPort(QStringLiteral("db-port"), QStringLiteral("Database port."),
                                    QStringLiteral("port"));
    const QCommandLineOption dbUser(QStringLiteral("db-user"), QStringLiteral("Database user."),
                                    QStringLiteral("user"));
    const QCommandLineOption dbPassword(QStringLiteral("db-password"), QStringLiteral("Database password."),
                                        QStringLiteral("password"));
    const QCommandLineOption dbName(QStringLiteral("db-name"), QStringLiteral("Database name."),
                                    QStringLiteral("name"));
    const QCommandLineOption ip(QStringLiteral("ip"), QStringLiteral("Terminal address (setting IP)."),
                                QStringLiteral("address"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Terminal port (setting PORT)."),
                                  QStringLiteral("port"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("Terminal communication password (setting PWD)."),
                                      QStringLiteral("number"));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("Terminal number 1-9 (setting DEVICE)."),
                                    QStringLiteral("number"));
    const QCommandLineOption deviceId(QStringLiteral("device-id"),
                                      QStringLiteral("15-character device id: connect through the relay."),
                                      QStringLiteral("id"));
    const QCommandLineOption skpd(QStringLiteral("skpd"), QStringLiteral("Work-unit list (setting SKPD)."),
                                  QStringLiteral("list"));
    const QCommandLineOption lokasi(
        QStringLiteral("lokasi"), QStringLiteral("Location name (setting LOKASI)."), QStringLiteral("text"));
    const QCommandLineOption section(QStringLiteral("settings-section"),
                                     QStringLiteral("Read the settings of another executable name."),
                                     QStringLiteral("name"));
    const QCommandLineOption journalExport(
        QStringLiteral("journal-export"),
        QStringLiteral("Write the punch journal as CSV to the file and exit."), QStringLiteral("file"));
    const QCommandLineOption journalPath(
        QStringLiteral("journal"), QStringLiteral("Use this punch journal file instead of the per-user one."),
        QStringLiteral("file"));
    parser.addOptions({journalExport, journalPath, pull, verbose, dbHost, dbPort, dbUser, dbPassword, dbName,
                       ip, port, password, device, deviceId, skpd, lokasi, section});

    if (!parser.parse(arguments)) {
        err << parser.errorText() << Qt::endl;
        return ExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return ExitCompleted;
    }

    journal::PunchJournal journal(parser.value(journalPath));
    const journal::OpenOutcome opened = journal.open();
    if (!opened.message.isEmpty())
        err << opened.message << Qt::endl;
    if (opened.refused)
        return ExitUsage;
    if (parser.isSet(journalExport)) {
        const QString error = journal.exportCsv(parser.value(journalExport));
        if (!error.isEmpty()) {
            err << error << Qt::endl;
            return ExitJournal;
        }
        out << "Jurnal ditulis ke " << parser.value(journalExport) << Qt::endl;
        return ExitCompleted;
    }

    static const QHash<QString, PullRange> ranges = {{QStringLiteral("all"), PullRange::All},
                                                     {QStringLiteral("month"), PullRange::Month},
                                                     {QStringLiteral("today"), PullRange::Today}};
    const QString rangeText = parser.value(pull).trimmed().toLower();
    if (!ranges.contains(rangeText)) {
        err << "--pull needs one of: today, month, all" << Qt::endl;
        return ExitUsage;
    }

    const SettingsStore settings(parser.isSet(section) ? parser.value(section)
                                                       : SettingsStore::defaultSection());
    auto setting = [&](const QCommandLineOption &option, const char *key) {
        return parser.isSet(option) ? parser.value(option) : settings.read(QString::fromLatin1(key));
    };

    TransferParameters p;
    bool ok = true;
    bool portOk = false, passwordOk = false, deviceOk = false;
    p.address = setting(ip, "IP").trimmed();
    p.port = setting(port, "PORT").trimmed().toInt(&portOk);
    p.password = setting(password, "PWD").trimmed().toInt(&passwordOk);
    const QString deviceText = setting(device, "DEVICE").trimmed();
    p.terminal = deviceText.isEmpty() ? 1 : deviceText.toInt(&deviceOk);
    if (deviceText.isEmpty())
        deviceOk = true;
    p.deviceId = parser.value(deviceId);
    p.workUnits = setting(skpd, "SKPD");
    p.location = setting(lokasi, "LOKASI");
    if (!portOk || !passwordOk) {
        err << "Terminal port and password must be numbers (port \"" << setting(port, "PORT") << "\")"
            << Qt::endl;
        ok = false;
    }
    if (!deviceOk || p.terminal < 1 || p.terminal > 9) {
        err << "Terminal number must be 1 to 9" << Qt::endl;
        ok = false;
    }
    if (!ok)
        return ExitUsage;

    DatabaseParameters db = DatabaseParameters::fromEnvironment();
    const auto override = [&parser](const QCommandLineOption &option, QString &field) {
        if (parser.isSet(option))
            field = parser.value(option);
    };
    override(dbHost, db.host);
    override(dbPort, db.port);
    override(dbUser, db.user);
    override(dbPassword, db.password);
    override(dbName, db.database);

    AttendanceDatabase database;
    if (!database.OpenDatabase(db)) {
        out << "Koneksi Database : Gagal (" << database.lastError() << ")" << Qt::endl;
        return ExitDatabaseUnreachable;
    }
    out << "Koneksi Database : Sukses" << Qt::endl;

    ConsoleHost host(out, database, db, parser.isSet(verbose));
    terminal::TermCtl control;
    const QString connectionName = QString::fromLatin1(AttendanceDatabase::kConnectionName);
    posting::AttendancePosting posting(connectionName, host);
    posting::DailyAttendance daily(connectionName, host);
    LogTransfer transfer(control, posting, daily, host);
    transfer.setJournal(&journal);

    const TransferCounts counts = transfer.TransferGLogData(ranges.value(rangeText), p, Clock::now().date());
    control.Disconnect();
    host.printLastMessage();

    if (!counts.connected)
        return ExitTerminalUnreachable;
    if (!host.timerEnabled)
        return ExitTerminalLocked; // the terminal refused the lock: nothing was read
    if (!counts.completed)
        return ExitReadBroken;
    if (counts.shortfall() > 0)
        return ExitShortfall;
    if (counts.failed > 0) {
        // A script must not take this for success; the journal keeps them unposted for the next pull.
        err << counts.failed << " data gagal diposting; tarikan berikutnya mencobanya lagi." << Qt::endl;
        return ExitNotPosted;
    }
    return ExitCompleted;
}

} // namespace kelvara::shell
