/*
 * Supplies the shared machinery of the pull tests. PullFixture owns a private MariaDB server, one
 * terminal emulator process per test and a temporary folder of journals, and builds main windows
 * whose fields point at both. Free functions run the headless program as a child process, build
 * its command line and read the counters of its last progress line. A test calls startDatabase
 * once, then resetDatabase or emptyAttendance and startTerminal, before window, pullArguments or
 * the terminal readers. MidBatchFault holds an insert inside the server with a trigger while a
 * watcher thread kills the connection or the server. DuringPull runs an action from a
 * zero-interval timer inside the pull's own event processing.
 */
#include "tests/shell/pullfixture.h"

#include "posting/postingrecords.h"

#include "seams/clock.h"
#include "shell/progresslogwindow.h"
#include "tests/support/rawterminal.h"
#include "terminal/termctl.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>

namespace kelvara::shell::test {

namespace {
} // namespace

Punch punch(int enrolment, const QString &when, int verifyMode)
{
    // The seconds are always zero: "2024-05-06 07:45" becomes 07:45:00. A string not in this
    // format gives an invalid QDateTime.
    return {enrolment, QDateTime::fromString(when, QStringLiteral("yyyy-MM-dd HH:mm")), verifyMode};
}

const QString PullFixture::kOwnJournal = QStringLiteral("<the program's own journal>");

PullFixture::PullFixture(QString settingsSection) : m_section(std::move(settingsSection))
{
    // The setting is process-wide, and the defaulted destructor does not undo it, so it holds for
    // the rest of the test executable.
    seams::Clock::setPausesSkipped(true);
}

PullFixture::~PullFixture() = default;

bool PullFixture::startDatabase()
{
    if (!m_db.start()) {
        m_error = m_db.error();
        return false;
    }
    return true;
}

bool PullFixture::resetDatabase(const QList<int> &employees)
{
    // The server is started here if needed, so a test may reset without calling startDatabase
    // first.
    if (!m_db.isRunning() && !m_db.start()) {
        m_error = m_db.error();
        return false;
    }
    // The program's record of what it posted goes with the rows it posted.
    posting::PostingRecords::forgetConnections();
    // All statements go to the server in one execute call, joined by semicolons. Dropping the
    // kelvara_ tables means the next pull starts with no record of earlier posts.
    QString sql = QStringLiteral("DELETE FROM tbRwKehadiran; DELETE FROM tbPegawai; "
                                 "DROP TABLE IF EXISTS kelvara_posted_punch, kelvara_lock, kelvara_meta");
    for (int enrolment : employees) {
        QString columns = QStringLiteral("idtbPegawai, idelektronik, skpd, shift, kedudukanHukum");
        QString values = QStringLiteral("'P-%1', %1, '1021', '07', 'Aktif'").arg(enrolment);
        // Each employee gets m1/k1 through m7/k7 set to 07:30/16:00. For enrolment 101 the row is
        // 'P-101', idelektronik 101, skpd '1021', shift '07', 'Aktif', then the fourteen times.
        for (int day = 1; day <= 7; ++day) {
            columns += QStringLiteral(", m%1, k%1").arg(day);
            values += QStringLiteral(", '07:30', '16:00'");
        }
        sql += QStringLiteral("; INSERT INTO tbPegawai (%1) VALUES (%2)").arg(columns, values);
    }
    if (!m_db.execute(sql)) {
        m_error = m_db.error();
        return false;
    }
    return true;
}

ProgramRun runProgram(const QString &home, const QStringList &arguments,
                      const QList<std::pair<QString, QString>> &extra)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    for (const auto &[name, value] : extra)
        env.insert(name, value);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(qEnvironmentVariable("KELVARA_BUILD_DIR") + QStringLiteral("/shell/kelvara"), arguments);
    // The run gets two minutes. On a time-out it is killed and reaped, its output is dropped, and
    // the exit code is -1.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("<the program did not finish: %1>").arg(process.errorString())};
    }
    ProgramRun run;
    // A crash or a signal also gives -1, so a killed run and a timed-out run look alike to the
    // caller.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

