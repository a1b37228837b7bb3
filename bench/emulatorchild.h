#pragma once

// The terminal emulator as a child process of a benchmark, started with a state file of its own in a
// fresh temporary folder. Started here rather than through the test support so that the benchmark
// knows the child's process id and can read its memory figures.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace kelvara::bench {

class EmulatorChild
{
public:
    EmulatorChild();
    ~EmulatorChild();

    // $KELVARA_BUILD_DIR/emulator/kelvara-emulator, or the one of the build tree this benchmark was
    // built in.
    static QString defaultExecutable();

    // Starts on 127.0.0.1 with a free terminal port and no discovery, plus `arguments`; waits up to
    // `timeoutMs` for the listening line. Everything done before that line (the --generate step) is
    // in startSeconds().
    bool start(const QString &executable, const QStringList &arguments, int timeoutMs);
    // SIGTERM, then SIGKILL when it does not end.
    void stop();

    qint64 pid() const;
    quint16 port() const { return m_port; }
    double startSeconds() const { return m_startSeconds; }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    double m_startSeconds = 0;
    QString m_error;
};

} // namespace kelvara::bench
