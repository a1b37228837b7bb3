/*
 * Runs a TCP relay on a thread of its own, placed between the program and the emulator. For each
 * client it opens a socket to the target port and copies bytes both ways unchanged. Frames sent
 * toward the terminal are parsed and noted; replies are not. note() runs on the worker thread and
 * takes() on the test thread, and both guard the list with m_mutex.
 */
#include "tests/support/requestrecorder.h"

#include "terminal/protocol.h"

#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

namespace kelvara::testsupport {

class RecorderWorker : public QObject
{
public:
    RecorderWorker(RequestRecorder &recorder, quint16 target) : m_recorder(recorder), m_target(target) {}

    quint16 listen()
    {
        // Port 0 lets the system choose a free one; 0 is returned on failure.
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        connect(m_server, &QTcpServer::newConnection, this, &RecorderWorker::accept);
        return m_server->serverPort();
    }

private:
    void accept()
    {
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            // Parented to the client, so it is deleted with it.
            auto *terminal = new QTcpSocket(client);
            // One reader per connection keeps a frame whole when it arrives over several reads.
            auto reader = std::make_shared<terminal::protocol::FrameReader>();
            terminal->connectToHost(QHostAddress::LocalHost, m_target);
            // The terminal socket as context makes the lambda run on the worker thread and stop
            // once that socket is gone.
            connect(client, &QTcpSocket::readyRead, terminal, [this, client, terminal, reader] {
                const QByteArray bytes = client->readAll();
                reader->feed(bytes);
                while (const auto frame = reader->next())
                    m_recorder.note(frame->op, frame->payload);
                terminal->write(bytes);
            });
            connect(terminal, &QTcpSocket::readyRead, client,
                    [client, terminal] { client->write(terminal->readAll()); });
            connect(terminal, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            connect(client, &QTcpSocket::disconnected, terminal, &QTcpSocket::disconnectFromHost);
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    }

    RequestRecorder &m_recorder;
    quint16 m_target;
    QTcpServer *m_server = nullptr;
};

RequestRecorder::RequestRecorder() = default;

// Quitting triggers the finished connection made in start(), which schedules the worker's
// deletion.
RequestRecorder::~RequestRecorder()
{
    m_thread.quit();
    m_thread.wait();
}

bool RequestRecorder::start(quint16 targetPort)
{
    auto *worker = new RecorderWorker(*this, targetPort);
    worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, worker, &QObject::deleteLater);
    m_thread.start();
    // The server must be created on the worker thread, so start() blocks until listen() has run
    // there and m_port is set.
    QSemaphore ready;
    QMetaObject::invokeMethod(worker, [this, worker, &ready] {
        m_port = worker->listen();
        ready.release();
    });
    ready.acquire();
    return m_port != 0;
}

QList<quint16> RequestRecorder::takeOps()
{
    QList<quint16> ops;
    for (const Request &r : takeRequests())
        ops.append(r.op);
    return ops;
}

QList<RequestRecorder::Request> RequestRecorder::takeRequests()
{
    QMutexLocker lock(&m_mutex);
    // The list is emptied as it is returned, so each request is taken once.
    return std::exchange(m_requests, {});
}

void RequestRecorder::note(quint16 op, const QByteArray &payload)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append({op, payload});
}

} // namespace kelvara::testsupport
