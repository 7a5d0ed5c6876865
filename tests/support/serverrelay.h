#pragma once

#include <platform/db/database.h>
#include <platform/db/dbconfig.h>

#include <QByteArray>
#include <QString>

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

/**
 * The database server as a program sees it through a relay on a free port of 127.0.0.1.
 *
 * The server can go away (every connection through the relay ends, and each new one is closed
 * at once, as a server that is down or starting) and come back. Or the network can go silent,
 * as a switch or a radio link gone dead: nothing passes either way and nothing is closed, and
 * the relay's end acknowledges nothing either (no answer to a keepalive probe, no reset, no
 * answer to a new connection's first packet), so only a side that watches its connection
 * notices.
 */
class ServerRelay
{
public:
    ServerRelay(const QString &host, int port);
    ~ServerRelay();
    ServerRelay(const ServerRelay &) = delete;
    ServerRelay &operator=(const ServerRelay &) = delete;

    int port() const { return m_port; }
    /** The server's connection settings, leading through the relay instead. */
    DbConfig through(DbConfig server) const
    {
        server.host = QStringLiteral("127.0.0.1");
        server.port = m_port;
        return server;
    }
    void setAway(bool away);
    /** Returns once the relay's sockets are silent (or speak again). */
    void setSilent(bool silent);
    /**
     * The next time the program sends bytes holding marker, the relay passes them on and ends
     * that connection at once, before the server's answer comes back, as a network that breaks
     * right after the statement reached the server; with thenAway the server also goes away.
     */
    void cutAfter(const QByteArray &marker, bool thenAway = false);
    /**
     * As cutAfter, but the bytes holding marker are still on their way (in a router's queue) when
     * the program's connection ends: the server has them only at deliverHeld().
     */
    void cutBeforeDelivering(const QByteArray &marker);
    /** Passes the held bytes on to the server and ends that connection; returns once done. */
    void deliverHeld();
    /** Whether the cut asked for has happened. */
    bool cut() const { return m_cut; }
    /** Connections the program opened through the relay so far, also those closed at once. */
    int connectionsTried() const { return m_tried; }

private:
    void wake();
    /** Whether bytes end a connection held back (see cutBeforeDelivering); keeps them if so. */
    bool holdsCut(const QByteArray &bytes, int server);
    void run();

    sockaddr_in m_upstream {};
    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_away {false};
    std::atomic<int> m_tried {0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_silent = false; // asked for, under m_mutex
    bool m_silentNow = false; // in force, under m_mutex
    QByteArray m_cutMarker; // under m_mutex; empty when no cut is asked for
    bool m_awayAfterCut = false; // under m_mutex
    bool m_holdAfterCut = false; // under m_mutex
    bool m_deliver = false; // asked for, under m_mutex
    int m_heldServer = -1; // the server's end of a cut connection, under m_mutex
    QByteArray m_held; // under m_mutex
    std::atomic<bool> m_cut {false};
    std::thread m_thread;
};

/** A relay in front of the server, with config led through it; none for a SQLite file. */
inline std::unique_ptr<ServerRelay> relayIfServer(DbConfig &config)
{
    if (config.engine != DbConfig::Engine::Postgres)
        return nullptr;
    auto relay = std::make_unique<ServerRelay>(config.host, config.port);
    config = relay->through(config);
    return relay;
}

/**
 * While it lives, the program's main connection leads through the relay; then to the server
 * again, also when a test ends early.
 */
class MainThroughRelay
{
public:
    MainThroughRelay(const ServerRelay &relay, const DbConfig &server)
        : m_server(server)
        , m_through(relay.through(server))
    {
        Database::setMainConfig(m_through);
    }
    ~MainThroughRelay()
    {
        Database::setMainConfig(m_server);
        Database::closeConnections(m_through);
    }
    MainThroughRelay(const MainThroughRelay &) = delete;
    MainThroughRelay &operator=(const MainThroughRelay &) = delete;

private:
    DbConfig m_server;
    DbConfig m_through;
};
