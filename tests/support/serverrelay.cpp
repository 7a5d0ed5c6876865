/*
 * Runs a TCP relay on its own thread, on a loopback port, between the program and the database
 * server, and breaks that path when a test asks. The run loop polls the listener, a wake pipe and
 * each connection pair. Calls from the test thread set atomics or fields under m_mutex, then write
 * to the pipe so poll returns and the loop applies them. setSilent and deliverHeld block on
 * m_changed until the loop confirms. Cuts match only bytes the program sends.
 */
#include "serverrelay.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// A socket filter that keeps nothing: the kernel drops each segment for the socket before TCP
// sees it, so it neither acknowledges nor resets anything, as if the cable were cut.
void setDropping(int fd, bool drop)
{
    // A classic BPF socket filter returns how many bytes of a packet to keep, so this single
    // instruction returning 0 keeps none.
    static sock_filter keepNothing[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
    static const sock_fprog program {1, keepNothing};
    if (drop) {
        ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
    } else {
        int unused = 0;
        ::setsockopt(fd, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused);
    }
}

} // namespace

ServerRelay::ServerRelay(const QString &host, int port)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints,
                      &found)
        == 0) {
        // The first IPv4 stream address found is used. If lookup fails, m_upstream stays zeroed.
        std::memcpy(&m_upstream, found->ai_addr, sizeof m_upstream);
        ::freeaddrinfo(found);
    }
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // local.sin_port is 0, so the kernel picks a free port, which getsockname then reads back.
    socklen_t size = sizeof local;
    ::bind(m_listener, reinterpret_cast<sockaddr *>(&local), sizeof local);
    ::listen(m_listener, 16);
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&local), &size);
    m_port = ntohs(local.sin_port);
    ::pipe2(m_wake, O_CLOEXEC);
    // The thread starts last because run() needs the listener and the wake pipe.
    m_thread = std::thread([this] { run(); });
}

ServerRelay::~ServerRelay()
{
    // m_stop is set before the wake, so the woken loop sees it at its test, leaves, and closes
    // every pair before join returns.
    m_stop = true;
    wake();
    m_thread.join();
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void ServerRelay::setAway(bool away)
{
    // Existing pairs close on the loop's next pass. A connection accepted while away gets no
    // server socket and is closed at once.
    m_away = away;
    wake();
}

void ServerRelay::setSilent(bool silent)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_silent = silent;
    wake();
    // The wait releases m_mutex so the loop can change the filters. It returns only after
    // m_silentNow matches.
    m_changed.wait(lock, [&] { return m_silentNow == silent; });
}

void ServerRelay::cutAfter(const QByteArray &marker, bool thenAway)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cutMarker = marker;
    m_awayAfterCut = thenAway;
    m_holdAfterCut = false;
    // m_cut is reset so cut() reports this request alone.
    m_cut = false;
}

void ServerRelay::cutBeforeDelivering(const QByteArray &marker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cutMarker = marker;
    m_awayAfterCut = false;
    m_holdAfterCut = true;
    m_cut = false;
}

void ServerRelay::deliverHeld()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_deliver = true;
    wake();
    m_changed.wait(lock, [&] { return !m_deliver; });
}

bool ServerRelay::holdsCut(const QByteArray &bytes, int server)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The marker is cleared on a match, so only the first matching read is held.
    if (!m_holdAfterCut || m_cutMarker.isEmpty() || !bytes.contains(m_cutMarker))
        return false;
    m_cutMarker.clear();
    if (m_heldServer >= 0)
        ::close(m_heldServer);
    m_heldServer = server;
    // The bytes are copied because they point into the loop's stack buffer.
    m_held = QByteArray(bytes.constData(), bytes.size());
    m_cut = true;
    return true;
}

// One byte makes poll return. Several pending wakes are drained together by one 64-byte read.
void ServerRelay::wake()
{
    (void)!::write(m_wake[1], "x", 1);
}