Counts countsOf(const QString &text)
{
    // The pattern matches a line such as "240/240 (S:200 D:40 G:0) - 100%". Progress lines repeat,
    // so only the last match is kept; with no match the -1 defaults are returned.
    static const QRegularExpression re(QStringLiteral(R"((\d+)/(\d+) \(S:(\d+) D:(\d+) G:(\d+)\) - \d+%)"));
    QRegularExpressionMatch last;
    for (auto it = re.globalMatch(text); it.hasNext();)
        last = it.next();
    if (!last.hasMatch())
        return {};
    return {last.captured(1).toInt(), last.captured(2).toInt(), last.captured(3).toInt(),
            last.captured(4).toInt(), last.captured(5).toInt()};
}

QStringList pullArguments(PullFixture &fixture, const QString &range, const QString &journalPath)
{
    // terminal() dereferences the emulator pointer, so startTerminal must have run first.
    testsupport::PrivateMariaDb &db = fixture.database();
    // Password "0", device "1" and work unit 1021 are the same values window() types in and
    // terminalStatus() connects with.
    return {QStringLiteral("--pull"),        range,
            QStringLiteral("--journal"),     journalPath,
            QStringLiteral("--ip"),          QStringLiteral("127.0.0.1"),
            QStringLiteral("--port"),        QString::number(fixture.terminal().tcpPort()),
            QStringLiteral("--password"),    QStringLiteral("0"),
            QStringLiteral("--device"),      QStringLiteral("1"),
            QStringLiteral("--skpd"),        QStringLiteral("1021"),
            QStringLiteral("--lokasi"),      QStringLiteral("Kantor A"),
            QStringLiteral("--db-host"),     db.host(),
            QStringLiteral("--db-port"),     QString::number(db.port()),
            QStringLiteral("--db-user"),     db.user(),
            QStringLiteral("--db-password"), db.password(),
            QStringLiteral("--db-name"),     db.database()};
}

bool PullFixture::emptyAttendance()
{
    // As in resetDatabase, PostingRecords forgets its connections before its tables are dropped;
    // tbPegawai is not touched.
    posting::PostingRecords::forgetConnections();
    if (!m_db.execute(QStringLiteral("DELETE FROM tbRwKehadiran; "
                                     "DROP TABLE IF EXISTS kelvara_posted_punch, kelvara_lock, kelvara_meta"))) {
        m_error = m_db.error();
        return false;
    }
    return true;
}

bool startEmulator(testsupport::EmulatorProcess &emulator, const QList<Punch> &punches,
                   const QStringList &arguments, QString &error)
{
    QStringList args = arguments;
    // With no punches, nothing is written and the emulator starts on `arguments` alone, for
    // example "--generate N".
    if (!punches.isEmpty()) {
        const QString csv = emulator.directory() + QStringLiteral("/punches.csv");
        QFile file(csv);
        // Truncate leaves the file holding exactly these punches, one line each, such as
        // "record,101,2024-05-06 07:45:00,1".
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = file.errorString();
            return false;
        }
        for (const Punch &p : punches) {
            file.write(QStringLiteral("record,%1,%2,%3\n")
                           .arg(p.enrolment)
                           .arg(p.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                           .arg(p.verifyMode)
                           .toUtf8());
        }
        file.close();
        args << QStringLiteral("--import") << csv;
    }
    if (!emulator.start(args)) {
        error = emulator.error();
        return false;
    }
    return true;
}

bool PullFixture::startTerminal(const QList<Punch> &punches, const QStringList &arguments)
{
    // A new emulator each time: its state file would otherwise keep the previous test's records.
    m_terminal = std::make_unique<testsupport::EmulatorProcess>();
    return startEmulator(*m_terminal, punches, arguments, m_error);
}

