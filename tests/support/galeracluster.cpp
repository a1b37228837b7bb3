#include "tests/support/galeracluster.h"

#include "tests/support/privatemariadb.h"

#include <QProcess>

namespace kelvara::testsupport {

GaleraCluster::GaleraCluster()
    : m_dir(serverDirectory(QStringLiteral("kelvara-galera"))),
      m_script(sourceFile(QStringLiteral("scripts/private-galera.sh")))
{
}

GaleraCluster::~GaleraCluster()
{
    stop();
}

bool GaleraCluster::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary directory");
        return false;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {m_script, QStringLiteral("start"), m_dir.path()});
    m_started = true; // a node that came up before another failed is stopped all the same
    // The script gives each node minutes to join; it says which one did not and why.
    const bool finished = p.waitForFinished(15 * 60 * 1000);
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (!finished)
            p.kill();
        m_error = QStringLiteral("the Galera cluster did not start: ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    for (int n = 1; n <= kNodes; ++n) {
        const QString file = m_dir.filePath(QStringLiteral("node%1/connection.env").arg(n));
        MariaDbEndpoint &e = m_nodes.at(std::size_t(n - 1));
        e = MariaDbEndpoint::fromConnectionFile(file);
        if (!e.isValid()) {
            m_error = QStringLiteral("the Galera cluster wrote no %1").arg(file);
            return false;
        }
        // A node applies what the others committed a moment later; the test's own reads wait for it, so
        // that a check after the programs exit sees every node's writes, and a table emptied through one
        // node is empty on the others before the next program starts.
        e.setSessionSetup(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
    }
    return true;
}

void GaleraCluster::stop()
{
    if (!m_started)
        return;
    QProcess::execute(QStringLiteral("bash"), {m_script, QStringLiteral("stop"), m_dir.path()});
    m_started = false;
}

bool GaleraCluster::execute(int n, const QString &sql)
{
    return node(n).execute(sql, m_error);
}

QStringList GaleraCluster::select(int n, const QString &sql)
{
    m_error.clear();
    return node(n).select(sql, m_error);
}

} // namespace kelvara::testsupport
