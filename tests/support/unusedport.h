#pragma once

// A TCP port of 127.0.0.1 that nothing listens on: a terminal or a database that is not there.

#include <QHostAddress>
#include <QTcpServer>

namespace kelvara::testsupport {

inline int unusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort(); // closed again when the server goes out of scope
}

} // namespace kelvara::testsupport