std::unique_ptr<MainWindow> PullFixture::window(const QString &journalPath,
                                                const decltype(MainWindowOptions::toolWindows) &toolWindows)
{
    {
        // The inner scope destroys the QSettings object, which writes the removal, before the
        // window reads its settings.
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvara"),
                    QStringLiteral("TAVU"));
        s.remove(m_section);
    }
    // Every window starts with an empty punch journal of its own: one left by an earlier test would hold
    // that test's punches as posted already, and a shared per-user file would be shared with any other
    // copy of the test running at the same time.
    MainWindowOptions o;
    // With kOwnJournal, journalPath stays unset in the options. An empty path gets a new file in
    // the temporary folder (journal-1.sqlite for the first window, journal-2.sqlite for the next).
    // Any other path is used as given.
    if (journalPath != kOwnJournal) {
        o.journalPath = journalPath.isEmpty()
                            ? m_journals.filePath(QStringLiteral("journal-%1.sqlite").arg(++m_windows))
                            : journalPath;
    }
    o.settingsSection = m_section;
    o.toolWindows = toolWindows;
    o.database = {m_db.host(), QString::number(m_db.port()), m_db.user(), m_db.password(), m_db.database()};
    auto w = std::make_unique<MainWindow>(o);
    typeInto(w->findChild<QLineEdit *>(QStringLiteral("txtIPAddress")), QStringLiteral("127.0.0.1"));
    // Without a started terminal, port "1" is typed in.
    typeInto(w->findChild<QLineEdit *>(QStringLiteral("txtPortNo")),
             m_terminal ? QString::number(m_terminal->tcpPort()) : QStringLiteral("1"));
    typeInto(w->findChild<QLineEdit *>(QStringLiteral("txtPassword")), QStringLiteral("0"));
    typeInto(w->findChild<QLineEdit *>(QStringLiteral("txtSkpd")), QStringLiteral("1021"));
    typeInto(w->findChild<QLineEdit *>(QStringLiteral("txtLokasi")), QStringLiteral("Kantor A"));
    return w;
}

QStringList PullFixture::rows(const QString &sql)
{
    QString error;
    QStringList found = m_db.endpoint().select(sql, error);
    // The error is also appended as a row, so a comparison of rows fails and shows the message.
    if (!error.isEmpty()) {
        m_error = error;
        found << QStringLiteral("<query failed: %1>").arg(error);
    }
    return found;
}

QStringList PullFixture::postedRows()
{
    // "masuk IS NOT NULL" leaves out absence rows. The CAST sorts id_contact as a number, so 99
    // comes before 101.
    return rows(
        QStringLiteral("SELECT id_contact, DATE_FORMAT(tgl, '%Y-%m-%d'), masuk, keluar FROM tbRwKehadiran "
                       "WHERE masuk IS NOT NULL ORDER BY tgl, CAST(id_contact AS UNSIGNED), id"));
}

QStringList PullFixture::allRows()
{
    return rows(QStringLiteral(
        "SELECT id_contact, tgl, masuk, keluar, jadwal_masuk, jadwal_keluar, terlambat, pulang_awal, lembur, "
        "status, hadir, verifikasi, lokasi, lokasi_keluar, ceklog2, ceklog3, id_shift, idtbPegawai, skpd "
        "FROM tbRwKehadiran ORDER BY tgl, CAST(id_contact AS UNSIGNED)"));
}

qint32 PullFixture::terminalStatus(qint32 item)
{
    terminal::TermCtl control;
    // Any failure to connect or to read gives -1, the value the header promises.
    if (!control.ConnectByIP(1, QStringLiteral("127.0.0.1"), m_terminal->tcpPort(), 0))
        return -1;
    qint32 value = -1;
    if (!control.GetDeviceStatus(1, item, value))
        value = -1;
    control.Disconnect();
    return value;
}

QMap<QString, qint64> PullFixture::statementCounters()
{
    QMap<QString, qint64> counters;
    const QStringList found = rows(QStringLiteral(
        "SHOW GLOBAL STATUS WHERE Variable_name IN ('Com_select', 'Com_insert', 'Com_insert_select', "
        "'Com_update', 'Com_update_multi', 'Com_delete', 'Com_delete_multi', 'Com_replace', "
        "'Com_replace_select', 'Com_load')"));
    for (const QString &row : found) {
        // One row that is not exactly "name value" empties the whole result. The "<query failed:
        // …>" row that rows() appends splits into more than two parts, so a failed query also
        // gives an empty map.
        const QStringList nameAndValue = row.split(u' ');
        if (nameAndValue.size() != 2)
            return {};
        counters.insert(nameAndValue.at(0), nameAndValue.at(1).toLongLong());
    }
    return counters;
}

bool PullFixture::setFault(terminal::protocol::Fault fault, qint32 a, qint32 b)
{
    // Device 1 and password 0, as in the other terminal connections here.
    return testsupport::setFault(m_terminal->tcpPort(), 1, 0, fault, a, b);
}

