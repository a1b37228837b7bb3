/*
 * Runs the emulator as a child process, with its state file and stderr log in a temporary folder
 * of its own, on a loopback port the kernel picks. start launches it and reads its stdout until
 * the listening line yields the port. stop terminates the child and kills it if needed. port() and
 * startSeconds() hold only after a successful start; pid() is 0 when no child exists.
 */
#include "emulatorchild.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace kelvara::bench {

namespace {
// Applies per stage: up to 15 s after SIGTERM, then up to 15 s more after SIGKILL.
constexpr int kStopTimeoutMs = 15000;
}

EmulatorChild::EmulatorChild() = default;

EmulatorChild::~EmulatorChild() { stop(); }

QString EmulatorChild::defaultExecutable()
{
    const QString buildDir = qEnvironmentVariable("KELVARA_BUILD_DIR", QStringLiteral(KELVARA_BUILD_DIR_DEFAULT));
    return buildDir + QStringLiteral("/emulator/kelvara-emulator");
}

bool EmulatorChild::start(const QString &executable, const QStringList &arguments, int timeoutMs)
{
    // A repeated start first ends the previous child.
    stop();
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // The emulator's log lines are of no interest here and must not fill a pipe nobody reads.
    m_process->setStandardErrorFile(m_dir.filePath(QStringLiteral("emulator.log")));
    // The fixed arguments come first and the caller's follow them.
    const QStringList fixed = {
        QStringLiteral("--state"), m_dir.filePath(QStringLiteral("terminal-state.db")),
        QStringLiteral("--host"),  QStringLiteral("127.0.0.1"),
        QStringLiteral("--port"),  QStringLiteral("0"),
        QStringLiteral("--no-discovery"),
    };
    // Started before launch, so startSeconds covers process start and everything before the
    // listening line.
    QElapsedTimer clock;
    clock.start();
    m_process->start(executable, fixed + arguments);
    if (!m_process->waitForStarted(timeoutMs)) {
        m_error = executable + QStringLiteral(": ") + m_process->errorString();
        return false;
    }

    static const QRegularExpression listening(
        QStringLiteral(R"(^kelvara-emulator listening tcp=(\d+) relay=\d+ discovery=\d+\s*$)"));
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        // Only whole lines are matched; a partial line waits for more output.
        while (m_process->canReadLine()) {
            const auto match = listening.match(QString::fromUtf8(m_process->readLine()));
            if (match.hasMatch()) {
                m_port = match.captured(1).toUShort();
                m_startSeconds = double(clock.nsecsElapsed()) / 1e9;
                return true;
            }
        }
        // At least 1 ms, so the timeout passed is never 0 or -1, which Qt treats as no limit.
        m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    m_error = QStringLiteral("the emulator did not report its port (see %1)")
                  .arg(m_dir.filePath(QStringLiteral("emulator.log")));
    // Keeps the folder so the log named in the error is still there.
    m_dir.setAutoRemove(false);
    stop();
    return false;
}

void EmulatorChild::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(kStopTimeoutMs)) {
            m_process->kill();
            m_process->waitForFinished(kStopTimeoutMs);
        }
    }
    m_process.reset();
    // Reset so port() reads 0 once no child runs.
    m_port = 0;
}

qint64 EmulatorChild::pid() const
{
    return m_process ? m_process->processId() : 0;
}

} // namespace kelvara::bench
