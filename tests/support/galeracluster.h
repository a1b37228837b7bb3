#pragma once

// A private three-node Galera cluster for one test executable (scripts/private-galera.sh): each node on
// its own port of 127.0.0.1 with its own data directory in a temporary folder, node 1 set up like a
// PrivateMariaDb (the same account and schema), nodes 2 and 3 joined to it. start() returns once every
// node is Synced; the destructor stops them all. Programs pointed at different nodes write one database,
// each through its own server, as at a site that spreads its programs over the cluster.

#include "tests/support/mariadbendpoint.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <array>

namespace kelvara::testsupport {

class GaleraCluster
{
public:
    static constexpr int kNodes = 3;

    GaleraCluster();
    ~GaleraCluster();
    GaleraCluster(const GaleraCluster &) = delete;
    GaleraCluster &operator=(const GaleraCluster &) = delete;

    // False and error() when any node does not come up, among others when the Galera library is missing.
    bool start();
    void stop();
    QString error() const { return m_error; }
    // The cluster's files: nodeN/my.cnf, nodeN/db.err, ...
    QString directory() const { return m_dir.path(); }

    // Node 1 to kNodes. Connections opened through them read causally (wsrep_sync_wait = 1): they see
    // whatever any node committed before.
    const MariaDbEndpoint &node(int n) const { return m_nodes.at(std::size_t(n - 1)); }
    // Runs SQL statements separated by ";" on node `n`; false and error() on failure.
    bool execute(int n, const QString &sql);
    // A query's rows on node `n`, each as its values joined by spaces; empty and error() on failure.
    QStringList select(int n, const QString &sql);

private:
    QTemporaryDir m_dir;
    QString m_script;
    bool m_started = false;
    std::array<MariaDbEndpoint, kNodes> m_nodes;
    QString m_error;
};

} // namespace kelvara::testsupport
