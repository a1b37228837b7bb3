#pragma once

// The real terminal emulator as a child process of a test: own state file in a temporary folder, ports
// chosen by the emulator and read from its "listening" line. Tests can kill it (as a power cut would) and
// start it again on the same state.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace kelvara::testsupport {

class EmulatorProcess
{
public:
    EmulatorProcess();
    ~EmulatorProcess();

    // $KELVARA_BUILD_DIR/emulator/kelvara-emulator
    static QString executablePath();
    static bool isAvailable();

    // Starts the emulator on 127.0.0.1 with the state file, a free terminal port and a free discovery port,
    // plus `arguments` (the relay needs "--p2p-id ID --relay-port 0"); waits for its listening line. A
    // running emulator is stopped first.
    bool start(const QStringList &arguments = {});
    void kill();      // SIGKILL
    bool terminate(); // SIGTERM, and wait for the exit
    bool isRunning() const;

    // Another emulator executable than executablePath(), and a longer wait for the listening line (a
    // large --generate takes a while); for benchmarks.
    void setExecutable(const QString &path) { m_executable = path; }
    void setStartTimeout(int milliseconds) { m_startTimeoutMs = milliseconds; }
    qint64 pid() const;

    quint16 tcpPort() const { return m_tcpPort; }
    quint16 relayPort() const { return m_relayPort; } // 0 when the relay is off
    quint16 discoveryPort() const { return m_discoveryPort; }
    QString stateFile() const;
    QString logFile() const; // what the emulator wrote to stderr
    QString directory() const { return m_dir.path(); }
    QString error() const { return m_error; }

    // Who the punch client says it is; must match the emulator's password and device id (default 0 and 1).
    void setCredentials(qint32 deviceId, qint32 password);
    // Records a punch on the running emulator through its own command line client.
    bool punch(qint32 enrollNumber, qint32 verifyMode);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_tcpPort = 0;
    quint16 m_relayPort = 0;
    quint16 m_discoveryPort = 0;
    QString m_error;
    qint32 m_deviceId = 1;
    qint32 m_password = 0;
    QString m_executable = executablePath();
    int m_startTimeoutMs = 15000;
};

} // namespace kelvara::testsupport
