/*
 * Runs socat as a child process that joins two raw pseudo-terminals linked under a temporary
 * directory. start() succeeds only once both link paths exist. The destructor terminates socat and
 * waits for it if it is still running.
 */
#include "tests/support/serialpair.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace kelvara::testsupport {

SerialPair::~SerialPair()
{
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        m_socat.waitForFinished();
    }
}

bool SerialPair::isAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty();
}

bool SerialPair::start()
{
    if (!m_dir.isValid())
        return false;
    m_socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=%1").arg(endA()),
                                            QStringLiteral("pty,raw,echo=0,link=%1").arg(endB())});
    if (!m_socat.waitForStarted())
        return false;
    // socat makes the links some time after it starts, so this polls every 10 ms for up to 5 s and
    // gives up early if socat has exited.
    const QDeadlineTimer deadline(5000);
    while (!(QFileInfo::exists(endA()) && QFileInfo::exists(endB()))) {
        if (deadline.hasExpired() || m_socat.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace kelvara::testsupport
