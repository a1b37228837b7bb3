#include "bench/delayproxy.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <list>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace kelvara::bench {

namespace {
using Clock = std::chrono::steady_clock;

// One chunk exactly as read; sent counts the bytes already written, so a partial send resumes
// where it stopped.
struct Piece
{
    Clock::time_point due;
    std::string bytes;
    size_t sent = 0;
};

// One direction of a connection: what was read from `from` waits in `queue` until it is due for `to`.
struct Direction
{
    // For a link, up reads the client and writes upstream and down does the reverse, so each
    // socket is the `from` of one direction and the `to` of the other.
    int from = -1, to = -1;
    std::deque<Piece> queue;
    bool ended = false; // `from` has closed its side; `to` is told once the queue is empty
    // Set once `to` has been shut down for writing.
    bool told = false;
};

struct Link
{
    Direction up, down;
    // Goes false after client data and true after upstream data. Example: a request in three
    // pieces, a reply, then another request counts 2 exchanges.
    bool clientsTurn = true; // the next data from the client starts an exchange
    bool finished() const { return up.told && down.told && up.queue.empty() && down.queue.empty(); }
};

// Without Nagle, small delayed pieces leave at once instead of being batched. Non-blocking sockets
// keep one slow peer from stalling the single loop.
void quick(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The host must be a dotted IPv4 address for inet_pton. The connect blocks, so other links pause
// meanwhile; it returns -1 on failure.
int connectTo(const QString &host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    ::inet_pton(AF_INET, host.toLatin1().constData(), &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    quick(fd);
    return fd;
}

// Reads what is there; false when the side has closed.
bool readInto(Direction &d, std::chrono::microseconds delay)
{
    char buffer[65536];
    const ssize_t n = ::recv(d.from, buffer, sizeof buffer, 0);
    if (n > 0) {
        // The delay is fixed, so due times rise along the queue and writeDue only needs to look at
        // the front.
        d.queue.push_back({Clock::now() + delay, std::string(buffer, size_t(n)), 0});
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    // A close (n == 0) or a real error ends the direction; no further reads are polled for it.
    d.ended = true;
    return false;
}

void writeDue(Direction &d)
{
    const auto now = Clock::now();
    while (!d.queue.empty() && d.queue.front().due <= now) {
        Piece &p = d.queue.front();
        const ssize_t n = ::send(d.to, p.bytes.data() + p.sent, p.bytes.size() - p.sent, MSG_NOSIGNAL);
        if (n < 0) {
            // The socket buffer is full, so the rest waits for a later round.
            if (errno == EAGAIN || errno == EINTR)
                return;
            // Drops what is queued and ends the direction, so it still gets shut down and the link
            // can finish.
            d.queue.clear();
            d.ended = true;
            break;
        }
        p.sent += size_t(n);
        // A partial write stops here so later pieces cannot overtake it; run retries it after 50
        // µs.
        if (p.sent < p.bytes.size())
            return;
        d.queue.pop_front();
    }
    // The half-close waits until the queue drains, so the peer sees the end only after all delayed
    // data.
    if (d.ended && d.queue.empty() && !d.told) {
        ::shutdown(d.to, SHUT_WR);
        d.told = true;
    }
}
} // namespace

DelayProxy::DelayProxy(QString upstreamHost, int upstreamPort, std::chrono::microseconds delayEachWay)
    : m_upstreamHost(std::move(upstreamHost)), m_upstreamPort(upstreamPort), m_delay(delayEachWay)
{
}

DelayProxy::~DelayProxy()
{
    stop();
}

bool DelayProxy::start()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // On failure the errno text goes to error(); descriptors already opened stay in the members
    // and are closed by stop.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
        ::pipe(m_wake) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_port = ntohs(address.sin_port);
    m_stop = false;
    // The thread starts only after the port is known, so port() is valid as soon as start returns
    // true.
    m_thread = std::thread([this] { run(); });
    return true;
}

void DelayProxy::stop()
{
    // A second call, for example from the destructor after an explicit stop, finds no thread and
    // only meets descriptors already set to -1.
    if (m_thread.joinable()) {
        m_stop = true;
        const char byte = 0;
        // Without this byte, ppoll could sleep up to a second before the flag is seen.
        [[maybe_unused]] const ssize_t ignored = ::write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    for (int *fd : {&m_listen, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void DelayProxy::run()
{
    std::list<Link> links;
    while (!m_stop) {
        // Slot 0 is the listener and slot 1 the pipe; after them come two slots per link in the
        // same order as `directions`, so fds[i + 2] pairs with directions[i].
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        auto earliest = Clock::time_point::max();
        std::vector<Direction *> directions;
        for (Link &link : links) {
            for (Direction *d : {&link.up, &link.down}) {
                directions.push_back(d);
                if (!d->queue.empty()) {
                    // A piece only partly written (the reader is slow) is tried again shortly.
                    const auto retry = Clock::now() + std::chrono::microseconds(50);
                    earliest = std::min(earliest, d->queue.front().sent > 0 ? retry : d->queue.front().due);
                }
                // An fd of -1 makes ppoll skip the entry but keeps the slot, so the indices stay
                // aligned.
                fds.push_back({d->ended ? -1 : d->from, POLLIN, 0});
            }
        }
        // With nothing queued, the loop still wakes each second to recheck the stop flag.
        timespec timeout{1, 0};
        if (earliest != Clock::time_point::max()) {
            // Clamps to zero once a due time has passed. Example: earliest due 3.2 ms ahead gives
            // {0, 3200000}.
            const auto wait = std::max(Clock::duration::zero(), earliest - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout = {time_t(ns / 1000000000), long(ns % 1000000000)};
        }
        ::ppoll(fds.data(), fds.size(), &timeout, nullptr);

        if (fds[0].revents & POLLIN) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client >= 0) {
                const int upstream = connectTo(m_upstreamHost, m_upstreamPort);
                // With no upstream, the new client is closed at once.
                if (upstream < 0) {
                    ::close(client);
                } else {
                    quick(client);
                    Link link;
                    link.up.from = client;
                    link.up.to = upstream;
                    link.down.from = upstream;
                    link.down.to = client;
                    links.push_back(std::move(link));
                }
            }
        }
        size_t i = 0;
        for (Link &link : links) {
            // A link appended after this round's poll has no slots yet.
            if (i >= directions.size())
                break; // accepted just now: not polled yet
            for (Direction *d : {&link.up, &link.down}) {
                const size_t queued = d->queue.size();
                // Also reads on hang-up or error so that recv reports the end and the direction
                // ends.
                if (!d->ended && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)))
                    readInto(*d, m_delay);
                if (d->queue.size() > queued) {
                    if (d == &link.up && link.clientsTurn)
                        ++m_exchanges;
                    link.clientsTurn = d == &link.down;
                }
                ++i;
            }
        }
        // Tries every polled direction, ready or not; EAGAIN just leaves the pieces queued.
        for (Direction *d : directions)
            writeDue(*d);
        for (auto it = links.begin(); it != links.end();) {
            if (it->finished()) {
                ::close(it->up.from);
                ::close(it->down.from);
                it = links.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Links still open at stop are closed, and their queued data is discarded.
    for (Link &link : links) {
        ::close(link.up.from);
        ::close(link.down.from);
    }
}

} // namespace kelvara::bench
