#pragma once

// A TCP relay between the terminal control and the emulator that notes the operation of every request on
// its way through, so a test can tell that a command was never sent at all (not merely refused). It runs
// in a thread of its own, because the control waits for each reply without returning to the event loop.

#include <QList>
#include <QMutex>
#include <QThread>
#include <memory>

namespace kelvara::testsupport {

class RequestRecorder
{
public:
    RequestRecorder();
    ~RequestRecorder();

    // Listens on 127.0.0.1 (port()) and relays every connection to 127.0.0.1:targetPort.
    bool start(quint16 targetPort);
    quint16 port() const { return m_port; }
    // The operations (protocol::Op) of the requests seen since the last call, in order.
    QList<quint16> takeOps();

private:
    friend class RecorderWorker;
    void note(quint16 op);

    QThread m_thread;
    QMutex m_mutex;
    QList<quint16> m_ops;
    quint16 m_port = 0;
};

} // namespace kelvara::testsupport