void ServerRelay::run()
{
    std::vector<std::pair<int, int>> pairs; // program side, server side
    bool silent = false;
    // Pairs are touched only by this thread, so the lock is needed just for the held connection.
    const auto closeAll = [&] {
        for (const auto &[program, server] : pairs) {
            ::close(program);
            ::close(server);
        }
        pairs.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_heldServer >= 0)
            ::close(std::exchange(m_heldServer, -1));
        m_held.clear();
    };
    while (!m_stop) {
        if (m_away)
            closeAll();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The filters change only when the request differs from the local copy, which makes a
            // repeated setSilent a no-op.
            if (m_silent != silent) {
                silent = m_silent;
                setDropping(m_listener, silent);
                for (const auto &[program, server] : pairs) {
                    setDropping(program, silent);
                    setDropping(server, silent);
                }
                m_silentNow = silent;
                m_changed.notify_all();
            }
            if (m_deliver) {
                // The held bytes reach the server only now, and then its end closes. Clearing
                // m_deliver under the lock releases deliverHeld.
                if (m_heldServer >= 0) {
                    (void)!::send(m_heldServer, m_held.constData(), size_t(m_held.size()),
                                  MSG_NOSIGNAL);
                    ::close(std::exchange(m_heldServer, -1));
                }
                m_held.clear();
                m_deliver = false;
                m_changed.notify_all();
            }
        }
        std::vector<pollfd> fds {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // Silent, the relay forwards nothing; what arrived waits in its sockets.
        const size_t polled = silent ? 0 : pairs.size();
        for (size_t i = 0; i < polled; ++i) {
            fds.push_back({pairs[i].first, POLLIN, 0});
            fds.push_back({pairs[i].second, POLLIN, 0});
        }
        // A failed poll, such as an interrupted one, restarts the pass and rereads the flags.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[1].revents) {
            char buffer[64];
            (void)!::read(m_wake[0], buffer, sizeof buffer);
        }
        if (fds[0].revents) {
            const int program = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            // Counted before connecting, so connections refused while away count too.
            ++m_tried;
            const int server = m_away ? -1 : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (server < 0
                || ::connect(server, reinterpret_cast<const sockaddr *>(&m_upstream),
                             sizeof m_upstream)
                    != 0) {
                ::close(program);
                if (server >= 0)
                    ::close(server);
            } else {
                // Completed before the listener fell silent, it falls silent now.
                setDropping(program, silent);
                setDropping(server, silent);
                pairs.emplace_back(program, server);
            }
        }
        // Only the pairs that were polled have events; one accepted just now waits its turn.
        std::vector<std::pair<int, int>> kept;
        for (size_t i = 0; i < pairs.size(); ++i) {
            const auto [program, server] = pairs[i];
            bool open = true;
            bool held = false; // the program's end closed, the server's kept for deliverHeld
            // Pair i's program end is fds[2 + 2i] and its server end fds[3 + 2i]. For example,
            // with two pairs polled, pair 1 uses fds[4] and fds[5]. Pairs with i >= polled are
            // kept as they are.
            if (i < polled) {
                for (const auto &[from, to, revents] :
                     {std::tuple {program, server, fds[2 + 2 * i].revents},
                      std::tuple {server, program, fds[3 + 2 * i].revents}}) {
                    if (!open || !revents)
                        continue;
                    char buffer[65536];
                    const ssize_t n = ::read(from, buffer, sizeof buffer);
                    // Held, the bytes go no further: the program's end closes, the server's
                    // waits for deliverHeld.
                    if (n > 0 && from == program
                        && holdsCut(QByteArray::fromRawData(buffer, int(n)), server)) {
                        ::close(program);
                        held = true;
                        break;
                    }
                    // End of stream, a read error or a short send closes the pair in both
                    // directions.
                    open = n > 0 && ::send(to, buffer, size_t(n), MSG_NOSIGNAL) == n;
                    if (open && from == program) {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        // The bytes have already been forwarded. Closing now drops the server's
                        // answer.
                        if (!m_cutMarker.isEmpty()
                            && QByteArray::fromRawData(buffer, n).contains(m_cutMarker)) {
                            m_cutMarker.clear();
                            // Away before the program hears of the cut: its next try finds
                            // the server gone.
                            if (m_awayAfterCut)
                                m_away = true;
                            m_cut = true;
                            open = false;
                        }
                    }
                }
            }
            // holdsCut now owns the server's end and the program's end is closed, so the pair is
            // neither kept nor closed here.
            if (held) {
                continue;
            } else if (open) {
                kept.emplace_back(program, server);
            } else {
                ::close(program);
                ::close(server);
            }
        }
        pairs.swap(kept);
    }
    // On stop, every pair and any held server end are closed.
    closeAll();
}
