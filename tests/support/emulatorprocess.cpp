/*
 * Runs the emulator as a child process whose state and log files live in this object's temporary
 * folder. start() stops any earlier run and launches it with fixed arguments followed by the
 * caller's. It then reads the emulator's stdout until the listening line gives the three ports.
 * kill(), terminate() and the destructor release that process. punch() runs the same executable a
 * second time, as a client against the TCP port from the listening line, using the stored
 * credentials.
 */
#include "tests/support/emulatorprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kelvara::testsupport {

namespace {

constexpr int kStopTimeoutMs = 15000;
constexpr int kPunchTimeoutMs = 15000;

} // namespace

EmulatorProcess::EmulatorProcess() = default;

EmulatorProcess::~EmulatorProcess()
{
    // Tries an orderly stop first and sends SIGKILL only when the process did not exit within
    // kStopTimeoutMs after SIGTERM.
    if (isRunning() && !terminate())
        kill();
}

QString EmulatorProcess::executablePath()
{
    return qEnvironmentVariable("KELVARA_BUILD_DIR") + QStringLiteral("/emulator/kelvara-emulator");
}

bool EmulatorProcess::isAvailable()
{
    const QFileInfo file(executablePath());
    return file.isFile() && file.isExecutable();
}

qint64 EmulatorProcess::pid() const
{
    return m_process ? m_process->processId() : 0;
}

QString EmulatorProcess::logFile() const
{
    return m_dir.filePath(QStringLiteral("emulator.log"));
}

QString EmulatorProcess::stateFile() const
{
    return m_dir.filePath(QStringLiteral("terminal-state.db"));
}

bool EmulatorProcess::start(const QStringList &arguments)
{
    if (isRunning())
        kill();
    // Zeroed before any early return, so after a failed start the port accessors never report the
    // ports of an earlier run.
    m_tcpPort = m_relayPort = m_discoveryPort = 0;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // Its log lines go to a file: a pipe nobody reads would fill up and stall the emulator.
    m_process->setStandardErrorFile(logFile());
    const QStringList fixed = {
        QStringLiteral("--state"),          stateFile(),
        QStringLiteral("--host"),           QStringLiteral("127.0.0.1"),
        QStringLiteral("--port"),           QStringLiteral("0"),
        QStringLiteral("--discovery-port"), QStringLiteral("0"),
    };
    // Caller's arguments are appended after the fixed ones.
    m_process->start(m_executable, fixed + arguments);
    if (!m_process->waitForStarted(m_startTimeoutMs)) {
        m_error = m_process->errorString();
        return false;
    }

    // The whole line must match, apart from trailing whitespace such as the newline. For example
    // "kelvara-emulator listening tcp=40123 relay=0 discovery=40124" gives tcpPort 40123,
    // relayPort 0 and discoveryPort 40124.
    static const QRegularExpression listening(
        QStringLiteral(R"(^kelvara-emulator listening tcp=(\d+) relay=(\d+) discovery=(\d+)\s*$)"));
    const QDeadlineTimer deadline(m_startTimeoutMs);
    while (!deadline.hasExpired()) {
        // Drains every complete line already buffered before checking whether the process still
        // runs, so a listening line written just before an exit is still seen.
        while (m_process->canReadLine()) {
            const QString line = QString::fromUtf8(m_process->readLine());
            const auto match = listening.match(line);
            if (match.hasMatch()) {
                m_tcpPort = match.captured(1).toUShort();
                m_relayPort = match.captured(2).toUShort();
                m_discoveryPort = match.captured(3).toUShort();
                return true;
            }
        }
        if (m_process->state() != QProcess::Running)
            break;
        // At least 1 ms, and never past the deadline.
        m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    // Reached on timeout or when the emulator exited early; its stderr log becomes the error text,
    // and the process is discarded.
    QFile log(logFile());
    log.open(QIODevice::ReadOnly);
    m_error =
        QStringLiteral("the emulator did not report its ports: %1").arg(QString::fromUtf8(log.readAll()));
    kill();
    return false;
}

void EmulatorProcess::kill()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(kStopTimeoutMs);
    m_process.reset();
}

// The QProcess is kept when the wait times out, so isRunning() still reports it and kill() or the
// destructor can end it.
bool EmulatorProcess::terminate()
{
    if (!m_process)
        return true;
    m_process->terminate();
    const bool finished = m_process->waitForFinished(kStopTimeoutMs);
    if (finished)
        m_process.reset();
    return finished;
}

bool EmulatorProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

void EmulatorProcess::setCredentials(qint32 deviceId, qint32 password)
{
    m_deviceId = deviceId;
    m_password = password;
}

// Uses m_tcpPort, which is 0 until start() has read the listening line.
bool EmulatorProcess::punch(qint32 enrollNumber, qint32 verifyMode)
{
    QProcess client;
    client.start(m_executable,
                 {QStringLiteral("--punch"), QStringLiteral("%1:%2").arg(enrollNumber).arg(verifyMode),
                  QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(m_tcpPort),
                  QStringLiteral("--password"), QString::number(m_password), QStringLiteral("--device-id"),
                  QString::number(m_deviceId)});
    // A client that hangs is killed and reaped before returning.
    if (!client.waitForFinished(kPunchTimeoutMs)) {
        client.kill();
        client.waitForFinished();
        m_error = QStringLiteral("the punch client did not finish");
        return false;
    }
    // A crash or a non-zero exit code both fail; the client's stderr becomes error().
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        m_error = QString::fromUtf8(client.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace kelvara::testsupport
