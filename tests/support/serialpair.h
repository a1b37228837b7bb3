#pragma once

// A pair of connected pseudo-terminals made by socat, standing in for a serial cable: whatever is written
// to one end can be read at the other. Stopped when it goes out of scope.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kelvara::testsupport {

class SerialPair
{
public:
    ~SerialPair();

    static bool isAvailable(); // socat is installed
    // Starts socat and waits until both ends exist.
    bool start();
    QString endA() const { return m_dir.filePath(QStringLiteral("ttyA")); }
    QString endB() const { return m_dir.filePath(QStringLiteral("ttyB")); }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
};

} // namespace kelvara::testsupport
