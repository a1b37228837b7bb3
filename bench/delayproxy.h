#pragma once

// A TCP proxy on 127.0.0.1 that holds every piece of data for a fixed time in each direction before
// passing it on: a database "across the network" for a benchmark, reproducible on one machine. It runs
// on a thread of its own (poll, no event loop), so the program being measured keeps its own.

#include <QString>
#include <atomic>
#include <chrono>
#include <thread>

namespace kelvara::bench {

class DelayProxy
{
public:
    DelayProxy(QString upstreamHost, int upstreamPort, std::chrono::microseconds delayEachWay);
    ~DelayProxy();
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    // Listens on a free port of 127.0.0.1; false with error() when it cannot.
    bool start();
    void stop();
    int port() const { return m_port; }
    // Request/reply exchanges so far: data from a client after data to it (or its first), over all
    // connections. A request the client sends in several pieces counts once.
    qint64 exchanges() const { return m_exchanges; }
    QString error() const { return m_error; }

private:
    void run();

    QString m_upstreamHost;
    int m_upstreamPort;
    std::chrono::microseconds m_delay;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    QString m_error;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_exchanges{0};
};

} // namespace kelvara::bench
