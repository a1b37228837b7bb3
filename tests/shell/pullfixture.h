#pragma once

// What the pull tests share: a private attendance database with employees, a fresh terminal emulator
// holding exactly the punches a test gives it, a main window pointed at both, and small readers of what
// ended up in the database and on the terminal.

#include "tests/support/emulatorprocess.h"
#include "shell/mainwindow.h"
#include "tests/shell/mainform.h"
#include "tests/support/privatemariadb.h"
#include "tests/support/requestrecorder.h"

#include "terminal/protocol.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QLineEdit;
class QProcessEnvironment;

namespace kelvara::shell::test {

struct Punch
{
    int enrolment = 0;
    QDateTime time;
    int verifyMode = 1;
};

// "2024-05-06 07:45" -> a punch of that minute
Punch punch(int enrolment, const QString &when, int verifyMode = 1);

// Starts `emulator` holding exactly `punches` (in that order), plus the emulator `arguments`; false with
// `error` on failure.
bool startEmulator(testsupport::EmulatorProcess &emulator, const QList<Punch> &punches,
                   const QStringList &arguments, QString &error);

class PullFixture
{
public:
    // Switches the pauses between terminal commands off for the test process (the program run as a
    // child process of a test still takes them).
    explicit PullFixture(QString settingsSection);
    ~PullFixture();

    // Once per test executable.
    bool startDatabase();
    QString error() const { return m_error; }
    testsupport::PrivateMariaDb &database() { return m_db; }

    // Every test starts from empty attendance rows and these employees of work unit 1021, scheduled
    // 07:30-16:00 on every weekday.
    bool resetDatabase(const QList<int> &employees);
    // The attendance table emptied as a new database would be: its day rows and the program's record
    // of what it posted, the employees kept.
    bool emptyAttendance();
    // A new terminal whose log holds exactly `punches` (in that order), plus the emulator `arguments`
    // (for example "--generate N").
    bool startTerminal(const QList<Punch> &punches, const QStringList &arguments = {});
    testsupport::EmulatorProcess &terminal() { return *m_terminal; }

    // A main window with empty stored settings, its database fields on the private server and its
    // terminal fields typed in for the running emulator; work unit 1021, location "Kantor A"; an empty
    // punch journal. Given a journal path, the window keeps its punches there instead, and whatever the
    // file already holds stays: a later window on the same path is the program started again. Given
    // kOwnJournal, it keeps them in the program's own per-user journal, as it does when nobody names one.
    std::unique_ptr<MainWindow> window(const QString &journalPath = {},
                                       const decltype(MainWindowOptions::toolWindows) &toolWindows = {});
    // A window connected to the terminal through `recorder` (started here; it passes every request on),
    // shown, with the tool window of `button` opened by its button and the recorder emptied; null when
    // the recorder cannot start.
    std::unique_ptr<MainWindow> connectedWithToolWindow(testsupport::RequestRecorder &recorder,
                                                        const QString &button, QWidget *&tool,
                                                        const QString &journalPath = {});
    static const QString kOwnJournal;

    // The day rows a record wrote ("id_contact tgl masuk keluar"); absence rows without an arrival are left
    // out.
    QStringList postedRows();
    // Every column but the row id, for comparing two databases row by row.
    QStringList allRows();
    // The terminal's attendance record count (status 6) and management record count (status 5), read
    // over a connection of their own; -1 when the terminal cannot be asked.
    qint32 terminalStatus(qint32 item);
    // Any query's rows, each as its values joined by spaces (NULL for a null).
    QStringList select(const QString &sql) { return rows(sql); }
    // The server's own counts of the statements that read or change rows, for telling whether a pull
    // sent any: Com_select, Com_insert, Com_update and their kin, by name. Empty when it cannot be asked.
    QMap<QString, qint64> statementCounters();
    bool setFault(terminal::protocol::Fault fault, qint32 a = 0, qint32 b = 0);

private:
    QStringList rows(const QString &sql);

    QString m_section;
    QTemporaryDir m_journals;
    int m_windows = 0;
    testsupport::PrivateMariaDb m_db;
    std::unique_ptr<testsupport::EmulatorProcess> m_terminal;
    QString m_error;
};

struct ProgramRun
{
    int exitCode = -1; // -1 when it did not end by itself (a signal, a time-out)
    QString output;    // standard output and error together
};

// The program itself, as cron would run it; its settings and data folders are under `home`. `extra` is
// added to its environment (a fault to switch on, say).
ProgramRun runProgram(const QString &home, const QStringList &arguments,
                      const QList<std::pair<QString, QString>> &extra = {});

// The counters "read/total (S:s D:d G:g) - p%" of a pull's final text (the last such line of a
// program's output); all -1 when there is none.
struct Counts
{
    int read = -1, total = -1, s = -1, d = -1, g = -1;
};
Counts countsOf(const QString &text);

// The command line of a headless pull of `range` on the fixture's server and terminal, work unit 1021,
// location "Kantor A", with its own journal file.
QStringList pullArguments(PullFixture &fixture, const QString &range, const QString &journalPath);

// Clears a line edit and types `text` into it, as the operator would.
void typeInto(QLineEdit *field, const QString &text);

// Runs `action` once, from inside the pull's own event processing, at the first moment `when` holds.
// A zero timer fires at each point where the running pull lets pending events run.
class DuringPull
{
public:
    DuringPull(std::function<bool()> when, std::function<void()> action);
    bool fired() const { return m_fired; }

private:
    QTimer m_timer;
    bool m_fired = false;
};

// A fault in the middle of a posting batch: a trigger holds the batch's first insert of a day row of
// `day` inside the server (its reads done, its transaction open), and a thread then kills the server,
// or only the posting's connection. The trigger is dropped again once the fault is in place (a killed
// server keeps it until dropFaultTrigger() after its restart).
class MidBatchFault
{
public:
    enum class Kind
    {
        KillServer,
        DropConnection,
    };
    MidBatchFault(testsupport::PrivateMariaDb &server, Kind kind, const QString &day);
    ~MidBatchFault();
    // Waits for the thread; false when the fault never came (the posting never reached the insert).
    bool happened();
    static bool dropFaultTrigger(testsupport::PrivateMariaDb &server);

private:
    std::thread m_thread;
    std::atomic<bool> m_happened{false};
};

} // namespace kelvara::shell::test
