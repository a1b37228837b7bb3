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

    // Starts the emulator with the state file and free ports, plus `arguments`; waits for its listening
    // line. A running emulator is stopped first.
    bool start(const QStringList &arguments = {});
    void kill();      // SIGKILL
    bool terminate(); // SIGTERM, and wait for the exit
    bool isRunning() const;

    quint16 tcpPort() const { return m_tcpPort; }
    quint16 relayPort() const { return m_relayPort; }
    quint16 discoveryPort() const { return m_discoveryPort; }
    QString stateFile() const;
    QString directory() const { return m_dir.path(); }
    QString error() const { return m_error; }

    // Records a punch on the running emulator through its own command line client.
    bool punch(qint32 enrollNumber, qint32 verifyMode);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_tcpPort = 0;
    quint16 m_relayPort = 0;
    quint16 m_discoveryPort = 0;
    QString m_error;
};

} // namespace kelvara::testsupport
