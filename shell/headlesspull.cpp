#include "shell/headlesspull.h"

#include "posting/postingrecords.h"
#include "pull/stoprequest.h"

#include "posting/attendancedatabase.h"
#include "posting/attendanceposting.h"
#include "seams/clock.h"
#include "shell/commandline.h"
#include "posting/dailyattendance.h"
#include "pull/logtransfer.h"
#include "posting/postingrecords.h"
#include "pull/progresslog.h"
#include "journal/punchjournal.h"
#include "seams/settingsstore.h"
#include "pull/stoprequest.h"
#include "terminal/termctl.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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
    ConsoleProgress(QTextStream &out, bool verbose) : m_out(out), m_verbose(verbose) {}

    void message(const QString &text) override
    {
        m_lastMessage = text;
        m_lastPrinted = false;
        if (m_sinceProgress.isValid() && m_sinceProgress.elapsed() < 1000)
            return;
        printLastMessage();
    }
    void printLastMessage()
    {
        if (m_lastPrinted || m_lastMessage.isEmpty())
            return;
        m_sinceProgress.restart();
        m_lastPrinted = true;
        m_out << QString(m_lastMessage).replace(QStringLiteral("\r\n"), QStringLiteral(" | ")) << Qt::endl;
    }
    void postingStep(const QString &text) override
    {
        if (m_verbose)
            m_out << text << Qt::endl;
    }
    void terminalStatus(bool, const QString &text) override { m_out << text << Qt::endl; }
    pull::ProgressLog *lines() override { return m_verbose ? this : nullptr; }

    void AddLogItem(const QString &logText) override { m_out << logText << Qt::endl; }
    void SuspendLogDraw() override {}
    void FlushLogBatch() override {}

private:
    QTextStream &m_out;
    bool m_verbose;
    QString m_lastMessage;
    bool m_lastPrinted = true;
    QElapsedTimer m_sinceProgress;
};

} // namespace