std::unique_ptr<MainWindow> PullFixture::connectedWithToolWindow(testsupport::RequestRecorder &recorder,
                                                                 const QString &button, QWidget *&tool,
                                                                 const QString &journalPath)
{
    auto w = window(journalPath);
    if (!recorder.start(m_terminal->tcpPort()))
        return nullptr;
    // The port field is retyped to the recorder's port, so every request passes through the
    // recorder on its way to the emulator's port.
    typeInto(form(w).txtPortNo, QString::number(recorder.port()));
    w->show();
    QTest::mouseClick(form(w).cmdOpen, Qt::LeftButton);
    QTest::mouseClick(named<QPushButton>(*w, qPrintable(button)), Qt::LeftButton);
    tool = existingToolWindow(*w, button);
    // Requests from opening the connection and the tool window are discarded, so the test sees
    // only what it causes itself.
    recorder.takeOps();
    return w;
}

void typeInto(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

MidBatchFault::MidBatchFault(testsupport::PrivateMariaDb &server, Kind kind, const QString &day)
{
    // SLEEP(20) inside the trigger puts the inserting session into the 'User sleep' state that the
    // watcher polls for. Rows of other days pass with 0.
    server.execute(
        QStringLiteral("CREATE TRIGGER kelvara_test_hold BEFORE INSERT ON tbRwKehadiran FOR EACH ROW "
                       "SET @held = IF(NEW.tgl = '%1', SLEEP(20), 0)")
            .arg(day));
    // The thread keeps `server` and `this`, so both must outlive the thread until it is joined.
    m_thread = std::thread([this, &server, kind] {
        const QString name = QStringLiteral("mid-batch-watcher");
        qint64 held = 0;
        {
            QSqlDatabase watcher = server.connect(name);
            // There are at most 3000 polls, with a 5 ms pause after each miss. If no insert of
            // `day` comes, held stays 0 after at least about 15 seconds.
            for (int i = 0; i < 3000 && watcher.isOpen() && held == 0; ++i) {
                QSqlQuery q(watcher);
                if (q.exec(QStringLiteral(
                        "SELECT ID FROM information_schema.PROCESSLIST WHERE STATE = 'User sleep'")) &&
                    q.next())
                    held = q.value(0).toLongLong();
                else
                    QThread::msleep(5);
            }
            if (held != 0 && kind == Kind::DropConnection) {
                // The trigger can only be dropped once the held statement has let go of the table.
                QSqlQuery(watcher).exec(QStringLiteral("KILL CONNECTION %1").arg(held));
                QSqlQuery(watcher).exec(QStringLiteral("DROP TRIGGER IF EXISTS kelvara_test_hold"));
            }
        }
        // removeDatabase runs after the block has closed the watcher handle, since Qt needs no
        // live QSqlDatabase on that name.
        QSqlDatabase::removeDatabase(name);
        // KillServer leaves the trigger in place; it stays until dropFaultTrigger runs after the
        // restart.
        if (held != 0 && kind == Kind::KillServer)
            server.kill();
        // The flag is atomic because this thread writes it, while happened() reads it only after
        // join.
        m_happened = held != 0;
    });
}

MidBatchFault::~MidBatchFault()
{
    // Joining here keeps the thread, which writes through `this`, from outliving the object. It
    // can block until the poll loop gives up.
    if (m_thread.joinable())
        m_thread.join();
}

bool MidBatchFault::happened()
{
    // Joining first makes m_happened final before it is read.
    if (m_thread.joinable())
        m_thread.join();
    return m_happened;
}

bool MidBatchFault::dropFaultTrigger(testsupport::PrivateMariaDb &server)
{
    return server.execute(QStringLiteral("DROP TRIGGER IF EXISTS kelvara_test_hold"));
}

DuringPull::DuringPull(std::function<bool()> when, std::function<void()> action)
{
    // A zero interval fires each time the running pull lets pending events run, so `when` is
    // checked at each such point.
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this, when = std::move(when), action = std::move(action)] {
        // Once `when` holds, the flag and the stopped timer keep the action to a single run, even
        // if another tick is already pending.
        if (m_fired || !when())
            return;
        m_fired = true;
        m_timer.stop();
        action();
    });
    m_timer.start();
}

} // namespace kelvara::shell::test
