/*
 * Counts round trips between clients and a PostgreSQL server by relaying their connections through
 * a loopback port. The constructor binds a listening socket on a kernel-chosen port, opens a wake
 * pipe and starts a thread running relay(). config() gives callers the server settings pointed at
 * that port. relay() polls the pipe, the listener and each client/server pair, opens a new server
 * connection for each accepted client, copies bytes both ways and increments the atomic counter
 * that trips() reads. The destructor writes to the pipe to end the loop and joins the thread
 * before closing the descriptors.
 */
#include "roundtrips.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Returns -1 when the connection fails. TCP_NODELAY makes small protocol messages go out at once,
// so that delays do not distort the relayed exchange.
int connectTo(const QString &host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(
        QHostAddress(host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host)
            .toIPv4Address());
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads once and writes all of it, looping over short writes. It returns false on end of file or
// on an error, and the caller then closes both ends of the pair.
bool forward(int from, int to)
{
    char buffer[65536];
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(to, buffer + done, size_t(n - done));
        if (w <= 0)
            return false;
        done += w;
    }
    return true;
}

} // namespace

// Filling %3 and %4 in one arg() call keeps a '%' inside the database name from being read as a
// placeholder; with port 5432 the text starts "host=… port=5432 dbname=…".
QByteArray libpqConnInfo(const DbConfig &c)
{
    QString text = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                       .arg(c.host)
                       .arg(c.port)
                       .arg(c.database, c.user);
    if (!c.schema.isEmpty())
        text += QStringLiteral(" options='-c search_path=%1'").arg(c.schema);
    return text.toUtf8();
}

RoundTripCounter::RoundTripCounter(const DbConfig &server)
    : m_server(server)
{
    // sin_port stays 0, so bind picks a free port, which getsockname then reads back into m_port.
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(m_listen, 8) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0
        || ::pipe(m_wake) != 0) {
        // The counter cannot work without its socket and pipe, so setup failure ends the process.
        std::perror("round-trip relay");
        std::abort();
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { relay(); });
}

RoundTripCounter::~RoundTripCounter()
{
    // Any byte on the pipe makes poll return, and relay() treats it as the signal to stop.
    const char stop = 1;
    if (::write(m_wake[1], &stop, 1) != 1)
        std::perror("round-trip relay");
    m_thread.join();
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        ::close(fd);
}

DbConfig RoundTripCounter::config() const
{
    DbConfig c = m_server;
    c.host = QStringLiteral("127.0.0.1");
    c.port = m_port;
    return c;
}

void RoundTripCounter::relay()
{
    struct Pair
    {
        int client;
        int server;
        bool clientSpokeLast;
    };
    std::vector<Pair> pairs;
    for (;;) {
        // The list is rebuilt each pass: index 0 is the pipe, 1 the listener, then 2+2i and 3+2i
        // hold the client and server of pairs[i].
        std::vector<pollfd> fds {{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Pair &p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            const int server = connectTo(m_server.host, m_server.port);
            if (client >= 0 && server >= 0) {
                const int one = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                pairs.push_back({client, server, false});
            } else {
                for (int fd : {client, server})
                    if (fd >= 0)
                        ::close(fd);
            }
        }
        std::vector<Pair> open;
        for (size_t i = 0; i < pairs.size(); ++i) {
            Pair p = pairs[i];
            const short fromClient = fds[2 + 2 * i].revents;
            const short fromServer = fds[3 + 2 * i].revents;
            bool alive = true;
            // A trip is counted only when the client speaks after the server did or for the first
            // time. For example, client, client, server, client counts 2.
            if (fromClient) {
                if (!p.clientSpokeLast)
                    ++m_trips;
                p.clientSpokeLast = true;
                alive = forward(p.client, p.server);
            }
            // When both sides are readable in the same pass, the client's data goes first, so the
            // server's reply leaves clientSpokeLast false for the next count.
            if (alive && fromServer) {
                p.clientSpokeLast = false;
                alive = forward(p.server, p.client);
            }
            // A pair that failed in either direction has both sockets closed and is left out of
            // the next poll.
            if (alive) {
                open.push_back(p);
            } else {
                ::close(p.client);
                ::close(p.server);
            }
        }
        pairs = open;
    }
    // Connections still open when the pipe ends the loop are closed here.
    for (const Pair &p : pairs) {
        ::close(p.client);
        ::close(p.server);
    }
}