int runCommandLine(const CommandLine &commandLine, QTextStream &out, QTextStream &err)
{
    switch (commandLine.action()) {
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowHelpAll:
        out << commandLine.helpText(commandLine.action() == CommandLine::Action::ShowHelpAll);
        return ExitCompleted;
    case CommandLine::Action::ShowVersion:
        out << CommandLine::versionText();
        return ExitCompleted;
    case CommandLine::Action::PrintSchema:
        out << posting::postingRecordsScript();
        return ExitCompleted;
    case CommandLine::Action::OpenWindow:
        err << "This command line opens the window." << Qt::endl;
        return ExitUsage;
    case CommandLine::Action::Pull:
    case CommandLine::Action::ExportJournal:
        break;
    }
    journal::PunchJournal journal(commandLine.journalFile(), commandLine.journalOwner());
    const journal::OpenOutcome opened = journal.open();
    if (!opened.message.isEmpty())
        err << opened.message << Qt::endl;
    if (opened.refused)
        return ExitUsage;
    if (commandLine.isSet(commandLine.journalExport)) {
        const QString error = journal.exportCsv(commandLine.value(commandLine.journalExport));
        if (!error.isEmpty()) {
            err << error << Qt::endl;
            return ExitJournal;
        }
        out << "Jurnal ditulis ke " << commandLine.value(commandLine.journalExport) << Qt::endl;
        return ExitCompleted;
    }

    static const QHash<QString, pull::PullRange> ranges = {{QStringLiteral("all"), pull::PullRange::All},
                                                     {QStringLiteral("month"), pull::PullRange::Month},
                                                     {QStringLiteral("today"), pull::PullRange::Today}};
    const QString rangeText = commandLine.value(commandLine.pull).trimmed().toLower();
    const QDate since = commandLine.repostSinceDate();

    const seams::SettingsStore settings(commandLine.isSet(commandLine.section)
                                     ? commandLine.value(commandLine.section)
                                     : commandLine.settingsSection());
    auto setting = [&](const QCommandLineOption &option, const QString &key) {
        return commandLine.isSet(option) ? commandLine.value(option) : settings.read(key);
    };
    using namespace seams::settingkey;

    pull::TransferParameters p;
    bool ok = true;
    bool portOk = false, passwordOk = false, deviceOk = false;
    terminal::TerminalRoute route;
    route.address = setting(commandLine.ip, kIp).trimmed();
    route.port = setting(commandLine.port, kPort).trimmed().toInt(&portOk);
    p.password = setting(commandLine.password, kPassword).trimmed().toInt(&passwordOk);
    const QString deviceText = setting(commandLine.device, kDevice).trimmed();
    const qint32 terminalNumber = deviceText.isEmpty() ? 1 : deviceText.toInt(&deviceOk);
    if (deviceText.isEmpty())
        deviceOk = true;
    route.deviceId = commandLine.value(commandLine.deviceId);
    p.workUnits = setting(commandLine.skpd, kWorkUnits);
    p.location = setting(commandLine.lokasi, kLocation);
    p.repostSince = since;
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

    posting::DatabaseParameters db;
    if (QString error; !commandLine.databaseParameters(db, error)) {
        err << error << Qt::endl;
        return ExitUsage;
    }

    posting::AttendanceDatabase database;
    if (!database.OpenDatabase(db)) {
        out << "Koneksi Database : Gagal (" << database.lastError() << ")" << Qt::endl;
        return ExitDatabaseUnreachable;
    }
    out << "Koneksi Database : Sukses" << Qt::endl;

    ConsoleProgress progress(out, commandLine.isSet(commandLine.verbose));
    terminal::TerminalAccess access;
    access.setMachineNumber(terminalNumber);
    access.setRoute(route);
    pull::LogTransfer transfer(access, database, &journal);
    transfer.setLockTimeout(commandLine.lockTimeoutSeconds());
    int retentionDays = commandLine.retentionDays();
    if (retentionDays < 1)
        retentionDays = settings.read(kPostingRetentionDays).trimmed().toInt();
    if (retentionDays >= 1)
        transfer.setRetentionDays(retentionDays);
    pull::StopRequest::installSignalHandlers();

    const pull::TransferCounts counts =
        transfer.TransferGLogData(ranges.value(rangeText, pull::PullRange::All), p, seams::Clock::now().date(),
                                  progress);
    access.control().Disconnect();
    progress.printLastMessage();
    if (!counts.databaseError.isEmpty())
        out << "Koneksi Database : Gagal (" << counts.databaseError << ")" << Qt::endl;

    switch (counts.stop) {
    case pull::PullStop::None:
    case pull::PullStop::DatabaseLost: // told below, once the terminal's own outcomes are checked
        break;
    case pull::PullStop::WorkUnitsRefused:
    case pull::PullStop::InputRefused:
        err << counts.stopText << Qt::endl;
        return ExitUsage;
    case pull::PullStop::DatabaseBusy:
        return ExitDatabaseBusy;
    case pull::PullStop::TerminalBusy: // only this program uses its terminal here
        return ExitTerminalLocked;
    case pull::PullStop::JournalRefused:
        return ExitJournal;
    case pull::PullStop::Interrupted:
        err << counts.stopText << " " << counts.unposted
            << " data belum diposting; tarikan berikutnya mempostingnya." << Qt::endl;
        return ExitInterrupted;
    }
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
    if (counts.failed > 0) {
        // A script must not take this for success; the journal keeps them unposted for the next pull.
        err << counts.failed << " data gagal diposting; tarikan berikutnya mencobanya lagi."
            << (commandLine.isSet(commandLine.verbose) ? "" : " --verbose menunjukkan alasannya per data.")
            << Qt::endl;
        return ExitNotPosted;
    }
    if (!counts.absenceError.isEmpty()) {
        err << counts.absenceError << Qt::endl;
        return ExitAbsenceMarking;
    }
    return ExitCompleted;
}

} // namespace kelvara::shell
